// The program itself, under a real X server with a window manager: closed by
// the window manager (as by the window's close button) while its unit drops
// the link during the close's wait for the last edit, it ends with exit code
// 0 and opens no dialog. The unit is found by the LAN search on a test LAN,
// so that no click is needed to connect; the edit is a click on the home
// page's first time-slot reduction.

#include "tests/controller/testlan.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace windowtest;

namespace {

const QString WindowTitle = QStringLiteral("Orvik configurator");

// The down arrow of `spinBoxReduction_1` (Monday, display 1) on the home
// page of the maximized window on a 1280x1024 screen.
const QStringList ReductionDownArrow = {QStringLiteral("703"), QStringLiteral("359")};

} // namespace

class TestProgramClose : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestLan m_lan;
    QProcess m_x;
    QProcess m_wm;
    QProcess m_program;
    QString m_display;

    QProcessEnvironment xEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    // Runs an X tool to its end; its output in `out`.
    bool xTool(const QString &tool, const QStringList &args, QByteArray *out = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(xEnvironment());
        p.start(tool, args);
        if (!p.waitForFinished(10000))
            return false;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    bool windowListed() const
    {
        QByteArray list;
        return xTool(QStringLiteral("wmctrl"), {QStringLiteral("-l")}, &list) && list.contains(WindowTitle.toUtf8());
    }

    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
        for (const char *tool : {"Xvfb", "openbox", "xdotool", "wmctrl"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing (tools/setup.sh installs it)").arg(QLatin1String(tool))));
        m_lan.build(this);
        // One unit answers the search: the program connects to it by itself.
        m_lan.units[1].responder.reset();

        // Xvfb writes the display number it took.
        m_x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QTRY_VERIFY_WITH_TIMEOUT(m_x.canReadLine() || m_x.state() == QProcess::NotRunning, LongWait);
        const QByteArray number = m_x.readLine().trimmed();
        QVERIFY2(!number.isEmpty(), m_x.readAllStandardError().constData());
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        m_wm.setProcessEnvironment(xEnvironment());
        m_wm.start(QStringLiteral("openbox"), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(xTool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}), LongWait);
    }

    void cleanupTestCase()
    {
        stop(m_program);
        stop(m_wm);
        stop(m_x);
        m_lan.tearDown();
    }

    void closedWhileItsUnitDropsTheLink()
    {
        // The program with its INI file (none: the LAN is searched) in a
        // directory of its own.
        const QString program = m_dir.filePath(QStringLiteral("orvik-configurator"));
        QVERIFY(QFile::copy(QStringLiteral(ORVIK_CONFIGURATOR_PATH), program));

        LanUnit &u = m_lan.units[0];
        bool setArrived = false;
        // The edit's set command is not answered, nor anything after it; the
        // unit drops the link while the close waits (at most 4 s).
        connect(u.server.get(), &emu::TcpServer::messageReceived, this, [&](const emu::Message &m) {
            if (m.cmd != emu::code::SetParameters || setArrived)
                return;
            setArrived = true;
            u.server->setSilent(true);
            QTimer::singleShot(1500, u.server.get(), [&u] { u.server->abortClient(); });
        });

        QProcessEnvironment env = xEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTDIR"), QStringLiteral("1")); // the log on the error stream
        // Under the sanitizers: the X platform's keymap library reads a
        // string with strndup past its end, and Qt's widgets leave a small
        // allocation at exit on X; neither is the program's, and either
        // would turn the exit code checked here into the sanitizer's.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                       env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0:detect_leaks=0"));
        m_program.setProcessEnvironment(env);
        m_program.setWorkingDirectory(m_dir.path());
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(program, QStringList());
        QVERIFY2(m_program.waitForStarted(10000), qPrintable(m_program.errorString()));

        // Connected, the records read and shown.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(u.unit->received(), emu::code::GetMicSerialNumber), 1, LongWait);
        QVERIFY(waitForTicks([&u] { return u.unit->received(); }));
        QTRY_VERIFY_WITH_TIMEOUT(windowListed(), LongWait);

        QVERIFY(xTool(QStringLiteral("xdotool"),
                      QStringList{QStringLiteral("mousemove")} + ReductionDownArrow
                          + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        QVERIFY(xTool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), WindowTitle}));
        QElapsedTimer closing;
        closing.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_program.state() == QProcess::NotRunning, 10000);
        const QByteArray log = m_program.readAll();
        QVERIFY2(closing.elapsed() < 10000, log.right(4000).constData());
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);

        QVERIFY2(setArrived, "the click made no edit");
        // The link dropped while the window was closing, and its error went
        // to no dialog.
        QVERIFY2(log.contains("TcpLinkError-> the window is closing:"), log.right(4000).constData());
        QVERIFY(!log.contains("showMessage->"));
        QVERIFY(!windowListed());
    }
};

WINDOWTEST_MAIN(TestProgramClose)
#include "tst_program_close.moc"
