// The mkII firmware update of units on a test LAN (a bridge with a veth pair
// to a network namespace per unit), through the whole window: units listed
// in the INI file, which the window waits for while they restart, and units
// found by the LAN search.

#include "controller/mainwindow.h"
#include "tests/controller/firmwaretest.h"
#include "tests/controller/testlan.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/firstgenbootloader.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using namespace windowtest;
using namespace fwtest;

namespace {

// Six pages staged from a file of four.
constexpr uint32_t UnitBootloader = 0x6000;
constexpr int ImageLength = int(UnitBootloader);
constexpr int FileLength = 0x4000;
constexpr int Pages = ImageLength / 0x1000;

// Longer than the window waits for a restarting unit.
constexpr int GiveUpWait = 30000 + LongWait;

// Commands of an update: the restarts, the staging packets (0xBE..0xC6),
// the checksum and program commands.
int updateCommandsIn(const QVector<emu::Message> &messages)
{
    int n = countOf(messages, emu::code::StartBootloader) + countOf(messages, emu::code::Reboot)
            + countOf(messages, emu::code::FwCheckSum) + countOf(messages, emu::code::FwProgramStmFlash);
    for (const emu::Message &m : messages)
        n += m.cmd >= emu::code::FwDataPacket0 && m.cmd <= emu::code::FwDataPacket8;
    return n;
}

QString bootloaderText(const QString &address)
{
    return QStringLiteral("Orvik mkII: connected [TCP IP: %1 - Bootloader]").arg(address);
}

QString waitingText(const QString &address)
{
    return QStringLiteral("Orvik mkII: waiting for the unit [TCP IP: %1]").arg(address);
}

// The status line while the window shows `shown` and waits for the unit at
// `address`.
QString waitingBeside(const QString &shown, const QString &address)
{
    return shown + QStringLiteral(", waiting for Orvik mkII [TCP IP: %1]").arg(address);
}

} // namespace

class TestFirmwareUpdateLan : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestLan m_lan;
    QString m_hex;
    QByteArray m_expected;
    QString m_firstGenHex;
    QByteArray m_firstGenExpected;
    DialogStandIn m_dialog;
    std::unique_ptr<BoxCloser> m_boxes;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<emu::FirstGenBootloader> m_firstGenBootloader; // served on USB

    template <typename T>
    T *w(const char *name) const { return widget<T>(m_window.get(), name); }
    QString statusText() const { return w<QLabel>("labelConnectText")->text(); }
    LanUnit &unit(int i) { return m_lan.units[i]; }
    QVector<emu::Message> received(int i) { return unit(i).unit->received(); }

    // Both units listed: "Hall" (the first unit, shown at start) and "Bar".
    void startListed()
    {
        writeIni(m_dir, QStringLiteral("[Network]\nsize=2\n1\\name=Hall\n1\\ip=%1\n2\\name=Bar\n2\\ip=%2\n")
                            .arg(unit(0).address, unit(1).address)
                            .toLatin1());
        m_window.reset(new MainWindow);
    }

    // The user chooses entry `index` of the unit list, as the popup does:
    // the selection changes (when it is another entry), then the choice.
    void chooseListed(int index)
    {
        auto *list = w<QComboBox>("comboBoxIpList");
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // The first unit chosen in the list, its application identified and its
    // connection requests answered.
    void connectFirstUnit()
    {
        chooseListed(0);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x6000")), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::GetMicSerialNumber), 1, LongWait);
    }

    void chooseAndUpdate()
    {
        m_dialog.file = m_hex;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        w<QPushButton>("pushButtonUpdateFirmware")->click();
    }

    // The first unit received the whole image, its checksum command and the
    // program command.
    void verifyStagedAndProgrammed()
    {
        emu::UnitEmulator *u = unit(0).unit.get();
        QCOMPARE(u->stagedPageCount(1), Pages);
        QCOMPARE(u->stagedImage(1), m_expected);
        QCOMPARE(u->programmedImage(), m_expected);
        QCOMPARE(countOf(u->received(), emu::code::FwDataPacket8), Pages);
        QCOMPARE(countOf(u->received(), emu::code::FwCheckSum), 1);
        const QVector<emu::Message> program = u->receivedWith(emu::code::FwProgramStmFlash);
        QCOMPARE(program.size(), 1);
        QCOMPARE(program.first().payload, QByteArray("\x01\x00\x00\x00", 4));
    }

    int attempts() const { return logLines().filter(QStringLiteral("ReconnectTick-> attempt ")).size(); }

    // The first unit's messages since it last restarted (all of them before).
    QVector<emu::Message> sinceRestart() { return received(0).mid(m_restartedAt); }
    int m_restartedAt = 0;
    int m_restarts = 0;
    QElapsedTimer m_sinceRestart; // since the first unit last restarted
    void followRestarts()
    {
        m_restartedAt = 0;
        m_restarts = 0;
        m_sinceRestart.invalidate();
        connect(unit(0).unit.get(), &emu::UnitEmulator::restarted, this, [this] {
            m_restartedAt = received(0).size();
            ++m_restarts;
            m_sinceRestart.start();
        });
    }

    // The user presses the LED test `n` times: that many frames wait in the
    // link ahead of the next command.
    void queueLedTests(int n)
    {
        for (int i = 0; i < n; ++i)
            w<QPushButton>("pushButtonLedTest")->click();
    }

    // The first unit answers `ms` late until it first restarts.
    void slowUntilRestart(int ms)
    {
        if (ms <= 0)
            return;
        emu::TcpServer *server = unit(0).server.get();
        server->setReplyDelay(ms);
        connect(unit(0).unit.get(), &emu::UnitEmulator::restarted, server, [server] { server->setReplyDelay(0); });
    }

    // The window shows the first unit, back in its application after its
    // `restarts`-th restart: connected, its records read after it, the
    // editing controls on.
    void verifyBackInTheApplication(int restarts)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_restarts, restarts, 2 * LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(sinceRestart(), emu::code::GetParameters) >= 1, 2 * LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QCOMPARE(unit(0).unit->kind(), emu::UnitKind::MkIIApplication);
        QVERIFY(!unit(0).unit->restartPending());
        QVERIFY(w<QGroupBox>("groupBoxDisplay_1")->isEnabled());
        QVERIFY(!discoveryDialog()->isVisible());
    }

    // The window still tries the first unit, which stays away until now;
    // back in its bootloader (and away for a second on the final reboot),
    // it is updated to the success box and shown in its new application.
    void updatedOnceBack()
    {
        const int made = attempts();
        QTRY_VERIFY_WITH_TIMEOUT(attempts() > made, LongWait);
        unit(0).server->setRestartDowntime(1000);
        QVERIFY(unit(0).server->listenAgain());
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 3 * LongWait);
        verifyStagedAndProgrammed();
        verifyBackInTheApplication(2);
    }

    // Update (to the success box, the image held) or Reboot went on to its
    // end with one restart command, none lost: the window shows the first
    // unit back in its application.
    void verifyRestartedToItsEnd(bool update)
    {
        if (update) {
            QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 3 * LongWait);
            verifyStagedAndProgrammed();
            QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::Reboot), 1, LongWait);
        }
        verifyBackInTheApplication(update ? 2 : 1);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(countOf(received(0), emu::code::StartBootloader), update ? 1 : 0);
        QCOMPARE(countOf(received(0), emu::code::Reboot), 1);
        QCOMPARE(m_boxes->boxes.size(), update ? 1 : 0);
        QVERIFY(logLines().filter(QStringLiteral("RestartCommandLost->")).isEmpty());
    }

    // The window with both units listed, beside a first-generation unit in
    // its application on USB (its stand-in id in `app`) that it has opened.
    void startListedBesideAFirstGenUnit(int &app)
    {
        app = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
        startListed();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(app), emu::code::GetMacAddress) >= 1, LongWait);
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
        m_lan.build(this);
        // Version 1.07: the unit's application is 1.05 until it is updated.
        const QByteArray file = mkIIApplicationFile(FileLength, 7);
        m_hex = writeHex(m_dir.path(), QStringLiteral("app"), file, FlashStart);
        QVERIFY(!m_hex.isEmpty());
        m_expected = mkIIExpectedImage(file, ImageLength);
        const QByteArray firstGen = firstGenApplicationFile();
        m_firstGenHex = writeHex(m_dir.path(), QStringLiteral("firstgen"), firstGen, FlashStart);
        QVERIFY(!m_firstGenHex.isEmpty());
        m_firstGenExpected = firstGenExpectedImage(firstGen);
        m_dialog.install();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_lan.tearDown();
    }

    // The first unit runs its application, the second its bootloader; a
    // unit that restarts is away for a second, then listens again.
    void init()
    {
        logLines().clear();
        m_lan.serveUnit(0, emu::UnitKind::MkIIApplication);
        m_lan.serveUnit(1, emu::UnitKind::MkIIBootloader);
        for (LanUnit &u : m_lan.units) {
            u.unit->setBootloaderAddress(UnitBootloader);
            u.server->setRestartDowntime(1000);
        }
        m_boxes.reset(new BoxCloser);
    }

    void cleanup()
    {
        m_window.reset();
        hidstub::reset();
        m_firstGenBootloader.reset();
        m_boxes.reset();
        QFile::remove(QDir::current().absoluteFilePath(QStringLiteral("ORVIK_FW_1_07.bin")));
    }

    // Update, and nothing more from the user: the window waits for the
    // unit in its bootloader, stages and programs the image, and after the
    // reboot shows the new application. The other listed unit, in its
    // bootloader, gets nothing of it.
    void updatesAListedUnitByItself()
    {
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        QVERIFY(w<QLineEdit>("lineEditAppValue")->text().contains(QLatin1String("1.05 build at: 08/05/2026")));
        m_boxes->note = [&] { return countOf(received(0), emu::code::Reboot); };

        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 3 * LongWait);
        const Box box = m_boxes->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Update finised"));
        QCOMPARE(box.text, SuccessText);
        QCOMPARE(box.extra, 0); // no reboot before the box is closed
        verifyStagedAndProgrammed();
        QVERIFY(logged(QStringLiteral("ReconnectTick-> attempt 1 to reach %1").arg(unit(0).address)));

        const int rebootAt = received(0).size();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::Reboot), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0).mid(rebootAt), emu::code::GetParameters), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            w<QLineEdit>("lineEditAppValue")->text().contains(QLatin1String("1.07 build at: 08/05/2026")), LongWait);
        QVERIFY(w<QGroupBox>("groupBoxDisplay_1")->isEnabled());

        QCOMPARE(updateCommandsIn(received(1)), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(dialogShows.count, 0);
        QVERIFY(!discoveryDialog()->isVisible());
    }

    // A unit that stays away: the window gives up, shows the failure and
    // remains usable; the update is over, so the unit back in its
    // bootloader and chosen again is not updated.
    void givesUpOnAListedUnitThatDoesNotComeBack()
    {
        unit(0).server->setRestartDowntime(-1);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();

        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 2, LongWait);
        QCOMPARE(m_boxes->boxes.size(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, GiveUpWait);
        const Box box = m_boxes->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Update finised"));
        QCOMPARE(box.text, FailedText);
        QVERIFY(logged(QStringLiteral("giveUpWait-> the unit at %1 has not come back within 30 s").arg(unit(0).address)));
        QVERIFY(logged(QStringLiteral("giveUpWait-> the bootloader of the unit at %1 has not answered, update failed")
                           .arg(unit(0).address)));
        QCOMPARE(statusText(), QStringLiteral("Orvik disconnected"));
        // No attempt after giving up, over more than two reconnect intervals.
        const int made = attempts();
        QVERIFY(!QTest::qWaitFor([&] { return attempts() > made; }, 2500));
        QCOMPARE(dialogShows.count, 0);

        QVERIFY(unit(0).server->listenAgain());
        chooseListed(0);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), bootloaderText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QVERIFY(waitForTicks([this] { return received(0); }));
        QCOMPARE(countOf(received(0), emu::code::FwDataPacket0), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
    }

    // While the window waits, the user chooses the other listed unit, in
    // its bootloader: it is connected to, the waiting ends and nothing of
    // the update reaches it, nor, later, the first unit.
    void choosingAnotherListedUnitWhileWaiting()
    {
        unit(0).server->setRestartDowntime(-1);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();

        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 1, LongWait);

        chooseListed(1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), bootloaderText(unit(1).address), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(1), emu::code::GetEthParameters), 1, LongWait);
        QVERIFY(logged(QStringLiteral("endWait-> no longer waiting for the unit at %1: a unit was chosen")
                           .arg(unit(0).address)));
        const int made = attempts();
        QVERIFY(waitForTicks([this] { return received(1); }, 3));
        QCOMPARE(updateCommandsIn(received(1)), 0);
        QCOMPARE(attempts(), made);
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QCOMPARE(m_boxes->boxes.size(), 0);

        // The update was for the first unit only while the window waited for
        // it: back in its bootloader and chosen again, it gets nothing.
        QVERIFY(unit(0).server->listenAgain());
        chooseListed(0);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), bootloaderText(unit(0).address), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::GetEthParameters), 2, LongWait);
        QVERIFY(waitForTicks([this] { return received(0); }, 3));
        QCOMPARE(countOf(received(0), emu::code::FwDataPacket0), 0);
        QCOMPARE(updateCommandsIn(received(1)), 0);
        QCOMPARE(m_boxes->boxes.size(), 0);
        QCOMPARE(dialogShows.count, 0);
        QVERIFY(logged(QStringLiteral("abandonWaitedUpdate-> the update of the unit at %1 is given up: a unit was "
                                      "chosen")
                           .arg(unit(0).address)));
    }

    // While the window waits for the first unit, an mkII bootloader is
    // plugged in on USB and updated. Its update is the only one: the
    // window no longer reconnects to the first unit, and a link to that
    // unit brought up meanwhile (TCP comes first in the routing, as when
    // the waiting reconnected) gets nothing of it; the success box follows
    // what the USB unit itself received.
    void usbUpdateWhileWaitingStaysOnUsb()
    {
        unit(0).server->setRestartDowntime(-1);
        startListed();
        connectFirstUnit();
        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 1, LongWait);

        const int usb = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
        emu::UnitEmulator *b = hidstub::emulator(usb);
        b->setBootloaderAddress(UnitBootloader);
        // Slow enough for the user to choose the first unit during the staging.
        hidstub::setReplyDelay(usb, 80);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(),
                                  waitingBeside(QStringLiteral("Orvik mkII: connected [USB - Bootloader]"),
                                                unit(0).address),
                                  LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(usb), emu::code::GetEthParameters), 1, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);

        w<QPushButton>("pushButtonUpdateFirmware")->click();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(usb), emu::code::FwDataPacket8) >= 1, LongWait);
        const int made = attempts();

        QVERIFY(unit(0).server->listenAgain());
        chooseListed(0);
        // The window shows the first unit and names the one it updates.
        const QString updating = bootloaderText(unit(0).address) + QStringLiteral(", updating Orvik mkII [USB]");
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), updating, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{QStringLiteral("Orvik mkII [USB]: ") + SuccessText},
                                  3 * LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), bootloaderText(unit(0).address), LongWait);

        QCOMPARE(b->stagedPageCount(1), Pages);
        QCOMPARE(b->stagedImage(1), m_expected);
        QCOMPARE(b->programmedImage(), m_expected);
        const QVector<emu::Message> usbMessages = hidstub::deliveredMessages(usb);
        QCOMPARE(countOf(usbMessages, emu::code::FwDataPacket8), Pages);
        QCOMPARE(countOf(usbMessages, emu::code::FwCheckSum), 1);
        QCOMPARE(countOf(usbMessages, emu::code::FwProgramStmFlash), 1);
        // The first unit: its restart command and nothing after it.
        QCOMPARE(updateCommandsIn(received(0)), 1);
        QCOMPARE(countOf(received(0), emu::code::StartBootloader), 1);
        QCOMPARE(unit(0).unit->stagedPageCount(1), 0);
        QCOMPARE(attempts(), made);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QVERIFY(logged(QStringLiteral("endWait-> no longer waiting for the unit at %1: another update was started")
                           .arg(unit(0).address)));
    }

    // While the window waits for the first unit, a first-generation unit is
    // plugged in on USB and updated: the waiting ends and the first unit's
    // update is given up, so that the first unit, back meanwhile, gets
    // nothing more; the first-generation update goes its way to the end.
    void firstGenUpdateWhileWaitingEndsIt()
    {
        unit(0).server->setRestartDowntime(-1);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);

        const int app = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(),
                                  waitingBeside(QStringLiteral("Orvik: connected [USB - Application]"), unit(0).address),
                                  LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        // Still waiting.
        const int before = attempts();
        QTRY_VERIFY_WITH_TIMEOUT(attempts() > before, LongWait);

        m_dialog.file = m_firstGenHex;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        w<QPushButton>("pushButtonUpdateFirmware")->click();
        QVERIFY(logged(QStringLiteral("endWait-> no longer waiting for the unit at %1: another update was started")
                           .arg(unit(0).address)));
        QVERIFY(logged(QStringLiteral("abandonWaitedUpdate-> the update of the unit at %1 is given up: another "
                                      "update was started")
                           .arg(unit(0).address)));
        const int made = attempts();
        QVERIFY(!w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QVERIFY(unit(0).server->listenAgain());
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(app), emu::code::StartBootloader), 1, LongWait);

        hidstub::unplug(app);
        m_firstGenBootloader.reset(new emu::FirstGenBootloader);
        const emu::FirstGenBootloader &model = *m_firstGenBootloader;
        plugFirstGenBootloader(m_firstGenBootloader.get());
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik: connected [USB - Bootloader]"), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 120000);
        QCOMPARE(model.flash().left(FirstGenAppSize), m_firstGenExpected);
        QVERIFY(model.applicationStartRequested());
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);

        QVERIFY(!QTest::qWaitFor([&] { return attempts() > made; }, 2500));
        QCOMPARE(attempts(), made);
        // The first unit: its restart command and nothing after it.
        QCOMPARE(updateCommandsIn(received(0)), 1);
        QCOMPARE(countOf(received(0), emu::code::StartBootloader), 1);
        QCOMPARE(unit(0).unit->stagedPageCount(1), 0);
        QCOMPARE(updateCommandsIn(received(1)), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        // The attempt under way when the waiting ended neither connected
        // nor reported its failure.
        QCOMPARE(statusText(), QStringLiteral("Orvik: connected [USB - Bootloader]"));
        QCOMPARE(dialogShows.count, 0);
    }

    // A unit plugged in on USB while the window waits: the user works with
    // it (a click, an edit that reaches it), which is no choice. The status
    // line names the unit waited for beside the USB unit, the window keeps
    // trying the first unit, and once that is back in its bootloader it is
    // updated to the success box; the USB unit gets nothing of the update.
    void usingAUnitPluggedInWhileWaitingEndsNothing()
    {
        unit(0).server->setRestartDowntime(-1);
        startListed();
        connectFirstUnit();
        followRestarts();
        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);

        const int usb = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        const QString usbText = QStringLiteral("Orvik mkII: connected [USB - Application]");
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingBeside(usbText, unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        const int before = attempts();
        QTRY_VERIFY_WITH_TIMEOUT(attempts() > before, LongWait);

        QTest::mouseClick(w<QPushButton>("pushButtonConfiguration"), Qt::LeftButton);
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        delay->setValue(45);
        QTest::mouseRelease(delay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(usb), emu::code::SetParameters), 1, LongWait);
        QCOMPARE(statusText(), waitingBeside(usbText, unit(0).address));
        updatedOnceBack();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(updateCommandsIn(hidstub::deliveredMessages(usb)), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
    }

    // A first-generation unit on USB beside the listed mkII unit shown over
    // TCP, and an mkII image: while the window waits for the mkII unit to
    // come back in its bootloader, the status line names it beside the USB
    // unit, and a click on a menu button or on the status line, a key or
    // Update pressed again is no choice. Once back the mkII unit is updated
    // to the success box, with no warning; the USB unit is given no
    // command to start its bootloader.
    void workingWhileWaitingBesideAFirstGenUnit_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("click on a menu button") << 0;
        QTest::newRow("click on the status line") << 1;
        QTest::newRow("key press") << 2;
        QTest::newRow("Update pressed again") << 3;
    }
    void workingWhileWaitingBesideAFirstGenUnit()
    {
        QFETCH(int, action);
        unit(0).server->setRestartDowntime(-1);
        int app = -1;
        startListedBesideAFirstGenUnit(app);
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        followRestarts();
        chooseAndUpdate();
        const QString usbText = QStringLiteral("Orvik: connected [USB - Application]");
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingBeside(usbText, unit(0).address), LongWait);
        const int before = attempts();
        QTRY_VERIFY_WITH_TIMEOUT(attempts() > before, LongWait);

        switch (action) {
        case 0: QTest::mouseClick(w<QPushButton>("pushButtonConfiguration"), Qt::LeftButton); break;
        case 1: QTest::mouseClick(w<QLabel>("labelConnectText"), Qt::LeftButton); break;
        case 2: QTest::keyClick(m_window.get(), Qt::Key_A); break;
        default: w<QPushButton>("pushButtonUpdateFirmware")->click(); break;
        }
        QCOMPARE(statusText(), waitingBeside(usbText, unit(0).address));
        updatedOnceBack();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(countOf(hidstub::deliveredMessages(app), emu::code::StartBootloader), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(dialogShows.count, 0);
        if (action == 3)
            QVERIFY(logged(
                QStringLiteral("on_pushButtonUpdateFirmware_clicked-> a restart command is on its way to the unit, ignored")));
    }

    // The first unit answers 1 s late, and its restart command waits behind
    // an LED test when a unit is chosen in the list 200 ms after the press.
    // The same unit chosen keeps its link: the command reaches it, and the
    // update or the reboot goes on to its end. The other unit chosen drops
    // the command with the link: that is told (the update's failure box,
    // naming the unit; for a reboot the log line), and nothing waits for a
    // restart that never comes.
    void unitChosenWhileItsRestartCommandIsQueued_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("chosen");
        QTest::newRow("update, the same unit chosen") << true << 0;
        QTest::newRow("reboot, the same unit chosen") << false << 0;
        QTest::newRow("update, the other unit chosen") << true << 1;
        QTest::newRow("reboot, the other unit chosen") << false << 1;
    }
    void unitChosenWhileItsRestartCommandIsQueued()
    {
        QFETCH(bool, update);
        QFETCH(int, chosen);
        const uint8_t restartCmd = update ? emu::code::StartBootloader : emu::code::Reboot;
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        followRestarts();
        slowUntilRestart(1000);
        queueLedTests(1);
        if (update)
            chooseAndUpdate();
        else
            w<QPushButton>("pushButtonReboot")->click();
        // The user's pause before the choice.
        QTest::qWait(200);
        QCOMPARE(countOf(received(0), restartCmd), 0);
        chooseListed(chosen);

        if (chosen == 0) {
            verifyRestartedToItsEnd(update);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(statusText(), bootloaderText(unit(1).address), LongWait);
            if (update) {
                QTRY_COMPARE_WITH_TIMEOUT(
                    m_boxes->texts(),
                    QStringList{QStringLiteral("Orvik mkII [TCP IP: %1]: ").arg(unit(0).address) + FailedText},
                    LongWait);
                QVERIFY(logged(QStringLiteral("RestartCommandLost-> the unit has not received the command to start "
                                              "its bootloader, update failed")));
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(
                    logged(QStringLiteral("RestartCommandLost-> the unit has not received its reboot command")),
                    LongWait);
            }
            const int made = attempts();
            QVERIFY(waitForTicks([this] { return received(1); }, 3));
            QCOMPARE(attempts(), made);
            QCOMPARE(countOf(received(0), restartCmd), 0);
            QCOMPARE(updateCommandsIn(received(0)), 0);
            QCOMPARE(updateCommandsIn(received(1)), 0);
            QCOMPARE(m_boxes->boxes.size(), update ? 1 : 0);
            QCOMPARE(statusText(), bootloaderText(unit(1).address));
        }
        QCOMPARE(dialogShows.count, 0);
    }

    // A unit that comes back as its application after 0x07 (it did not
    // start its bootloader): the update failed, the box says so before
    // the waiting would have given up, and the window shows the unit and
    // can be used.
    void listedUnitBackAsItsApplication()
    {
        emu::UnitEmulator *a = unit(0).unit.get();
        unit(0).server->setResponder([a](uint8_t cmd, const QByteArray &payload) {
            // Restarts, but in its application.
            return a->handleMessage(cmd == emu::code::StartBootloader ? emu::code::Reboot : cmd, payload);
        });
        QSignalSpy toUnit(unit(0).server.get(), &emu::TcpServer::messageReceived);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);

        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, LongWait);
        const Box box = m_boxes->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Update finised"));
        QCOMPARE(box.text, FailedText);
        QVERIFY(logged(QStringLiteral("ConnectionChange-> the unit at %1 answers as its application after the "
                                      "restart command, update failed")
                           .arg(unit(0).address)));
        QVERIFY(logLines().filter(QStringLiteral("giveUpWait->")).isEmpty());
        int restarts = 0;
        for (const QList<QVariant> &m : qAsConst(toUnit))
            restarts += m.at(0).value<emu::Message>().cmd == emu::code::StartBootloader;
        QCOMPARE(restarts, 1);

        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(w<QGroupBox>("groupBoxDisplay_1")->isEnabled());
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QVERIFY(waitForTicks([this] { return received(0); }, 3));
        QCOMPARE(countOf(received(0), emu::code::FwDataPacket0), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(dialogShows.count, 0);

        // Usable: an edit reaches the unit.
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        delay->setValue(45);
        QTest::mouseRelease(delay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::SetParameters), 1, LongWait);
    }

    // The status line tells what is: the waiting text in the chosen
    // language while the window waits, and no waiting once the user has
    // chosen another unit, also one that does not answer.
    void statusLineFollowsTheWaiting()
    {
        unit(0).server->setRestartDowntime(-1);
        startListed();
        connectFirstUnit();
        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);

        auto *language = w<QComboBox>("comboBoxLanguage");
        language->setCurrentIndex(1);
        QTRY_COMPARE(statusText(), QStringLiteral("Orvik mkII: wacht op het apparaat [TCP IP: %1]").arg(unit(0).address));
        language->setCurrentIndex(0);
        QTRY_COMPARE(statusText(), waitingText(unit(0).address));

        unit(1).server->close();
        chooseListed(1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik disconnected"), LongWait);
        const int made = attempts();
        QVERIFY(!QTest::qWaitFor([&] { return statusText() != QStringLiteral("Orvik disconnected"); }, 2500));
        QCOMPARE(attempts(), made);
        QLocale::setDefault(QLocale::c());
    }

    // A reboot of a listed unit is waited for as an update's restart is:
    // the window connects to the same address again by itself once the
    // unit is back, without the discovery dialog and without trying any
    // other unit.
    void rebootOfAListedUnitIsWaitedFor()
    {
        unit(0).server->setRestartDowntime(2000);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        const int before = received(0).size();

        w<QPushButton>("pushButtonReboot")->click();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::Reboot), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), waitingText(unit(0).address), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0).mid(before), emu::code::GetParameters), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(w<QGroupBox>("groupBoxDisplay_1")->isEnabled());
        QVERIFY(logged(QStringLiteral("endWait-> no longer waiting for the unit at %1: it answers again")
                           .arg(unit(0).address)));
        QVERIFY(attempts() >= 1);
        QVERIFY(received(1).isEmpty());
        QVERIFY(logLines().filter(QStringLiteral("connectToServer host:")).filter(unit(1).address).isEmpty());
        QCOMPARE(dialogShows.count, 0);
        QCOMPARE(m_boxes->boxes.size(), 0);
    }

    // A unit that runs on as it is for a while after the restart command
    // (0x07, the update's final reboot, the reboot) and then restarts is
    // followed as one that goes at once: the update ends with the success
    // box and the unit holding the image, the reboot with the unit back and
    // shown; no failure box, no dialog.
    //
    // With frames queued ahead of the command and every reply 1 s late
    // (until the unit restarts), the command reaches the unit seconds after
    // the press; a unit that then runs on for 7 s is still followed, and
    // the window is on it again within 10 s of its return.
    void unitThatTakesItsTimeToRestart_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<int>("runOnMs");
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<int>("framesAhead"); // LED tests pressed just before
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<int>("backWithinMs"); // after its return; 0: not bounded
        QTest::newRow("update, goes at once") << true << 0 << 1000 << 0 << 0 << 0;
        QTest::newRow("update, runs on 1.1 s") << true << 1100 << 1000 << 0 << 0 << 0;
        QTest::newRow("update, runs on 2.5 s") << true << 2500 << 1000 << 0 << 0 << 0;
        QTest::newRow("reboot, goes at once") << false << 0 << 1000 << 0 << 0 << 0;
        QTest::newRow("reboot, runs on 1.1 s") << false << 1100 << 1000 << 0 << 0 << 0;
        QTest::newRow("reboot, runs on 2.5 s") << false << 2500 << 1000 << 0 << 0 << 0;
        // Gone after the window's own drop and back before its next
        // attempt: the window never sees it go.
        QTest::newRow("reboot, runs on 0.6 s, away 0.15 s") << false << 600 << 150 << 0 << 0 << 0;
        QTest::newRow("update, 6 frames ahead at 1 s a reply, runs on 7 s") << true << 7000 << 1000 << 6 << 1000
                                                                            << 10000;
        QTest::newRow("reboot, 6 frames ahead at 1 s a reply, runs on 7 s") << false << 7000 << 1000 << 6 << 1000
                                                                            << 10000;
    }
    void unitThatTakesItsTimeToRestart()
    {
        QFETCH(bool, update);
        QFETCH(int, runOnMs);
        QFETCH(int, awayMs);
        QFETCH(int, framesAhead);
        QFETCH(int, replyDelayMs);
        QFETCH(int, backWithinMs);
        unit(0).unit->setRestartAfter(runOnMs);
        unit(0).server->setRestartDowntime(awayMs);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        followRestarts();
        slowUntilRestart(replyDelayMs);
        queueLedTests(framesAhead);

        if (update) {
            chooseAndUpdate();
            QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 3 * LongWait);
            verifyStagedAndProgrammed();
            if (QTest::currentTestFailed())
                return;
        } else {
            w<QPushButton>("pushButtonReboot")->click();
            QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::Reboot), 1, LongWait);
        }
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::Reboot), 1, LongWait);
        verifyBackInTheApplication(update ? 2 : 1);
        if (QTest::currentTestFailed())
            return;
        if (backWithinMs > 0)
            QVERIFY2(m_sinceRestart.elapsed() < awayMs + backWithinMs, qPrintable(QString::number(m_sinceRestart.elapsed())));
        if (update)
            QTRY_VERIFY_WITH_TIMEOUT(
                w<QLineEdit>("lineEditAppValue")->text().contains(QLatin1String("1.07 build at: 08/05/2026")), LongWait);
        QCOMPARE(countOf(received(0), emu::code::StartBootloader), update ? 1 : 0);
        QCOMPARE(countOf(received(0), emu::code::Reboot), 1);
        QCOMPARE(m_boxes->boxes.size(), update ? 1 : 0);
        QCOMPARE(dialogShows.count, 0);
        QVERIFY(logLines().filter(QStringLiteral("update failed")).isEmpty());
        QCOMPARE(updateCommandsIn(received(1)), 0);
    }

    // Update or Reboot pressed again while the first restart command is on
    // its way (the unit runs on for 800 ms): the second press is not taken,
    // the unit gets one restart command, and the first goes on to its end.
    void secondPressWhileTheUnitRestarts_data()
    {
        secondPressRows();
    }
    void secondPressWhileTheUnitRestarts()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, gapMs);
        const bool update = first == "pushButtonUpdateFirmware";
        unit(0).unit->setRestartAfter(800);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        followRestarts();
        m_boxes->note = [&] { return countOf(received(0), emu::code::Reboot); };

        m_dialog.file = m_hex;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        w<QPushButton>(first.constData())->click();
        // The user presses again, as the status line still says connected.
        QTest::qWait(gapMs);
        QCOMPARE(statusText(), connectedText(unit(0).address));
        w<QPushButton>(second.constData())->click();

        verifyRestartedToItsEnd(update);
        if (QTest::currentTestFailed())
            return;
        if (update)
            QCOMPARE(m_boxes->boxes.first().extra, 0);
        QCOMPARE(dialogShows.count, 0);
        QVERIFY(logged(QStringLiteral("%1-> a restart command is on its way to the unit, ignored")
                           .arg(QLatin1String(second == "pushButtonReboot" ? "on_pushButtonReboot_clicked"
                                                                          : "on_pushButtonUpdateFirmware_clicked"))));
    }

    // A unit that never starts its bootloader (it ignores 0x07 and keeps
    // answering as its application): the update fails with its box within
    // 15 s of the command's write, also when frames ahead of it and 1 s
    // replies keep it in the link for seconds, and the window shows the
    // unit.
    void unitThatNeverStartsItsBootloader_data()
    {
        QTest::addColumn<int>("framesAhead");
        QTest::addColumn<int>("replyDelayMs");
        QTest::newRow("written at once") << 0 << 0;
        QTest::newRow("4 frames ahead at 1 s a reply") << 4 << 1000;
    }
    void unitThatNeverStartsItsBootloader()
    {
        QFETCH(int, framesAhead);
        QFETCH(int, replyDelayMs);
        unit(0).unit->setAutoRestart(false);
        startListed();
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        unit(0).server->setReplyDelay(replyDelayMs);
        QElapsedTimer sinceCommand;
        QObject scope;
        connect(unit(0).server.get(), &emu::TcpServer::messageReceived, &scope, [&sinceCommand](const emu::Message &m) {
            if (m.cmd == emu::code::StartBootloader)
                sinceCommand.start();
        });
        queueLedTests(framesAhead);
        chooseAndUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(sinceCommand.isValid(), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 15000);
        QVERIFY2(sinceCommand.elapsed() < 15000, qPrintable(QString::number(sinceCommand.elapsed())));
        unit(0).server->setReplyDelay(0);
        QCOMPARE(m_boxes->boxes.first().text, FailedText);
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Critical);
        QVERIFY(logged(QStringLiteral("ConnectionChange-> the unit at %1 keeps answering as its application after the "
                                      "restart command, update failed")
                           .arg(unit(0).address)));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QCOMPARE(countOf(received(0), emu::code::StartBootloader), 1);
        QCOMPARE(countOf(received(0), emu::code::FwDataPacket0), 0);
        QVERIFY(waitForTicks([this] { return received(0); }, 3));
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(dialogShows.count, 0);
    }

    // A first-generation unit on USB and an mkII unit shown over TCP: an
    // mkII image updates the mkII unit, and the USB unit gets no command
    // to start its bootloader.
    void mkIIImageBesideAFirstGenUnitOnUsb()
    {
        int app = -1;
        startListedBesideAFirstGenUnit(app);
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        followRestarts();
        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 3 * LongWait);
        verifyStagedAndProgrammed();
        verifyBackInTheApplication(2);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(countOf(hidstub::deliveredMessages(app), emu::code::StartBootloader), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(dialogShows.count, 0);
    }

    // The same two units and a first-generation image: the USB unit is
    // updated to its end as with no TCP unit; the status line and the box
    // name it, as the window shows the TCP unit, which gets nothing of it.
    void firstGenImageBesideAnMkIIUnitOverTcp()
    {
        int app = -1;
        startListedBesideAFirstGenUnit(app);
        ShowCounter dialogShows(discoveryDialog());
        connectFirstUnit();
        const int before = received(0).size();
        m_dialog.file = m_firstGenHex;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        w<QPushButton>("pushButtonUpdateFirmware")->click();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(app), emu::code::StartBootloader), 1, LongWait);
        const QString updating = connectedText(unit(0).address) + QStringLiteral(", updating Orvik [USB]");
        QCOMPARE(statusText(), updating);

        hidstub::unplug(app);
        m_firstGenBootloader.reset(new emu::FirstGenBootloader);
        const emu::FirstGenBootloader &model = *m_firstGenBootloader;
        plugFirstGenBootloader(m_firstGenBootloader.get());
        QTRY_VERIFY_WITH_TIMEOUT(w<QProgressBar>("progressBarFirmwareUpdate")->value() > 0, LongWait);
        QCOMPARE(statusText(), updating);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{QStringLiteral("Orvik [USB]: ") + SuccessText}, 120000);
        QCOMPARE(model.flash().left(FirstGenAppSize), m_firstGenExpected);
        QVERIFY(model.applicationStartRequested());
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QCOMPARE(updateCommandsIn(received(0).mid(before)), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(dialogShows.count, 0);
    }

    // Without a list the search finds the unit again after 0x07; with both
    // units answering the user chooses it in the dialog, and the update
    // goes on as it always has, without the window's own waiting.
    void updatesAUnitFoundByTheSearchAsBefore()
    {
        unit(0).server->setRestartDowntime(0);
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        chooseInDialog(unit(0).address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(unit(0).address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x6000")), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::GetMicSerialNumber), 1, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!discoveryDialog()->isVisible(), LongWait);

        chooseAndUpdate();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(0), emu::code::StartBootloader), 1, LongWait);
        chooseInDialog(unit(0).address);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 3 * LongWait);
        verifyStagedAndProgrammed();
        QCOMPARE(updateCommandsIn(received(1)), 0);
        QVERIFY(logLines().filter(QStringLiteral("waitForRestartedUnit->")).isEmpty());
        QCOMPARE(attempts(), 0);
    }
};

WINDOWTEST_MAIN(TestFirmwareUpdateLan)
#include "tst_firmwareupdate_lan.moc"
