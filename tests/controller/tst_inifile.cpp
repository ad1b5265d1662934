/*
 * Exercises IniFile against real files in a temporary directory: reading the stored language and
 * the known units, rewriting only the language, creating or failing to create the file, and the
 * index-to-locale and language tables. It also checks the command-line switches parsed by Options.
 * Each test writes its own fixture first, because an IniFile reads the path it is given.
 */
#include "controller/inifile.h"
#include "controller/options.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Removes any earlier file first. Null content leaves no file, while empty but non-null
    // content writes an empty one. An empty path is returned if the file cannot be opened.
    QString writeFixture(const QByteArray &content)
    {
        const QString path = m_dir.filePath(QStringLiteral("Orvik_configurator.ini"));
        QFile::remove(path);
        if (!content.isNull()) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return QString();
            f.write(content);
        }
        return path;
    }

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("units");  // "name=ip"
        // With no file, the language reads as 0 and no units are known.
        QTest::newRow("no file") << QByteArray() << 0 << QStringList();
        QTest::newRow("language 1") << QByteArray("[General]\nlanguage=1\n") << 1 << QStringList();
        QTest::newRow("language 11") << QByteArray("[General]\nlanguage=11\n") << 11 << QStringList();
        // Units come from the Network array: size gives the count, entries are numbered from 1,
        // and they are kept in file order.
        QTest::newRow("two units") << QByteArray("[Network]\nsize=2\n1\\name=Hall\n1\\ip=192.168.1.20\n"
                                                 "2\\name=Bar\n2\\ip=192.168.1.21\n")
                                   << 0 << QStringList{"Hall=192.168.1.20", "Bar=192.168.1.21"};
        // An entry lacking ip still counts, with an empty address.
        QTest::newRow("entry without ip") << QByteArray("[General]\nlanguage=2\n[Network]\nsize=1\n1\\name=Hall\n")
                                          << 2 << QStringList{"Hall="};
        QTest::newRow("size 0") << QByteArray("[Network]\nsize=0\n") << 0 << QStringList();
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, language);
        QFETCH(QStringList, units);
        IniFile ini(writeFixture(content));
        ini.read();
        QCOMPARE(ini.storedLanguage(), language);
        QStringList got;
        for (const KnownUnit &u : ini.knownUnits())
            got << u.name + QLatin1Char('=') + u.ip;
        QCOMPARE(got, units);
    }

    void writeKeepsOtherKeys()
    {
        const QString path = writeFixture("[General]\nlanguage=3\nother=kept\n[Network]\nsize=1\n1\\name=Hall\n"
                                          "1\\ip=10.0.0.5\n[Extra]\nkey=value\n");
        IniFile ini(path);
        // writeLanguage changes only the language: other General keys, other groups and the unit
        // list survive, as the second IniFile reads back.
        QVERIFY(ini.writeLanguage(1));
        QSettings s(path, QSettings::IniFormat);
        // A key without a group is looked up by QSettings in General, where the fixture put
        // language.
        QCOMPARE(s.value(QStringLiteral("language")).toInt(), 1);
        QCOMPARE(s.value(QStringLiteral("other")).toString(), QStringLiteral("kept"));
        QCOMPARE(s.value(QStringLiteral("Extra/key")).toString(), QStringLiteral("value"));
        IniFile again(path);
        again.read();
        QCOMPARE(again.knownUnits().size(), 1);
        QCOMPARE(again.knownUnits().at(0).ip, QStringLiteral("10.0.0.5"));
    }

    void writeCreatesFile()
    {
        const QString path = writeFixture(QByteArray());
        // Writing to a path with no file creates it; -1 is stored and read back unchanged.
        QVERIFY(IniFile(path).writeLanguage(-1));
        IniFile ini(path);
        ini.read();
        QCOMPARE(ini.storedLanguage(), -1);
    }

    void unwritableIsReported()
    {
        // A plain file where the directory should be: no one can create the INI file.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The INI path lies under a regular file, so creating it fails; writeLanguage returns
        // false and fills the error text.
        IniFile ini(m_dir.filePath(QStringLiteral("blocker/Orvik_configurator.ini")));
        QString error;
        QVERIFY(!ini.writeLanguage(1, &error));
        QVERIFY(!error.isEmpty());
    }

    void locales_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("locale");
        QTest::newRow("0") << 0 << "en_GB";
        QTest::newRow("1") << 1 << "nl_NL";
        QTest::newRow("8") << 8 << "nb_NO";
        QTest::newRow("9") << 9 << "sv_SE";
        QTest::newRow("10") << 10 << "da_DK";
        // Indexes past 10 and negative ones give da_DK, the same as index 10.
        QTest::newRow("11") << 11 << "da_DK";
        QTest::newRow("-1") << -1 << "da_DK";
    }
    void locales()
    {
        QFETCH(int, index);
        QFETCH(QString, locale);
        QCOMPARE(IniFile::localeFor(index).name(), locale);
    }

    void languageTable()
    {
        QCOMPARE(QString::fromUtf8(IniFile::language(3).itemText), QStringLiteral("Fran\u00e7ais"));
        QCOMPARE(QString::fromUtf8(IniFile::language(0).itemText), QStringLiteral("Englisch"));
        QCOMPARE(QString::fromLatin1(IniFile::language(10).catalogue),
                 QStringLiteral(":/translations/Orvik_language_danish_DK.qm"));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<bool>("cal");
        // The first argument is the program name. Switches match only exactly: a different case, a
        // second dash or extra letters leave them unrecognized, and both can be given at once.
        QTest::newRow("none") << QStringList{"prog"} << false << false;
        QTest::newRow("-debug") << QStringList{"prog", "-debug"} << true << false;
        QTest::newRow("-Debug") << QStringList{"prog", "-Debug"} << false << false;
        QTest::newRow("--debug") << QStringList{"prog", "--debug"} << false << false;
        QTest::newRow("-debugx") << QStringList{"prog", "-debugx"} << false << false;
        QTest::newRow("-cal") << QStringList{"prog", "-cal"} << false << true;
        QTest::newRow("-CAL") << QStringList{"prog", "-CAL"} << false << false;
        QTest::newRow("both") << QStringList{"prog", "-cal", "-debug"} << true << true;
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, debug);
        QFETCH(bool, cal);
        const Options o = Options::parse(args);
        QCOMPARE(o.debug, debug);
        QCOMPARE(o.cal, cal);
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
