// CSV export of the day the history graph holds.

#include "widgets/qsoundpressuregraph.h"

#include "graphtestutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads ';'-separated records without quoting: records end at LF, fields at ';'.
// A CR anywhere is an error, as is a missing LF after the last record.
struct Csv {
    // One entry per LF-terminated line; an empty line becomes a list holding one empty string,
    // because splitting an empty string on ';' yields one empty field.
    QList<QStringList> rows;
    QString error;
};

// The error is recorded but parsing still goes on, so rows are filled even for a rejected file.
// Without a final LF, the removeLast below also drops the last real record.
Csv readCsv(const QByteArray &bytes)
{
    Csv csv;
    if (bytes.contains('\r'))
        csv.error = QStringLiteral("CR in file");
    else if (!bytes.endsWith('\n'))
        csv.error = QStringLiteral("last line not ended by LF");
    QList<QByteArray> lines = bytes.split('\n');
    // For empty input, split returns one empty element, which this removes, so rows ends up empty
    // and error reports the missing LF.
    lines.removeLast();   // after the final LF
    for (const QByteArray &line : lines)
        csv.rows << QString::fromLocal8Bit(line).split(QLatin1Char(';'));
    return csv;
}

// The first twelve exported rows must carry exactly these labels in this order: row i pairs
// headLabels[i] with its value.
const QStringList headLabels{"Date", "Serial Number", "Last instalation", "Installer", "Contact", "Phone",
                             "E-mail", "Website", "Address", "Place", "Zipcode", "Country"};

// Each field gets the tag plus its own suffix, so a test can tell which field landed in which row.
// Fax is set too, so a test can prove it is never written.
void setInstaller(QSoundPressureGraph &g, const QString &tag)
{
    g.setInstallationDate(tag + "date");
    g.setCompany(tag + "company");
    g.setContact(tag + "contact");
    g.setPhone(tag + "phone");
    g.setEmail(tag + "email");
    g.setWebsite(tag + "website");
    g.setAddress(tag + "address");
    g.setTown(tag + "town");
    g.setZipcode(tag + "zipcode");
    g.setCountry(tag + "country");
    g.setFax(tag + "fax");
}

} // namespace

class TestCsvExport : public QObject
{
    Q_OBJECT

private:
    // Holds every exported file for the whole run and is removed when the test object is
    // destroyed.
    QTemporaryDir dir;

    // Returns an empty array if the export or the read-back fails, so readCsv then reports a
    // missing LF instead of the test crashing on absent rows.
    QByteArray exportBytes(QSoundPressureGraph &g, const QString &name = QStringLiteral("day.csv"))
    {
        const QString path = dir.filePath(name);
        if (!g.ExportGraphDataToCSV(path))
            return QByteArray();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }

private slots:
    // Stops the whole run at once if the temporary directory could not be created, since every
    // export depends on it.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
    }

    // Hour 1 is added before hour 0, so the check proves rows are placed by each block's hour
    // field and not by insertion order. The expected count is 12 head rows, 1 blank, 1 column
    // header and 1440 minutes, which is 1454.
    void layoutOfTheFile()
    {
        QSoundPressureGraph g;
        SampleDayHeader h = graphtest::header(2024, 3, 5);
        g.setSampleDayHeader(&h);
        const SampleHourBlock b0 = graphtest::block(0);
        const SampleHourBlock b1 = graphtest::block(1);
        g.addSampleHour(&b1);
        g.addSampleHour(&b0);
        g.serialNumber = QStringLiteral("123456");
        setInstaller(g, "i-");

        const QByteArray bytes = exportBytes(g);
        const Csv csv = readCsv(bytes);
        QVERIFY2(csv.error.isEmpty(), qPrintable(csv.error));
        QCOMPARE(csv.rows.size(), 12 + 1 + 1 + 1440);

        // The date comes from the header built for 5 March 2024, formatted as dd-MM-yyyy.
        const QStringList values{"05-03-2024", "123456", "i-date", "i-company", "i-contact", "i-phone",
                                 "i-email", "i-website", "i-address", "i-town", "i-zipcode", "i-country"};
        for (int i = 0; i < 12; ++i)
            QCOMPARE(csv.rows[i], (QStringList{headLabels[i], values[i]}));
        QVERIFY(!bytes.contains("i-fax"));
        // The blank separator row between the head and the table parses as one empty field.
        QCOMPARE(csv.rows[12], QStringList{QString()});
        QCOMPARE(csv.rows[13],
                 (QStringList{"Timestamp (hh:mm:ss)", "Top display", "Top limit", "Bottom left display",
                              "Bottom left limit", "Bottom right", "Bottom right limit", "A-weighed", "C-weighted"}));
        for (int m = 0; m < MinutesPerDay; ++m) {
            const QStringList &row = csv.rows[14 + m];
            QCOMPARE(row.size(), 9);
            QCOMPARE(row[0], QStringLiteral("%1:%2:00").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0')));
            for (int s = 0; s < GraphSeriesCount; ++s) {
                // Only hours 0 and 1 are loaded, so minutes below 120 carry block values and all
                // later minutes read 0. For example, m = 75 gives hour 1, minute 15 and expects
                // expected(s, 1, 15) in column 1 + s.
                const int want = m < 120 ? int(graphtest::expected(s, m / 60, m % 60)) : 0;
                QCOMPARE(row[1 + s], QString::number(want));
            }
        }
        // The table ends at minute 1439.
        QCOMPARE(csv.rows.last()[0], QStringLiteral("23:59:00"));
    }

    // With no day header set, the Date row falls back to today and every other head value is
    // empty.
    void emptyHead()
    {
        QSoundPressureGraph g;
        const Csv csv = readCsv(exportBytes(g));
        QVERIFY(csv.error.isEmpty());
        QCOMPARE(csv.rows[0], (QStringList{"Date", QDate::currentDate().toString("dd-MM-yyyy")}));
        for (int i = 1; i < 12; ++i)
            QCOMPARE(csv.rows[i], (QStringList{headLabels[i], QString()}));
        // Nothing loaded: every value is 0.
        QStringList zeros;
        for (int s = 0; s < GraphSeriesCount; ++s)
            zeros << QStringLiteral("0");
        for (int m = 0; m < MinutesPerDay; ++m)
            QCOMPARE(csv.rows[14 + m].mid(1), zeros);
    }

    // CR, LF and ';' are removed from head values rather than escaped. "all of them" keeps only
    // the single x.
    void headValuesCannotBreakTheFormat_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("newline") << "Main Street 1\nBack door" << "Main Street 1Back door";
        QTest::newRow("CR LF") << "line one\r\nline two" << "line oneline two";
        QTest::newRow("separator") << "A;B;C" << "ABC";
        QTest::newRow("all of them") << ";\r\n;x\n" << "x";
        QTest::newRow("plain") << "Sound & Light Ltd." << "Sound & Light Ltd.";
    }
    void headValuesCannotBreakTheFormat()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QSoundPressureGraph g;
        setInstaller(g, value);
        g.serialNumber = value;
        const Csv csv = readCsv(exportBytes(g));
        QVERIFY2(csv.error.isEmpty(), qPrintable(csv.error));
        // A total of 1454 rows proves that no embedded newline added a line.
        QCOMPARE(csv.rows.size(), 1454);
        QCOMPARE(csv.rows[1], (QStringList{"Serial Number", written}));
        // setInstaller appends its suffix after the sanitized tag, hence written + "company".
        QCOMPARE(csv.rows[3], (QStringList{"Installer", written + "company"}));
        QCOMPARE(csv.rows[8], (QStringList{"Address", written + "address"}));
        for (int i = 0; i < 12; ++i)
            QCOMPARE(csv.rows[i].size(), 2);
        QCOMPARE(csv.rows[12], QStringList{QString()});
        QCOMPARE(csv.rows[13].size(), 9);
    }

    void unwritableTarget_data()
    {
        QTest::addColumn<QString>("target");   // relative to the temporary directory; "" for an empty name
        QTest::newRow("missing directory") << "no/such/dir/day.csv";
        QTest::newRow("a directory") << "adir";
        QTest::newRow("empty name") << "";
    }
    // Comparing the directory listing before and after shows that a failed export leaves nothing
    // behind, not even the intermediate directory "no".
    void unwritableTarget()
    {
        QFETCH(QString, target);
        // mkpath also succeeds when adir already exists, which it does from the second data row
        // on.
        QVERIFY(QDir(dir.path()).mkpath("adir"));
        const QString path = target.isEmpty() ? QString() : dir.filePath(target);
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QSoundPressureGraph g;
        // Both expected debug lines must actually be emitted, or the test fails on an unreceived
        // ignored message.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^customPlot->ExportGraphDataToCSV-> filename: "));
        QTest::ignoreMessage(QtDebugMsg, "customPlot->ExportGraphDataToCSV-> write failed!");
        QVERIFY(!g.ExportGraphDataToCSV(path));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QVERIFY(QFileInfo(dir.filePath("adir")).isDir());
        QVERIFY(!QFile::exists(dir.filePath("no")));
    }

    // The old 100000-byte file is far longer than the export, so any 'x' left over would show that
    // the file was not truncated.
    void existingFileIsReplaced()
    {
        const QString path = dir.filePath("old.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(100000, 'x'));
        }
        QSoundPressureGraph g;
        QVERIFY(g.ExportGraphDataToCSV(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains('x'));
        // Exactly one LF per row, 1454 in all.
        QCOMPARE(bytes.count('\n'), 1454);
    }

    // The same file through Python's csv module, when it is installed.
    void standardReader()
    {
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QSKIP("python3 not installed");
        QSoundPressureGraph g;
        const SampleHourBlock b = graphtest::block(23);
        g.addSampleHour(&b);
        // A tag with ';' and LF checks the sanitizing through a reader that is independent of
        // readCsv.
        setInstaller(g, "x;y\nz");
        const QString path = dir.filePath("python.csv");
        QVERIFY(g.ExportGraphDataToCSV(path));
        // The script decodes as latin-1 with quoting off, so fields split purely on ';'. Row 14 +
        // 1380 is the first minute of hour 23, the only loaded block, and column 8 is the
        // C-weighted value.
        const char *script =
            "import csv, sys\n"
            "raw = open(sys.argv[1], 'rb').read()\n"
            "assert b'\\r' not in raw and raw.endswith(b'\\n')\n"
            "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='latin-1'), delimiter=';', quoting=csv.QUOTE_NONE))\n"
            "assert len(rows) == 1454, len(rows)\n"
            "assert all(len(r) == 2 for r in rows[:12]), rows[:12]\n"
            "assert rows[12] == []\n"
            "assert all(len(r) == 9 for r in rows[13:])\n"
            "assert rows[14 + 1380][0] == '23:00:00' and rows[14 + 1380][8] == str((7 * 31 + 23) % 256)\n"
            "print('ok')\n";
        QProcess p;
        p.start(python, {"-c", QString::fromLatin1(script), path});
        // The 30-second limit keeps a hung interpreter from stalling the run.
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("ok"));
    }
};

// Creates the application object that the widget tests need before any slot runs.
QTEST_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
