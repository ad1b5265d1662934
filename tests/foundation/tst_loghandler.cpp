// The log handler is exercised in child processes (this executable started
// again with "--log-child <mode>"), so that each run starts with a fresh
// process-wide state, its own QTDIR and its own working directory.

#include "app/loghandler.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <iterator>

namespace {

// Passed by startChild as the first argument, with the mode second; main then runs runChild
// instead of the tests.
const char ChildFlag[] = "--log-child";

// Messages of the "lines" child and the text each must show in the log.
struct ExpectedLine {
    // The name LogTypeName gives, expected before ": " in the line.
    const char *type;
    const char *text;
};

// Same order as the four messages of runChild's "lines" mode; entry i is compared with line i.
// QDebug puts spaces between stream items and quotes a QString, but not a plain char string, hence
// the second and fourth texts.
const ExpectedLine LinesChildOutput[] = {
    {"Debug", "printf form 7"},
    {"Info", "stream \"text\" 42"},
    {"Warning", "literal %1 %2 %s %3 100%"},
    {"Critical", "stream %1 %2 %s"},
};

// Runs in the child before any QCoreApplication exists; its return value is the child's exit code,
// and an unknown mode returns 2 so the parent's exit code check fails.
int runChild(const QByteArray &mode)
{
    InstallLogMessageHandler();
    if (mode == "lines") {
        qDebug("printf %s %d", "form", 7);
        qInfo() << "stream" << QStringLiteral("text") << 42;
        qWarning("%s", "literal %1 %2 %s %3 100%");
        qCritical() << "stream %1 %2 %s";
        return 0;
    }
    if (mode == "delete") {
        qDebug("first");
        // Only "second" can then be in the file, and only if the handler opens it again for that
        // line.
        QFile::remove(LogFileName);
        qDebug("second");
        return 0;
    }
    if (mode == "blocked") {
        // A directory in the log file's place: the line is lost, the next
        // message tries again.
        QDir().mkdir(LogFileName);
        qDebug("lost");
        QDir().rmdir(LogFileName);
        qDebug("kept");
        return 0;
    }
    if (mode == "fatal") {
        qDebug("before fatal");
        // qFatal does not return, so "after fatal" must never appear; fatalEndsProcess checks that
        // the Fatal line is last.
        qFatal("fatal end %s", "now");
        qDebug("after fatal");
        return 0;
    }
    return 2;
}

struct ChildResult {
    // Defaults stay as they are when the child fails to start: exitCode -1 and empty stderr.
    bool started = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray stdErr;
};

enum class QtDir { Unset, Empty, Set };

ChildResult startChild(const QString &mode, const QString &workDir, QtDir qtDir)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing it first keeps the parent's own QTDIR out of the Unset case; Empty then sets the
    // variable with an empty value.
    env.remove(QStringLiteral("QTDIR"));
    if (qtDir == QtDir::Empty)
        env.insert(QStringLiteral("QTDIR"), QString());
    else if (qtDir == QtDir::Set)
        env.insert(QStringLiteral("QTDIR"), QStringLiteral("/opt/qt"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(workDir);
    // Starts this same test executable, which main sends to runChild because of the flag.
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildFlag), mode});
    ChildResult r;
    // Waits up to 30 s for start and 120 s for the child to finish.
    r.started = child.waitForStarted(30000);
    if (!r.started)
        return r;
    child.waitForFinished(120000);
    r.exitStatus = child.exitStatus();
    r.exitCode = child.exitCode();
    r.stdErr = child.readAllStandardError();
    return r;
}

QList<QByteArray> fileLines(const QString &path)
{
    QFile f(path);
    // An unopenable or missing file gives an empty list, which then shows as a size mismatch.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // split leaves an empty last piece after the final newline: "a\nb\n" becomes "a", "b". Empty
    // lines in the middle are kept.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QByteArray> textLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "hh:mm:ss.zzz Type: text"
bool lineIs(const QByteArray &line, const char *type, const char *text)
{
    // Accepts "13:05:09.123 " but not "24:00:00.000 "; the stamp is followed by exactly one space.
    static const QRegularExpression timeRe(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d\\.\\d{3} "));
    const QString s = QString::fromLocal8Bit(line);
    const QRegularExpressionMatch m = timeRe.match(s);
    if (!m.hasMatch())
        return false;
    // The rest must equal "Type: text" exactly, e.g. "Debug: printf form 7".
    return s.mid(m.capturedLength()) == QLatin1String(type) + QLatin1String(": ") + QLatin1String(text);
}

} // namespace

class TestLogHandler : public QObject
{
    Q_OBJECT

private slots:
    void typeNames()
    {
        QCOMPARE(LogTypeName(QtDebugMsg), "Debug");
        QCOMPARE(LogTypeName(QtInfoMsg), "Info");
        QCOMPARE(LogTypeName(QtWarningMsg), "Warning");
        QCOMPARE(LogTypeName(QtCriticalMsg), "Critical");
        QCOMPARE(LogTypeName(QtFatalMsg), "Fatal");
        QCOMPARE(LogFileName, QStringLiteral("Orvik.log"));
    }

    // QTDIR unset or empty: lines go to Orvik.log in the working directory;
    // set: the same lines go to stderr and no file is written. Either way a
    // message's "%1", "%2" and "%s" are written as they stand.
    void destination_data()
    {
        QTest::addColumn<int>("qtDir");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("QTDIR unset") << int(QtDir::Unset) << true;
        QTest::newRow("QTDIR empty") << int(QtDir::Empty) << true;
        QTest::newRow("QTDIR set") << int(QtDir::Set) << false;
    }

    void destination()
    {
        QFETCH(int, qtDir);
        QFETCH(bool, toFile);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // QtDir(qtDir) turns the int column back into the enum.
        const ChildResult r = startChild(QStringLiteral("lines"), dir.path(), QtDir(qtDir));
        QVERIFY(r.started);
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);

        const QString logPath = dir.filePath(QStringLiteral("Orvik.log"));
        const QList<QByteArray> lines = toFile ? fileLines(logPath) : textLines(r.stdErr);
        // Checked before the size so a missing or unexpected file is reported as such.
        QCOMPARE(QFile::exists(logPath), toFile);
        QCOMPARE(lines.size(), int(std::size(LinesChildOutput)));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lineIs(lines[i], LinesChildOutput[i].type, LinesChildOutput[i].text), lines[i].constData());
        if (toFile)
            QVERIFY2(!r.stdErr.contains("printf form"), r.stdErr.constData());
    }

    void twoRunsAppend()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString logPath = dir.filePath(QStringLiteral("Orvik.log"));
        {
            QFile f(logPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // This line must survive both runs, showing the log is appended to, not truncated.
            f.write("earlier line\n");
        }
        for (int run = 0; run < 2; ++run) {
            const ChildResult r = startChild(QStringLiteral("lines"), dir.path(), QtDir::Unset);
            QVERIFY(r.started);
            QCOMPARE(r.exitCode, 0);
        }
        const QList<QByteArray> lines = fileLines(logPath);
        const int n = int(std::size(LinesChildOutput));
        // With 4 expected lines, 1 + 2 * 4 = 9; i % n restarts the expected list at i = 4 for the
        // second run.
        QCOMPARE(lines.size(), 1 + 2 * n);
        QCOMPARE(lines[0], QByteArray("earlier line"));
        for (int i = 0; i < 2 * n; ++i)
            QVERIFY2(lineIs(lines[1 + i], LinesChildOutput[i % n].type, LinesChildOutput[i % n].text),
                     lines[1 + i].constData());
    }

    // The file is opened for every line: a deleted file is created again, and
    // a line that cannot be written is lost without harm to the next one.
    void reopenedPerLine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("survivor");
        QTest::newRow("file deleted") << QStringLiteral("delete") << QByteArray("second");
        QTest::newRow("file cannot be opened") << QStringLiteral("blocked") << QByteArray("kept");
    }

    void reopenedPerLine()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, survivor);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ChildResult r = startChild(mode, dir.path(), QtDir::Unset);
        QVERIFY(r.started);
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = fileLines(dir.filePath(QStringLiteral("Orvik.log")));
        // Exactly one line: in delete mode "first" went with the removed file, and in blocked mode
        // "lost" was never written.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lineIs(lines[0], "Debug", survivor.constData()), lines[0].constData());
    }

    // A fatal message is written, is the last line, and ends the process
    // abnormally, to the file and to stderr alike.
    void fatalEndsProcess_data()
    {
        QTest::addColumn<int>("qtDir");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("to file") << int(QtDir::Unset) << true;
        QTest::newRow("to stderr") << int(QtDir::Set) << false;
    }

    void fatalEndsProcess()
    {
        QFETCH(int, qtDir);
        QFETCH(bool, toFile);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ChildResult r = startChild(QStringLiteral("fatal"), dir.path(), QtDir(qtDir));
        QVERIFY(r.started);
        // Either a crash or a nonzero exit code counts as ending abnormally.
        QVERIFY2(r.exitStatus == QProcess::CrashExit || r.exitCode != 0, "fatal message returned normally");
        const QList<QByteArray> lines =
            toFile ? fileLines(dir.filePath(QStringLiteral("Orvik.log"))) : textLines(r.stdErr);
        // At least two lines, so other stderr output between the first and the Fatal line does not
        // fail the test.
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lineIs(lines.first(), "Debug", "before fatal"), lines.first().constData());
        QVERIFY2(lineIs(lines.last(), "Fatal", "fatal end now"), lines.last().constData());
    }
};

int main(int argc, char **argv)
{
    // argc >= 3 guarantees argv[2] exists; child runs return before the QCoreApplication below is
    // built.
    if (argc >= 3 && qstrcmp(argv[1], ChildFlag) == 0)
        return runChild(QByteArray(argv[2]));
    QCoreApplication app(argc, argv);
    TestLogHandler test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loghandler.moc"
