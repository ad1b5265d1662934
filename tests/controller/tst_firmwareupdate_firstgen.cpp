// The first-generation firmware update through the whole window: the
// application behind the USB stand-in is sent to its bootloader, which then
// appears as a device of its own served by the emulated bootloader.

#include "controller/mainwindow.h"
#include "tests/controller/firmwaretest.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/firstgenbootloader.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace windowtest;
using namespace fwtest;
using Boot = emu::FirstGenBootloader;

namespace {

// The flash address where the test hex files are placed. The refusal text for the small file names
// it too.
constexpr uint32_t Start = 0x08000000;
// Only this many leading bytes of the emulated bootloader's flash are compared with the expected
// image.
constexpr int AppSize = FirstGenAppSize;

} // namespace

class TestFirmwareUpdateFirstGen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_hex;
    QByteArray m_expected;
    DialogStandIn m_dialog;
    std::unique_ptr<BoxCloser> m_boxes;
    std::unique_ptr<Boot> m_model;
    std::unique_ptr<MainWindow> m_window;
    int m_app = -1;

    template <typename T>
    T *w(const char *name) const { return widget<T>(m_window.get(), name); }

    // The unit restarts in its bootloader: the application device goes away
    // and the bootloader's own device appears.
    void restartInBootloader()
    {
        // The application device goes before the bootloader is plugged, so the window never sees
        // both units at once.
        hidstub::unplug(m_app);
        plugFirstGenBootloader(m_model.get());
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        const QByteArray bin = firstGenApplicationFile();
        m_hex = writeHex(m_dir.path(), QStringLiteral("app"), bin, Start);
        QVERIFY(!m_hex.isEmpty());
        m_expected = firstGenExpectedImage(bin);
        m_dialog.install();
    }

    void init()
    {
        logLines().clear();
        m_boxes.reset(new BoxCloser);
        m_model.reset(new Boot);
    }

    void cleanup()
    {
        m_window.reset();
        hidstub::reset();
        m_boxes.reset();
        m_model.reset();
        m_app = -1;
    }

    void update_data()
    {
        // An empty fault runs a clean update. "checksum" makes the model report a checksum that
        // differs from the image, and "erase" sets an erase error byte.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << QString() << QStringLiteral("Update succesfull, new application is started....");
        QTest::newRow("checksum mismatch") << "checksum" << faultText("checksum");
        QTest::newRow("erase error")
            << "erase"
            << QStringLiteral("Update failed, flash erase/write error(s) detected. Try again please..\n"
                              "Do not switch off power during update!");
    }
    void update()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        // The fault is set on the model before any device or window exists, so it holds for the
        // whole update.
        if (fault == QLatin1String("checksum"))
            m_model->setChecksumReply(0x12345678);
        else if (fault == QLatin1String("erase"))
            m_model->setErrorByte(Boot::Erase, 1);

        m_app = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        // The window waits for the parameters and exactly one MAC request, so it has finished
        // connecting before a file is loaded.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(m_app), emu::code::GetMacAddress) == 1, LongWait);
        QVERIFY(!w<QGroupBox>("groupBoxNetwork")->isEnabled());

        m_dialog.file = m_hex;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        w<QPushButton>("pushButtonUpdateFirmware")->click();
        // Locked at once; 0x07 straight to the application link.
        QVERIFY(!w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QVERIFY(!w<QGroupBox>("groupBoxNetwork")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(m_app), emu::code::StartBootloader), 1, LongWait);
        // After 300 ms the progress bar must still read 0: nothing is sent toward a bootloader
        // that has not appeared yet.
        QTest::qWait(300);
        QCOMPARE(w<QProgressBar>("progressBarFirmwareUpdate")->value(), 0);

        restartInBootloader();
        QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("labelConnectText")->text(),
                                  QStringLiteral("Orvik: connected [USB - Bootloader]"), LongWait);
        // Still locked while the bootloader works.
        QVERIFY(!w<QGroupBox>("groupBoxFirmware")->isEnabled());
        // Up to 120 s, since the whole image passes through the emulated bootloader before the box
        // shows.
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 120000);
        QCOMPARE(m_boxes->boxes.first().text, text);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QVERIFY(!w<QGroupBox>("groupBoxNetwork")->isEnabled());
        QCOMPARE(w<QProgressBar>("progressBarFirmwareUpdate")->value(), 0);
        QVERIFY(w<QLineEdit>("lineEditBlValue")->text().size() > 0);
        if (fault.isEmpty()) {
            // A successful update also shows a Warning icon; only failures show Critical.
            QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Warning);
            QCOMPARE(m_model->flash().left(AppSize), m_expected);
            QVERIFY(m_model->applicationStartRequested());
        } else {
            QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Critical);
            QVERIFY(!m_model->applicationStartRequested());
        }
    }

    // A file the bootloader cannot use: the warning says why, and the unit is
    // not sent to its bootloader.
    void refusedFileKeepsTheApplication_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not the application area")
            << "small"
            << "The file holds 32768 bytes from 0x08000000; the image must be one run of 917504 bytes from 0x08000000";
        QTest::newRow("bad checksum on line 7") << "checksum" << "Line 7: checksum error";
    }
    void refusedFileKeepsTheApplication()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        // 0x8000 bytes is 32768, far short of the 917504 bytes the refusal text asks for, which
        // triggers the "not the application area" reason.
        QString file = writeHex(m_dir.path(), QStringLiteral("small"), randomBytes(0x8000, 3), Start);
        QVERIFY(!file.isEmpty());
        if (fault == QLatin1String("checksum")) {
            file = withBadChecksumOnLine7(file, m_dir.filePath(QStringLiteral("line7.hex")));
            QVERIFY(!file.isEmpty());
        }
        m_app = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        m_dialog.file = file;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        w<QPushButton>("pushButtonUpdateFirmware")->click();
        // The refusal box is checked right after the click, with no waiting, so it must come up
        // during the click itself.
        QCOMPARE(m_boxes->texts(), QStringList{refusedText(reason)});
        QVERIFY(waitForTicks([this] { return hidstub::deliveredMessages(m_app); }, 1));
        // An extra 200 ms gives a late StartBootloader time to arrive before the count of zero is
        // taken.
        QTest::qWait(200);
        QCOMPARE(countOf(hidstub::deliveredMessages(m_app), emu::code::StartBootloader), 0);
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
    }
};

WINDOWTEST_MAIN(TestFirmwareUpdateFirstGen)
#include "tst_firmwareupdate_firstgen.moc"
