/*
 * Checks the resource bundle after OrvikInitResources registers it: the exact set of image and
 * translation entries, that they are stored uncompressed, image sizes, colours and transparency,
 * the application icon, and what the translation catalogues hold. QtTest runs initTestCase before
 * the other private slots, so each later slot can read the ':/' paths it registers. Each _data
 * slot fills a table whose rows QtTest feeds one at a time through QFETCH into the slot of the
 * same name without the suffix. The Dutch catalogue is probed text by text, and the other ten are
 * checked to hold no messages.
 */
#include "resources/orvikresources.h"

#include <QtTest>

#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QResource>
#include <QTranslator>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registration must happen here, before any slot opens a ':/' path, or every QImage, QFile
        // and QTranslator load below would fail.
        OrvikInitResources();
        OrvikInitResources(); // a second call is harmless
    }

    // Guards the bundle against stray or missing entries under the two roots; the icon prefix is
    // checked separately in applicationIconExists.
    void listingIsExactlyTheBundle()
    {
        QStringList found;
        for (const QString &root : {QStringLiteral(":/images"), QStringLiteral(":/translations")}) {
            // Dirs is included on purpose, so an unexpected subdirectory under either root also
            // appears in the list and fails the comparison.
            QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext())
                found.append(it.next());
        }
        // QDirIterator promises no order, so both lists are sorted before comparing; this also
        // frees the expected literal from any particular order.
        found.sort();
        QStringList expected = {
            ":/images/velmora-logo.png",
            ":/images/title-bar.png",
            ":/images/subbullet.png",
            ":/images/down-arrow.png",
            ":/images/up-arrow.png",
        };
        // Eleven catalogues, each named Orvik_language_<language>.qm; the same names reappear in
        // the translation tests further down.
        for (const char *language : {"english_EN", "dutch_NL", "german_DE", "french_FR", "italian_IT",
                                     "spanish_ES", "portuguese_PT", "polish_PL", "norwegian_NO", "swedish_SE",
                                     "danish_DK"})
            expected.append(QStringLiteral(":/translations/Orvik_language_%1.qm").arg(QLatin1String(language)));
        expected.sort();
        QCOMPARE(found, expected);
        for (const QString &path : qAsConst(expected)) {
            const QResource resource(path);
            QVERIFY2(resource.isValid(), qPrintable(path));
            // Each entry must be stored raw, not compressed by the resource compiler.
            QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        }
    }

    void imagesHaveTheirSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("logo") << ":/images/velmora-logo.png" << QSize(320, 71);
        // The title bar is 1 pixel wide and 55 tall, so the colour test below only has to read
        // column 0.
        QTest::newRow("title bar") << ":/images/title-bar.png" << QSize(1, 55);
        QTest::newRow("sub-bullet") << ":/images/subbullet.png" << QSize(9, 10);
        QTest::newRow("down arrow") << ":/images/down-arrow.png" << QSize(10, 10);
        QTest::newRow("up arrow") << ":/images/up-arrow.png" << QSize(10, 10);
    }

    void imagesHaveTheirSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        // Each image must carry alpha, which glyphsStandOnTransparentGround relies on.
        QVERIFY(image.hasAlphaChannel());
    }

    void titleBarRunsFromLightBlueToGrey()
    {
        const QImage bar(QStringLiteral(":/images/title-bar.png"));
        // The top pixel must be exactly this light blue.
        QCOMPARE(bar.pixelColor(0, 0), QColor(152, 197, 221));
        const QColor bottom = bar.pixelColor(0, bar.height() - 1);
        // Grey here means all three channels are equal, whatever their level.
        QCOMPARE(bottom.red(), bottom.blue()); // grey
        QCOMPARE(bottom.red(), bottom.green());
        // the dark blue lies between them
        bool darkBlue = false;
        // Scans the whole column rather than one fixed row, so the dark blue may sit at any height
        // between the top and bottom pixels.
        for (int y = 0; y < bar.height(); ++y)
            darkBlue = darkBlue || bar.pixelColor(0, y) == QColor(0, 95, 163);
        QVERIFY(darkBlue);
    }

    void glyphsStandOnTransparentGround()
    {
        for (const char *path : {":/images/subbullet.png", ":/images/down-arrow.png", ":/images/up-arrow.png",
                                 ":/images/velmora-logo.png"}) {
            const QImage image(QString::fromLatin1(path));
            // The top-left corner must be fully transparent.
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
            bool drawn = false;
            // Both loops stop at the first fully opaque pixel, which shows the glyph was actually
            // drawn and is not an empty transparent canvas.
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = image.pixelColor(x, y).alpha() == 255;
            QVERIFY2(drawn, path);
        }
    }

    void applicationIconExists()
    {
        // The exists check only proves the entry is present; the pixmap request below also proves
        // that it decodes.
        QVERIFY(QFile::exists(QStringLiteral(":/icons/res/ApplicationIcon.ico")));
        QIcon icon;
        icon.addFile(QStringLiteral(":/icons/res/ApplicationIcon.ico"), QSize(), QIcon::Normal, QIcon::Off);
        QVERIFY(!icon.pixmap(QSize(32, 32)).isNull());
    }

    void dutchTellingRows_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("dutch");
        const char *rows[][3] = {
            {"MainWindow", "Live", "Live"},
            {"MainWindow", "Configuration", "Configuratie"},
            {"MainWindow", "History", "Historie"},
            {"MainWindow", "Information", "Informatie"},
            {"MainWindow", "Home", "Begin"},
            {"MainWindow", "Displays", "Schermen"},
            {"MainWindow", "TimeSlots", "Tijdsloten"},
            {"MainWindow", "Circuit Breaker", "Circuit onderbreker"},
            {"MainWindow", "Calibration", "Calibratie"},
            {"MainWindow", "System", "Systeem"},
            {"MainWindow", "Green/Yellow Threshold", "Groen/Oranje grenswaarde"},
            {"MainWindow", "Yellow/Red Threshold", "Oranje/Rood grenswaarde"},
            {"MainWindow", "Backup", "Bewaar"},
            {"MainWindow", "Restore", "Herstel"},
            {"MainWindow", "connected", "verbonden"},
            {"MainWindow", "disconnected", "niet verbonden"},
            {"UIControls", "A-weighted", "A-gewogen"},
            {"UIControls", "Slow", "Langzaam"},
            {"UIControls", "Fast", "Snel"},
            {"UIControls", "Enabled", "Ingeschakeld"},
            {"UIControls", "Disabled", "Uitgeschakeld"},
            {"UIControls", "Time Slot", "Tijdslot"},
            {"QSoundPressureGraph", "No date selected", "Geen datum geselecteerd"},
            {"QSoundPressureGraph", "SoundPressure", "Geluidsdruk"},
            {"UdpBroadcast", "Connect to host:", "Verbind met host:"},
            {"UdpBroadcast", "Cancel", "Stop"},
            {"UdpBroadcast", "Error: ", "Fout: "},
        };
        // Row names join context and source text, for example "MainWindow Live", so a failure
        // names the exact message.
        for (const auto &row : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(row[0]), QLatin1String(row[1]))))
                << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]) << QString::fromUtf8(row[2]);
    }

    void dutchTellingRows()
    {
        QFETCH(QString, context);
        QFETCH(QString, english);
        QFETCH(QString, dutch);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Orvik_language_dutch_NL.qm")));
        // The lookup needs both the context and the source text to match an entry in the
        // catalogue.
        QCOMPARE(translator.translate(context.toLatin1().constData(), english.toUtf8().constData()), dutch);
        // the same text in another context is not taken from this one
        QVERIFY(translator.translate("NoSuchContext", english.toUtf8().constData()).isEmpty());
    }

    // Texts the Dutch catalogue leaves in English: an entry that repeats
    // the source, or no entry at all.
    void dutchLeavesSomeTextsInEnglish_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("english");
        QTest::addColumn<bool>("hasEntry");
        for (const char *text : {"%", "+110dB", "-", "1min", "DHCP", "Flash Image", "GroupBox", "Leq1",
                                 "Microphone EQ", "Subnet", "TextLabel", "VU-meter", "dB", "dddd d MMMM yyyy"})
            QTest::newRow(text) << "MainWindow" << text << true;
        // The source text ends in a space, and lookups match byte for byte, so "Leq" without the
        // space would be a different message.
        QTest::newRow("UIControls Leq") << "UIControls" << "Leq " << true;
        // These texts have no entry at all, so the lookup yields an empty string.
        for (const char *text : {"20", "1k25", "20k", "0", "Remote access to", "PushButton", "Debug"})
            QTest::newRow(text) << "MainWindow" << text << false;
    }

    void dutchLeavesSomeTextsInEnglish()
    {
        QFETCH(QString, context);
        QFETCH(QString, english);
        QFETCH(bool, hasEntry);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Orvik_language_dutch_NL.qm")));
        // An entry that repeats its source comes back unchanged, and a missing entry yields an
        // empty QString, so one comparison covers both kinds of row.
        QCOMPARE(translator.translate(context.toLatin1().constData(), english.toUtf8().constData()),
                 hasEntry ? english : QString());
    }

    void otherCataloguesHoldNoMessages_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *language : {"english_EN", "german_DE", "french_FR", "italian_IT", "spanish_ES",
                                     "portuguese_PT", "polish_PL", "norwegian_NO", "swedish_SE", "danish_DK"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }

    void otherCataloguesHoldNoMessages()
    {
        QFETCH(QString, language);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Orvik_language_%1.qm").arg(language)));
        // isEmpty reports that the loaded catalogue holds no messages.
        QVERIFY(translator.isEmpty());
        QVERIFY(translator.translate("MainWindow", "Configuration").isEmpty());
        // installing one changes no text
        QVERIFY(!QCoreApplication::installTranslator(&translator));
        QCOMPARE(QCoreApplication::translate("MainWindow", "Configuration"), QStringLiteral("Configuration"));
        // The translator is removed before it goes out of scope, so the application is never left
        // holding a pointer to a destroyed object.
        QCoreApplication::removeTranslator(&translator);
    }

    void danishCatalogueIsTheMagicNumberAlone()
    {
        QFile file(QStringLiteral(":/translations/Orvik_language_danish_DK.qm"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file is read and must equal this 16-byte dump exactly, so any added message or
        // header change makes the test fail.
        QCOMPARE(file.readAll().toHex(), QByteArray("3cb86418caef9c95cd211cbf60a1bddd"));
    }
};

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
