// The mkII firmware update through the whole window, against the emulated
// unit over TCP and behind the USB stand-in, from HEX files made by objcopy.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "tests/controller/firmwaretest.h"
#include "tests/controller/windowtest.h"
#include "tests/firmware/hextestutil.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace windowtest;
using namespace fwtest;

namespace {

constexpr uint32_t UnitBootloader = 0x00010000; // as the unit reports it
constexpr int ImageLength = int(UnitBootloader); // the staged image: S up to the bootloader
constexpr int FileLength = 0xC000;

const QByteArray OneUnitIni = "[Network]\nsize=1\n1\\name=Bench\n1\\ip=127.0.0.2\n";

QByteArray applicationFile(int length = FileLength)
{
    return mkIIApplicationFile(length);
}

QByteArray expectedImage(const QByteArray &file, int imageLength = ImageLength)
{
    return mkIIExpectedImage(file, imageLength);
}

// A unit with a small application area, for the tests that run many
// updates: six pages staged from a file of four.
constexpr uint32_t SmallBootloader = 0x6000;
constexpr int SmallImageLength = int(SmallBootloader);
constexpr int SmallFileLength = 0x4000;

// The staging packets (0xBE..0xC6), checksum and program commands among
// `messages`.
int updatePacketsIn(const QVector<emu::Message> &messages)
{
    int n = countOf(messages, emu::code::FwCheckSum) + countOf(messages, emu::code::FwProgramStmFlash);
    for (const emu::Message &m : messages)
        n += m.cmd >= emu::code::FwDataPacket0 && m.cmd <= emu::code::FwDataPacket8;
    return n;
}

} // namespace

class TestFirmwareUpdateMkII : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_hex;
    QByteArray m_expected;
    QString m_smallHex;
    QByteArray m_smallExpected;
    DialogStandIn m_dialog;
    std::unique_ptr<BoxCloser> m_boxes;
    std::unique_ptr<MainWindow> m_window;
    int m_id = -1;
    // The unit over TCP, when a test has one.
    std::unique_ptr<emu::UnitEmulator> m_tcpUnit;
    std::unique_ptr<emu::TcpServer> m_server;

    template <typename T>
    T *w(const char *name) const { return widget<T>(m_window.get(), name); }

    void chooseAndUpdate(const QString &file)
    {
        m_dialog.file = file;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        QCOMPARE(w<QLineEdit>("lineEditHexFileName")->text(), file);
        w<QPushButton>("pushButtonUpdateFirmware")->click();
    }

    // A window with an mkII bootloader behind the USB stand-in.
    void startUsbBootloader(uint32_t bootloader = UnitBootloader)
    {
        m_id = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
        hidstub::emulator(m_id)->setBootloaderAddress(bootloader);
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        QTRY_VERIFY_WITH_TIMEOUT(
            logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x") + QString::number(bootloader, 16)), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(m_id), emu::code::GetEthParameters) == 1, LongWait);
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
    }

    QVector<emu::Message> usbDelivered() const { return hidstub::deliveredMessages(m_id); }

    // A window with an mkII application behind the USB stand-in (its
    // bootloader at SmallBootloader), set up by `prepare` before the window
    // opens it; its records and connection requests answered.
    void startUsbApplication(const std::function<void(emu::UnitEmulator *)> &prepare = {})
    {
        m_id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        emu::UnitEmulator *app = hidstub::emulator(m_id);
        app->setBootloaderAddress(SmallBootloader);
        if (prepare)
            prepare(app);
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x6000")), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::GetMicSerialNumber), 1, LongWait);
    }

    // An update that is over, with its one box: an mkII bootloader plugged
    // in now gets its connection requests answered and no page after them.
    void verifyLaterBootloaderGetsNothing()
    {
        auto *status = w<QLabel>("labelConnectText");
        const int boot = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
        hidstub::emulator(boot)->setBootloaderAddress(SmallBootloader);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Orvik mkII: connected [USB - Bootloader]"),
                                  LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(boot), emu::code::GetEthParameters), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(hidstub::pendingInput(boot), 0, LongWait);
        QVERIFY(!QTest::qWaitFor([boot] { return updatePacketsIn(hidstub::deliveredMessages(boot)) > 0; }, 1500));
        QVERIFY(!logged(QStringLiteral("SpiUpdate-> staging over USB")));
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QCOMPARE(m_boxes->boxes.size(), 1);
    }

    // The USB application, restarting after `runOnMs`, leaves the bus and
    // comes back 300 ms later as what it restarted in: a bootloader device
    // of its own (which restarts the same way), or the application again.
    // The bootloader's stand-in id, once there.
    std::shared_ptr<int> followUsbRestarts(int runOnMs)
    {
        emu::UnitEmulator *app = hidstub::emulator(m_id);
        app->setRestartAfter(runOnMs);
        auto bootId = std::make_shared<int>(-1);
        const int id = m_id;
        connect(app, &emu::UnitEmulator::restarted, app, [app, id, bootId, runOnMs](emu::UnitKind kind) {
            hidstub::unplug(id);
            QTimer::singleShot(300, app, [app, id, kind, bootId, runOnMs] {
                if (kind != emu::UnitKind::MkIIBootloader) {
                    hidstub::replug(id);
                    return;
                }
                *bootId = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
                emu::UnitEmulator *b = hidstub::emulator(*bootId);
                b->setBootloaderAddress(SmallBootloader);
                b->setRestartAfter(runOnMs);
                const int bootDevice = *bootId;
                QObject::connect(b, &emu::UnitEmulator::restarted, app, [app, id, bootDevice] {
                    hidstub::unplug(bootDevice);
                    QTimer::singleShot(300, app, [app, id] {
                        app->setKind(emu::UnitKind::MkIIApplication);
                        hidstub::replug(id);
                    });
                });
            });
        });
        return bootId;
    }

    // A unit of `kind` served over TCP at the one address of the window's
    // list, and the window, not yet connected.
    void serveListedUnit(emu::UnitKind kind, uint32_t bootloader)
    {
        m_tcpUnit.reset(new emu::UnitEmulator(kind));
        m_tcpUnit->setBootloaderAddress(bootloader);
        m_server.reset(new emu::TcpServer(m_tcpUnit.get()));
        QVERIFY2(m_server->listen(QHostAddress(QStringLiteral("127.0.0.2")), cTcpClient::DefaultPort),
                 qPrintable(m_server->errorString()));
        writeIni(m_dir, OneUnitIni);
        m_window.reset(new MainWindow);
    }

    // A window connected over TCP to an mkII bootloader, identified as such.
    void startTcpBootloader(uint32_t bootloader)
    {
        serveListedUnit(emu::UnitKind::MkIIBootloader, bootloader);
        if (QTest::currentTestFailed())
            return;
        chooseTcpUnit(1);
    }

    // The user chooses the unit of the list; its bootloader is identified
    // and has answered the connection requests for the n-th time.
    void chooseTcpUnit(int n)
    {
        emit w<QComboBox>("comboBoxIpList")->activated(0);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(m_tcpUnit->received(), emu::code::GetEthParameters), n, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
    }

    // The unit behind whichever link the test uses, and what it received.
    emu::UnitEmulator *unit() const { return m_tcpUnit ? m_tcpUnit.get() : hidstub::emulator(m_id); }
    QVector<emu::Message> received() const { return m_tcpUnit ? m_tcpUnit->received() : usbDelivered(); }

    void setResponder(hidstub::Responder responder)
    {
        if (m_server)
            m_server->setResponder(std::move(responder));
        else
            hidstub::setResponder(m_id, std::move(responder));
    }

    enum Mode { Before, After, Instead };
    // Once, the unit's reply to `trigger` (a packet: of page 3) gets `stray`
    // before it, after it or in its place.
    void tamper(uint8_t trigger, Mode mode, const emu::Message &stray)
    {
        struct State
        {
            int page = -1;
            bool done = false;
        };
        auto state = std::make_shared<State>();
        emu::UnitEmulator *unit = this->unit();
        setResponder([=](uint8_t cmd, const QByteArray &payload) {
            QVector<emu::Message> replies = unit->handleMessage(cmd, payload);
            if (cmd == emu::code::FwDataPacket0 && payload.size() >= emu::spipage::HeaderSize)
                state->page = int(fwtest::u32(payload, emu::spipage::PageIndex));
            const bool packet = cmd >= emu::code::FwDataPacket0 && cmd <= emu::code::FwDataPacket8;
            if (state->done || cmd != trigger || (packet && state->page != 3))
                return replies;
            state->done = true;
            if (mode == Before)
                replies.prepend(stray);
            else if (mode == After)
                replies.append(stray);
            else
                replies = {stray};
            return replies;
        });
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
        const QByteArray file = applicationFile();
        m_hex = writeHex(m_dir.path(), QStringLiteral("app"), file, FlashStart);
        QVERIFY(!m_hex.isEmpty());
        m_expected = expectedImage(file);
        const QByteArray small = applicationFile(SmallFileLength);
        m_smallHex = writeHex(m_dir.path(), QStringLiteral("small"), small, FlashStart);
        QVERIFY(!m_smallHex.isEmpty());
        m_smallExpected = expectedImage(small, SmallImageLength);
        m_dialog.install();
    }

    void init()
    {
        logLines().clear();
        m_boxes.reset(new BoxCloser);
    }

    void cleanup()
    {
        m_window.reset();
        m_server.reset();
        m_tcpUnit.reset();
        hidstub::reset();
        m_boxes.reset();
        m_id = -1;
        QFile::remove(QDir::current().absoluteFilePath(QStringLiteral("ORVIK_FW_1_05.bin")));
    }

    // From the application over TCP: 0x07 and the link closed, the unit
    // found again in its bootloader, every page staged, checksum, program,
    // the success box and only then the reboot.
    void updatesOverTcpFromTheApplication()
    {
        serveListedUnit(emu::UnitKind::MkIIApplication, UnitBootloader);
        if (QTest::currentTestFailed())
            return;
        emu::UnitEmulator &unit = *m_tcpUnit;
        emu::TcpServer &server = *m_server;
        auto *list = w<QComboBox>("comboBoxIpList");
        emit list->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x10000")), LongWait);

        // At the box: the reboot count, and 10 when the staged image's
        // version is shown.
        m_boxes->note = [&] {
            const bool shown =
                w<QLineEdit>("lineEditFlashValue")->text().contains(QLatin1String("1.05 build at: 08/05/2026"));
            return countOf(unit.received(), emu::code::Reboot) + (shown ? 10 : 0);
        };
        server.setRestartDowntime(-1);
        ShowCounter dialogShows(discoveryDialog());
        chooseAndUpdate(m_hex);
        QCOMPARE(m_dialog.parent, static_cast<QWidget *>(m_window.get()));
        QCOMPARE(m_dialog.arguments,
                 (QStringList{"Open Hex File", "*.hex", "Hex file (*.hex);;All Files (*)"}));
        // The prepared image is kept in the working directory.
        QFile prepared(QDir::current().absoluteFilePath(QStringLiteral("ORVIK_FW_1_05.bin")));
        QVERIFY(prepared.open(QIODevice::ReadOnly));
        QCOMPARE(prepared.readAll(), m_expected);

        // The unit restarts in its bootloader and stays away until the test
        // lets it listen again: the window waits for it, trying once a
        // second, with no dialog.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received(), emu::code::StartBootloader), 1, LongWait);
        QCOMPARE(unit.kind(), emu::UnitKind::MkIIBootloader);
        QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("labelConnectText")->text(),
                                  QStringLiteral("Orvik mkII: waiting for the unit [TCP IP: 127.0.0.2]"), LongWait);
        QVERIFY(!w<QLabel>("labelConnectState")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ReconnectTick-> attempt 2 to reach 127.0.0.2")), LongWait);
        QVERIFY(!logLines().filter(QStringLiteral("TcpLinkError-> waiting for the unit at 127.0.0.2: ")).isEmpty());
        QCOMPARE(countOf(unit.received(), emu::code::FwDataPacket0), 0);

        // Back at its address: its bootloader is identified and the update
        // starts after the connection requests, nothing chosen by the user.
        const int restartedAt = unit.received().size();
        server.setRestartDowntime(1000);
        QVERIFY(server.listenAgain());
        QTRY_VERIFY_WITH_TIMEOUT(countOf(unit.received(), emu::code::FwDataPacket0) > 0, LongWait);
        const QString resumed = requestSequence(unit.received().mid(restartedAt));
        QVERIFY2(resumed.startsWith(QLatin1String("32 f2 f1 b5 b6 b4 fd 46 be")), qPrintable(resumed.left(60)));
        QVERIFY(!w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QVERIFY(!w<QGroupBox>("groupBoxNetwork")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w<QProgressBar>("progressBarFirmwareUpdate")->value() > 0, LongWait);

        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 30000);
        const Box box = m_boxes->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Update finised"));
        QCOMPARE(box.text, SuccessText);
        QCOMPARE(box.extra, 10); // no reboot before the box is closed

        QCOMPARE(unit.stagedPageCount(1), ImageLength / 0x1000);
        QCOMPARE(unit.stagedImage(1), m_expected);
        QCOMPARE(unit.programmedImage(), m_expected);
        const QVector<emu::Message> program = unit.receivedWith(emu::code::FwProgramStmFlash);
        QCOMPARE(program.size(), 1);
        QCOMPARE(program.first().payload, QByteArray("\x01\x00\x00\x00", 4));
        QCOMPARE(countOf(unit.received(), emu::code::FwCheckSum), 1);
        QCOMPARE(countOf(unit.received(), emu::code::FwDataPacket8), ImageLength / 0x1000);

        // After the reboot the window connects to the new application by
        // itself.
        const int rebootAt = unit.received().size();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received(), emu::code::Reboot), 1, LongWait);
        QCOMPARE(unit.kind(), emu::UnitKind::MkIIApplication);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received().mid(rebootAt), emu::code::GetParameters), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("labelConnectText")->text(),
                                  QStringLiteral("Orvik mkII: connected [TCP IP: 127.0.0.2 - Application]"), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QCOMPARE(w<QProgressBar>("progressBarFirmwareUpdate")->value(), 0);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(dialogShows.count, 0);
    }

    // A listed unit answering 700 ms late, asked for live values and its
    // clock meanwhile: it receives 0x07, the update goes on in its
    // bootloader (the first page behind the connection requests) and
    // completes, and it receives the final reboot; nobody chooses anything.
    void updatesOverASlowLink()
    {
        serveListedUnit(emu::UnitKind::MkIIApplication, SmallBootloader);
        if (QTest::currentTestFailed())
            return;
        emu::UnitEmulator &unit = *m_tcpUnit;
        emu::TcpServer &server = *m_server;
        emit w<QComboBox>("comboBoxIpList")->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received(), emu::code::GetMicSerialNumber), 1, LongWait);
        m_window->ShowPageMenuControl(0);
        server.setReplyDelay(700);
        server.setRestartDowntime(1000);
        // The pages go at full speed once the first one is through; the
        // checksum, program and reboot at 700 ms again.
        connect(&server, &emu::TcpServer::messageReceived, this, [&server](const emu::Message &m) {
            if (m.cmd == emu::code::FwDataPacket8)
                server.setReplyDelay(0);
            else if (m.cmd == emu::code::InfoImg1 || m.cmd == emu::code::InfoImg2)
                server.setReplyDelay(700);
        });
        // Polled requests on their way.
        QTRY_VERIFY_WITH_TIMEOUT(countOf(unit.received(), emu::code::GetLiveValues) >= 2, LongWait);
        const int bufferFullBefore = logLines().filter(QStringLiteral("message buffer full")).size();
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received(), emu::code::StartBootloader), 1, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(unit.received(), emu::code::FwDataPacket0) > 0, 2 * LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 3 * LongWait);
        QCOMPARE(m_boxes->boxes.first().text, SuccessText);
        QCOMPARE(unit.programmedImage(), m_smallExpected);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received(), emu::code::Reboot), 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("labelConnectText")->text(),
                                  QStringLiteral("Orvik mkII: connected [TCP IP: 127.0.0.2 - Application]"),
                                  2 * LongWait);
        QCOMPARE(m_boxes->boxes.size(), 1);
        for (const QString &line : logLines())
            QVERIFY2(!line.contains(QLatin1String("SpiUpdate-> no reply")), qPrintable(line));
        QCOMPARE(logLines().filter(QStringLiteral("message buffer full")).size(), bufferFullBefore);
    }

    // A unit that stops answering before the link has written 0x07: the
    // link is dropped by its heartbeat, the update fails with its box, and
    // the window does not wait for a restart that never comes.
    void restartCommandNeverWritten()
    {
        serveListedUnit(emu::UnitKind::MkIIApplication, UnitBootloader);
        if (QTest::currentTestFailed())
            return;
        emu::UnitEmulator &unit = *m_tcpUnit;
        emu::TcpServer &server = *m_server;
        emit w<QComboBox>("comboBoxIpList")->activated(0);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(unit.received(), emu::code::GetMicSerialNumber), 1, LongWait);
        server.setSilent(true);
        // A request is on its way and will not be answered.
        const int before = unit.received().size();
        QTRY_VERIFY_WITH_TIMEOUT(unit.received().size() > before, LongWait);
        chooseAndUpdate(m_hex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, LongWait);
        QCOMPARE(m_boxes->boxes.first().text, FailedText);
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(countOf(unit.received(), emu::code::StartBootloader), 0);
        QVERIFY(logged(QStringLiteral("RestartCommandLost-> the unit has not received the command to start its "
                                      "bootloader, update failed")));
        // No attempt to reach a restarted unit follows.
        const bool attempted = QTest::qWaitFor(
            [] { return !logLines().filter(QStringLiteral("ReconnectTick-> attempt")).isEmpty(); }, 2500);
        QVERIFY(!attempted);
        QCOMPARE(m_boxes->boxes.size(), 1);
    }

    // Over TCP a packet reply that never comes ends the update as failed
    // (the link drops the silent unit, the staging is given up).
    void tcpReplyWithheldMidUpdate()
    {
        startTcpBootloader(UnitBootloader);
        if (QTest::currentTestFailed())
            return;
        emu::UnitEmulator &unit = *m_tcpUnit;
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x10000")), LongWait);
        QVERIFY(waitForTicks([&unit] { return unit.received(); }, 1));
        unit.withholdReplies(0xC2, 1);
        chooseAndUpdate(m_hex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, LongWait);
        QCOMPARE(m_boxes->boxes.first().text, FailedText);
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Critical);
        QTest::qWait(500);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(countOf(unit.received(), emu::code::FwCheckSum), 0);
        QCOMPARE(countOf(unit.received(), emu::code::FwProgramStmFlash), 0);
        QVERIFY(unit.programmedImage().isEmpty());
        QCOMPARE(w<QProgressBar>("progressBarFirmwareUpdate")->value(), 0);
    }

    // In the bootloader over USB the staging starts at once.
    void updatesOverUsbInTheBootloader()
    {
        startUsbBootloader();
        emu::UnitEmulator *unit = hidstub::emulator(m_id);
        chooseAndUpdate(m_hex);
        QVERIFY(!w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 30000);
        QCOMPARE(unit->stagedImage(1), m_expected);
        QCOMPARE(unit->programmedImage(), m_expected);
        QCOMPARE(countOf(usbDelivered(), emu::code::StartBootloader), 0);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::Reboot), 1, LongWait);
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QVERIFY(w<QGroupBox>("groupBoxNetwork")->isEnabled());
    }

    // From the application over USB: 0x07 reaches the unit, its USB device
    // goes away and comes back. As its bootloader, the update is staged
    // there and succeeds. As its application (it did not start its
    // bootloader), the update failed: the box says so, the image no longer
    // waits (a bootloader plugged in later is not updated), and the window
    // shows the unit and can be used.
    //
    // Back as its bootloader within the 30 s bound, also after the 10 s in
    // which an application still answering fails the update, it is updated.
    void usbApplicationRestartsAfterTheUpdateCommand_data()
    {
        QTest::addColumn<bool>("inBootloader");
        QTest::addColumn<int>("awayMs");
        QTest::newRow("back as its bootloader") << true << 0;
        QTest::newRow("back as its bootloader after 12 s") << true << 12000;
        QTest::newRow("back as its application") << false << 0;
    }
    void usbApplicationRestartsAfterTheUpdateCommand()
    {
        QFETCH(bool, inBootloader);
        QFETCH(int, awayMs);
        startUsbApplication([this, inBootloader](emu::UnitEmulator *app) {
            if (inBootloader)
                return;
            hidstub::setResponder(m_id, [app](uint8_t cmd, const QByteArray &payload) {
                // Restarts, but in its application.
                return app->handleMessage(cmd == emu::code::StartBootloader ? emu::code::Reboot : cmd, payload);
            });
        });
        auto *status = w<QLabel>("labelConnectText");
        const QString appText = QStringLiteral("Orvik mkII: connected [USB - Application]");
        QCOMPARE(status->text(), appText);

        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::StartBootloader), 1, LongWait);
        hidstub::unplug(m_id);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Orvik disconnected"), LongWait);
        QVERIFY(m_boxes->boxes.isEmpty());
        // Away for a while: nothing is shown meanwhile.
        QVERIFY(!QTest::qWaitFor([this] { return !m_boxes->boxes.isEmpty(); }, awayMs));

        if (inBootloader) {
            const int boot = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
            emu::UnitEmulator *b = hidstub::emulator(boot);
            b->setBootloaderAddress(SmallBootloader);
            QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 30000);
            QCOMPARE(b->stagedPageCount(1), SmallImageLength / 0x1000);
            QCOMPARE(b->programmedImage(), m_smallExpected);
            QCOMPARE(countOf(hidstub::deliveredMessages(boot), emu::code::FwCheckSum), 1);
            QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(boot), emu::code::Reboot), 1, LongWait);
            QCOMPARE(logLines().filter(QStringLiteral("update failed")), QStringList());
            return;
        }

        hidstub::replug(m_id);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, LongWait);
        const Box box = m_boxes->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Update finised"));
        QCOMPARE(box.text, FailedText);
        QVERIFY(logged(QStringLiteral(
            "ConnectionChange-> the unit on USB answers as its application after the restart command, update failed")));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), appText, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(w<QGroupBox>("groupBoxDisplay_1")->isEnabled());
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QCOMPARE(countOf(usbDelivered(), emu::code::StartBootloader), 1);
        QCOMPARE(countOf(usbDelivered(), emu::code::FwDataPacket0), 0);

        // Usable: an edit reaches the unit.
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        delay->setValue(45);
        QTest::mouseRelease(delay, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::SetParameters), 1, LongWait);

        // The image no longer waits: the unit's bootloader, plugged in later,
        // gets its connection requests and nothing of the update.
        hidstub::unplug(m_id);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Orvik disconnected"), LongWait);
        verifyLaterBootloaderGetsNothing();
    }

    // An mkII unit on USB that never starts its bootloader (it ignores 0x07
    // and stays on the bus as its application): the update fails with its
    // box within 15 s of the command, and the window shows the unit and
    // takes Update again.
    void usbUnitThatNeverStartsItsBootloader()
    {
        startUsbApplication([](emu::UnitEmulator *app) { app->setAutoRestart(false); });

        QElapsedTimer sinceCommand;
        sinceCommand.start();
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 15000);
        QVERIFY2(sinceCommand.elapsed() < 15000, qPrintable(QString::number(sinceCommand.elapsed())));
        QCOMPARE(m_boxes->boxes.first().text, FailedText);
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Critical);
        QVERIFY(logged(QStringLiteral("ConnectionChange-> the unit on USB keeps answering as its application after "
                                      "the restart command, update failed")));
        QCOMPARE(w<QLabel>("labelConnectText")->text(), QStringLiteral("Orvik mkII: connected [USB - Application]"));
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QCOMPARE(countOf(usbDelivered(), emu::code::StartBootloader), 1);

        // The waiting is over: Update is taken again (and fails the same way).
        w<QPushButton>("pushButtonUpdateFirmware")->click();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::StartBootloader), 2, LongWait);
        QCOMPARE(updatePacketsIn(usbDelivered()), 0);
    }

    // An mkII unit on USB that gets 0x07 and does not come back (unplugged,
    // or dead): the update fails with its box within 40 s of the command
    // and is over; a bootloader plugged in afterwards gets no page.
    void usbUnitThatDoesNotComeBack()
    {
        startUsbApplication();
        auto *status = w<QLabel>("labelConnectText");
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::StartBootloader), 1, LongWait);
        QElapsedTimer sinceCommand;
        sinceCommand.start();
        hidstub::unplug(m_id);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Orvik disconnected"), LongWait);

        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 40000);
        QVERIFY2(sinceCommand.elapsed() < 40000, qPrintable(QString::number(sinceCommand.elapsed())));
        const Box box = m_boxes->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("Update finised"));
        QCOMPARE(box.text, FailedText);
        QCOMPARE(status->text(), QStringLiteral("Orvik disconnected"));

        verifyLaterBootloaderGetsNothing();
    }

    // An mkII unit on USB whose 0x07 waits behind four LED tests, each
    // acknowledged and answered 1 s late, and which then runs on as its
    // application for 7 s: its time counts from the command's write, so it
    // is followed into its bootloader and updated to the success box.
    void usbUpdateTimedFromTheWrite()
    {
        startUsbApplication();
        const std::shared_ptr<int> bootId = followUsbRestarts(7000);
        hidstub::setAckDelay(m_id, 1000);
        hidstub::setReplyDelay(m_id, 1000);
        for (int i = 0; i < 4; ++i)
            w<QPushButton>("pushButtonLedTest")->click();
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 3 * LongWait);
        QVERIFY(*bootId > 0);
        QCOMPARE(hidstub::emulator(*bootId)->programmedImage(), m_smallExpected);
        QCOMPARE(countOf(usbDelivered(), emu::code::StartBootloader), 1);
        QCOMPARE(countOf(usbDelivered(), emu::code::LedTest), 4);
        QVERIFY(logLines().filter(QStringLiteral("update failed")).isEmpty());
    }

    // An mkII unit on USB that runs on for 800 ms after a restart command,
    // then leaves the bus and comes back (300 ms later) as what it restarted
    // in: Update or Reboot pressed again meanwhile is not taken, the unit
    // gets one restart command, and the first press goes on to its end.
    void usbSecondPressWhileTheUnitRestarts_data()
    {
        secondPressRows();
    }
    void usbSecondPressWhileTheUnitRestarts()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(int, gapMs);
        const bool update = first == "pushButtonUpdateFirmware";
        startUsbApplication();
        const std::shared_ptr<int> bootId = followUsbRestarts(800);
        const int id = m_id;
        auto *status = w<QLabel>("labelConnectText");
        const QString appText = QStringLiteral("Orvik mkII: connected [USB - Application]");
        const int opens = hidstub::openCount(id);

        m_dialog.file = m_smallHex;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        w<QPushButton>(first.constData())->click();
        QTest::qWait(gapMs);
        QCOMPARE(status->text(), appText);
        w<QPushButton>(second.constData())->click();

        if (update) {
            QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{SuccessText}, 3 * LongWait);
            QVERIFY(*bootId > 0);
            const int boot = *bootId;
            QCOMPARE(hidstub::emulator(boot)->programmedImage(), m_smallExpected);
            QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(boot), emu::code::Reboot), 1, LongWait);
        }
        // Back in its application: opened again and its records read.
        QTRY_VERIFY_WITH_TIMEOUT(hidstub::openCount(id) > opens, 2 * LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), appText, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QCOMPARE(countOf(usbDelivered(), emu::code::StartBootloader), update ? 1 : 0);
        QCOMPARE(countOf(usbDelivered(), emu::code::Reboot), update ? 0 : 1);
        if (update)
            QCOMPARE(countOf(hidstub::deliveredMessages(*bootId), emu::code::Reboot), 1);
        QCOMPARE(m_boxes->boxes.size(), update ? 1 : 0);
        QVERIFY(logLines().filter(QStringLiteral("update failed")).isEmpty());
        QVERIFY(logged(QStringLiteral("%1-> a restart command is on its way to the unit, ignored")
                           .arg(QLatin1String(second == "pushButtonReboot" ? "on_pushButtonReboot_clicked"
                                                                          : "on_pushButtonUpdateFirmware_clicked"))));
    }

    // A file that cannot be used shows the warning with the reason and sends
    // nothing; nothing is staged.
    void refusedFileStartsNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("boxes");
        const int boot = int(emu::UnitKind::MkIIBootloader);
        const int app = int(emu::UnitKind::MkIIApplication);
        const QString tooLarge = QStringLiteral("ERROR! - Insufficient application flash memory for loaded image");
        QTest::newRow("dialog cancelled") << boot << QString() << QStringList{NoFileText};
        QTest::newRow("no such file") << app << "missing.hex" << QStringList{refusedText("Can't open hex file")};
        QTest::newRow("not a HEX file")
            << boot << "garbage" << QStringList{refusedText("Line 1: the file ends without an end-of-file record")};
        QTest::newRow("bad checksum on line 7") << app << "badsum" << QStringList{refusedText("Line 7: checksum error")};
        QTest::newRow("image above the bootloader")
            << boot << "large"
            << QStringList{tooLarge, refusedText("The image of 69632 bytes from 0x08000000 does not fit below the "
                                                 "bootloader at 0x08010000")};
        QTest::newRow("two address ranges")
            << boot << "ranges"
            << QStringList{refusedText("The file holds 2 separate address ranges: 0x08000000-0x08000fff, "
                                       "0x08008000-0x08008fff")};
        QTest::newRow("sparse 8 MB file") << boot << "sparse" << QStringList();
        QTest::newRow("empty file") << boot << "empty" << QStringList{refusedText("The file is empty")};
        QTest::newRow("data after the end-of-file record") << app << "after end" << QStringList();
        QTest::newRow("3 GiB file")
            << boot << "huge"
            << QStringList{refusedText("The file of 3221225472 bytes is larger than the HEX text of any image this "
                                       "unit can take (at most 29425664 bytes)")};
        for (const char *start : {"0x08004000", "0x08010000", "0x07ff0000"}) {
            const QString text =
                QStringLiteral("The image starts at %1, not at the application start 0x08000000").arg(start);
            QTest::addRow("image at %s", start)
                << boot << QString::fromLatin1(start) << QStringList{"ERROR! - " + text, refusedText(text)};
        }
    }
    void refusedFileStartsNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, file);
        QFETCH(QStringList, boxes);
        QString path = file;
        if (file == QLatin1String("garbage")) {
            path = m_dir.filePath(QStringLiteral("garbage.hex"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a HEX file\n");
        } else if (file == QLatin1String("badsum")) {
            path = withBadChecksumOnLine7(m_hex, m_dir.filePath(QStringLiteral("badsum.hex")));
            QVERIFY(!path.isEmpty());
        } else if (file == QLatin1String("large")) {
            path = writeHex(m_dir.path(), QStringLiteral("large"), randomBytes(0x11000, 7), FlashStart);
            QVERIFY(!path.isEmpty());
        } else if (file == QLatin1String("ranges")) {
            QFile in(writeHex(m_dir.path(), QStringLiteral("low"), randomBytes(0x1000, 8), FlashStart));
            QFile high(writeHex(m_dir.path(), QStringLiteral("high"), randomBytes(0x1000, 9), FlashStart + 0x8000));
            QVERIFY(in.open(QIODevice::ReadOnly) && high.open(QIODevice::ReadOnly));
            QByteArray text = in.readAll();
            text.truncate(text.lastIndexOf(":04000005")); // the end records go after the second range
            path = m_dir.filePath(QStringLiteral("ranges.hex"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text + high.readAll());
        } else if (file == QLatin1String("sparse")) {
            path = m_dir.filePath(QStringLiteral("sparse.hex"));
            const int line = HexTest::WriteSparseFile(path, 8 << 20, 0x1000, 0x70000);
            QVERIFY(line > 0);
            boxes << refusedText(
                QStringLiteral("Line %1: the image would grow past 458752 bytes, the most this unit can take").arg(line));
        } else if (file == QLatin1String("empty") || file == QLatin1String("huge")) {
            path = m_dir.filePath(file + QStringLiteral(".hex"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (file == QLatin1String("huge"))
                QVERIFY(f.resize(qint64(3) << 30)); // sparse
        } else if (file == QLatin1String("after end")) {
            // The good file and 16 bytes of 0x11 after its end-of-file record,
            // where they would become the information block.
            QFile in(m_hex);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray text = in.readAll();
            path = m_dir.filePath(QStringLiteral("afterend.hex"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text + HexTest::DataRecord(uint16_t(FileLength), QByteArray(16, char(0x11))));
            boxes << refusedText(QStringLiteral("Line %1: a data record follows the end-of-file record")
                                     .arg(text.count('\n') + 1));
        } else if (file.startsWith(QLatin1String("0x"))) {
            path = writeHex(m_dir.path(), QStringLiteral("misplaced"), applicationFile(), file.toUInt(nullptr, 16));
            QVERIFY(!path.isEmpty());
        }

        m_id = hidstub::addDevice(emu::UnitKind(kind));
        hidstub::emulator(m_id)->setBootloaderAddress(UnitBootloader);
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x10000")), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::GetEthParameters) == 1, LongWait);
        chooseAndUpdate(path);
        QCOMPARE(m_boxes->texts(), boxes);
        QCOMPARE(m_boxes->boxes.last().icon, QMessageBox::Warning);
        QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("Caution"));
        QTest::qWait(300);
        QCOMPARE(countOf(usbDelivered(), emu::code::StartBootloader), 0);
        QCOMPARE(countOf(usbDelivered(), emu::code::FwDataPacket0), 0);
        QCOMPARE(hidstub::emulator(m_id)->stagedPageCount(1), 0);
        QVERIFY(w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QVERIFY(!QFile::exists(QDir::current().absoluteFilePath(QStringLiteral("ORVIK_FW_1_05.bin"))));
    }

    // No unit: the button does nothing at all.
    void noUnitNoUpdate()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        w<QLineEdit>("lineEditHexFileName")->setText(m_hex);
        m_window->on_pushButtonUpdateFirmware_clicked();
        QTest::qWait(200);
        QVERIFY(m_boxes->boxes.isEmpty());
        QVERIFY(!QFile::exists(QDir::current().absoluteFilePath(QStringLiteral("ORVIK_FW_1_05.bin"))));
    }

    // Stray and late replies in each step of an update over USB. A reply no
    // step awaits is logged and ignored: the update goes on, and the success
    // box comes only after the real program reply (one program command, the
    // reboot after the box). A fault of the running step ends it as failed,
    // without a program command.
    void strayReplies_data()
    {
        QTest::addColumn<int>("trigger"); // the command whose reply is tampered with (a packet: of page 3)
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cmd"); // the stray reply
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("ignored"); // the line that logs it ignored; empty: the update fails
        const int packet0 = emu::code::FwDataPacket0;
        const int checksum = emu::code::FwCheckSum;
        const int program = emu::code::FwProgramStmFlash;
        const QByteArray ok(1, '\0');
        const QString programIgnored = QStringLiteral("ProcessMsg->cmdFwProgramStmFlash: not awaited, ignored");
        const QString checksumIgnored = QStringLiteral("ProcessMsg->cmdFwCheckSum: not awaited, ignored");
        const QString packetIgnored = QStringLiteral("SpiPacketReply-> cmdFwDataPacket%1 reply not awaited, ignored");

        // Staging.
        QTest::newRow("staging: program reply 0") << packet0 << int(After) << program << ok << programIgnored;
        QTest::newRow("staging: program reply 2") << packet0 << int(After) << program << QByteArray(1, '\2') << programIgnored;
        QTest::newRow("staging: checksum reply 0 of an earlier attempt")
            << packet0 + 4 << int(After) << checksum << ok << checksumIgnored;
        QTest::newRow("staging: checksum reply 1") << packet0 + 4 << int(After) << checksum << QByteArray(1, '\1')
                                                   << checksumIgnored;
        QTest::newRow("staging: packet reply of size 0") << packet0 + 3 << int(Instead) << packet0 + 3 << QByteArray()
                                                         << QString();
        QTest::newRow("staging: packet reply of size 2") << packet0 + 3 << int(Instead) << packet0 + 3
                                                         << QByteArray(2, '\0') << QString();
        QTest::newRow("staging: packet status 1") << packet0 + 3 << int(Instead) << packet0 + 3 << QByteArray(1, '\1')
                                                  << QString();
        QTest::newRow("staging: packet reply out of order") << packet0 + 2 << int(After) << packet0 + 5 << ok << QString();
        QTest::newRow("staging: packet reply repeated") << packet0 + 2 << int(After) << packet0 + 2 << ok << QString();
        QTest::newRow("staging: last packet's reply early") << packet0 + 2 << int(After) << packet0 + 8 << ok << QString();
        // Checksum wait.
        QTest::newRow("checksum wait: program reply 0") << checksum << int(Before) << program << ok << programIgnored;
        QTest::newRow("checksum wait: packet reply") << checksum << int(Before) << packet0 + 8 << ok
                                                     << packetIgnored.arg(8);
        QTest::newRow("checksum wait: packet status 1") << checksum << int(Before) << packet0 + 4 << QByteArray(1, '\1')
                                                        << packetIgnored.arg(4);
        QTest::newRow("checksum wait: checksum reply repeated") << checksum << int(After) << checksum << ok
                                                                << checksumIgnored;
        // Program wait.
        QTest::newRow("program wait: checksum reply 0") << program << int(Before) << checksum << ok << checksumIgnored;
        QTest::newRow("program wait: packet reply") << program << int(Before) << packet0 << ok << packetIgnored.arg(0);
        QTest::newRow("program wait: program reply repeated") << program << int(After) << program << ok << programIgnored;
    }
    void strayReplies()
    {
        QFETCH(int, trigger);
        QFETCH(int, mode);
        QFETCH(int, cmd);
        QFETCH(QByteArray, payload);
        QFETCH(QString, ignored);
        startUsbBootloader(SmallBootloader);
        emu::UnitEmulator *unit = hidstub::emulator(m_id);
        tamper(uint8_t(trigger), Mode(mode), emu::Message{uint8_t(cmd), payload});
        m_boxes->note = [&] {
            return 100 * countOf(usbDelivered(), emu::code::FwProgramStmFlash)
                   + countOf(usbDelivered(), emu::code::Reboot);
        };

        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QTest::qWait(500);
        QCOMPARE(m_boxes->boxes.size(), 1);
        const Box box = m_boxes->boxes.first();
        if (ignored.isEmpty()) {
            QCOMPARE(box.text, FailedText);
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(countOf(usbDelivered(), emu::code::FwCheckSum), 0);
            QCOMPARE(countOf(usbDelivered(), emu::code::FwProgramStmFlash), 0);
            QCOMPARE(countOf(usbDelivered(), emu::code::Reboot), 0);
            QVERIFY(unit->programmedImage().isEmpty());
            return;
        }
        QVERIFY2(logged(ignored), qPrintable(ignored));
        QCOMPARE(box.text, SuccessText);
        QCOMPARE(box.extra, 100); // the real program command went out, the reboot not yet
        QCOMPARE(unit->stagedPageCount(1), SmallImageLength / 0x1000);
        QCOMPARE(unit->programmedImage(), m_smallExpected);
        QCOMPARE(countOf(usbDelivered(), emu::code::FwCheckSum), 1);
        QCOMPARE(countOf(usbDelivered(), emu::code::FwProgramStmFlash), 1);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::Reboot), 1, LongWait);
    }

    // A checksum reply with status 0 that the unit sends before its command
    // has reached it: before the reply to the image-information request
    // (the checksum command still queued behind it), or right after that
    // reply, already waiting when the checksum command is written. It is
    // logged as not awaited and changes nothing: only the unit's own answer
    // to the checksum command decides, the program command follows only
    // that answer, and a checksum fault in it is reported.
    void checksumReplyBeforeItsCommand_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status"); // the unit's own checksum answer
        for (bool tcp : {false, true}) {
            for (int mode : {int(Before), int(After)}) {
                for (int status : {0, 1})
                    QTest::addRow("%s: stray %s the image reply, the unit answers %d", tcp ? "TCP" : "USB",
                                  mode == Before ? "before" : "after", status)
                        << tcp << mode << status;
            }
        }
    }
    void checksumReplyBeforeItsCommand()
    {
        QFETCH(bool, tcp);
        QFETCH(int, mode);
        QFETCH(int, status);
        if (tcp)
            startTcpBootloader(SmallBootloader);
        else
            startUsbBootloader(SmallBootloader);
        if (status != 0)
            unit()->setStatusReply(emu::code::FwCheckSum, uint8_t(status));
        // The unit takes 300 ms over its checksum answer; the program
        // command must not reach it before that answer.
        struct State
        {
            bool strayDone = false;
            bool answered = false;
            bool programBeforeAnswer = false;
        };
        auto state = std::make_shared<State>();
        emu::UnitEmulator *unit = this->unit();
        auto push = [this](const emu::Message &m) {
            if (m_server)
                m_server->sendFrame(m.cmd, m.payload);
            else
                hidstub::pushMessage(m_id, m.cmd, m.payload);
        };
        const emu::Message stray{emu::code::FwCheckSum, QByteArray(1, '\0')};
        setResponder([=](uint8_t cmd, const QByteArray &payload) {
            QVector<emu::Message> replies = unit->handleMessage(cmd, payload);
            if (cmd == emu::code::InfoImg2 && !state->strayDone) {
                state->strayDone = true;
                if (mode == Before)
                    replies.prepend(stray);
                else
                    replies.append(stray);
            } else if (cmd == emu::code::FwCheckSum) {
                QTimer::singleShot(300, m_window.get(), [=] {
                    state->answered = true;
                    for (const emu::Message &m : replies)
                        push(m);
                });
                return QVector<emu::Message>();
            } else if (cmd == emu::code::FwProgramStmFlash && !state->answered) {
                state->programBeforeAnswer = true;
            }
            return replies;
        });
        m_boxes->note = [&] {
            return 100 * countOf(received(), emu::code::FwProgramStmFlash) + countOf(received(), emu::code::Reboot);
        };

        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QVERIFY(!state->programBeforeAnswer);
        QVERIFY(state->answered);
        QVERIFY(logged(QStringLiteral("ProcessMsg->cmdFwCheckSum: not awaited, ignored")));
        const Box box = m_boxes->boxes.first();
        QCOMPARE(countOf(received(), emu::code::FwCheckSum), 1);
        QCOMPARE(unit->stagedPageCount(1), SmallImageLength / 0x1000);
        if (status == 0) {
            QCOMPARE(box.text, SuccessText);
            QCOMPARE(box.extra, 100); // the program command went out, the reboot not yet
            QTRY_COMPARE_WITH_TIMEOUT(countOf(received(), emu::code::Reboot), 1, LongWait);
            QCOMPARE(unit->programmedImage(), m_smallExpected);
            // The last page, the image information, the checksum command,
            // and only after its answer the program command and the reboot.
            const QString sequence = requestSequence(received());
            QVERIFY2(sequence.endsWith(QLatin1String("c5 c6 b6 bc bd 05")), qPrintable(sequence.right(60)));
        } else {
            QCOMPARE(box.text, faultText("checksum"));
            QCOMPARE(box.icon, QMessageBox::Critical);
            QVERIFY(unit->programmedImage().isEmpty());
            const QString sequence = requestSequence(received());
            QVERIFY2(sequence.endsWith(QLatin1String("c5 c6 b6 bc")), qPrintable(sequence.right(60)));
        }
        // Nothing more comes of the stray: no second box, no program
        // command after a fault.
        QTest::qWait(500);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(countOf(received(), emu::code::FwProgramStmFlash), status == 0 ? 1 : 0);
    }

    // Over TCP the peer answers the checksum command with a serial-number
    // reply of an application first, then checksum status 0: the attempt
    // ends as failed at once (no program command), the late checksum reply
    // is ignored, and once the unit is chosen again Update starts a new
    // attempt that succeeds.
    void peerTurnsApplicationBeforeTheChecksumReply()
    {
        startTcpBootloader(SmallBootloader);
        tamper(emu::code::FwCheckSum, Before, emu::Message{emu::code::GetSerialNumber, QByteArray("ORV10001")});
        m_boxes->note = [&] { return countOf(received(), emu::code::FwProgramStmFlash); };
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{FailedText}, 30000);
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Critical);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QVERIFY(logged(QStringLiteral("ConnectionChange-> the mkII bootloader is no longer connected, update failed")));
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg->cmdFwCheckSum: not awaited, ignored")), LongWait);
        QCOMPARE(countOf(received(), emu::code::FwProgramStmFlash), 0);
        QVERIFY(unit()->programmedImage().isEmpty());

        // The peer, taken for an application, leaves no answer to its
        // requests and is dropped; chosen again it is its bootloader.
        setResponder(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(w<QLabel>("labelConnectText")->text(), QStringLiteral("Orvik disconnected"), LongWait);
        chooseTcpUnit(2);
        unit()->clearReceived();
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 2, 30000);
        QCOMPARE(m_boxes->boxes.at(1).text, SuccessText);
        QCOMPARE(m_boxes->boxes.at(1).extra, 1);
        QCOMPARE(unit()->programmedImage(), m_smallExpected);
        QVERIFY2(requestSequence(received()).startsWith(QLatin1String("be bf c0")),
                 qPrintable(requestSequence(received()).left(60)));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(), emu::code::Reboot), 1, LongWait);
    }

    // The unit falls silent in page 3 over USB: the link sends the page's
    // next packets on after its release time, the updater gives up after
    // its reply time and the failure is shown. The rest of the page is not
    // sent afterwards, and a second attempt stages every page on its own
    // replies and succeeds.
    void secondAttemptAfterAPacketTimeout()
    {
        startUsbBootloader(SmallBootloader);
        emu::UnitEmulator *unit = hidstub::emulator(m_id);
        struct State
        {
            int page = -1;
            bool silent = false;
            bool done = false;
        };
        auto state = std::make_shared<State>();
        hidstub::setResponder(m_id, [=](uint8_t cmd, const QByteArray &payload) {
            if (cmd == emu::code::FwDataPacket0 && payload.size() >= emu::spipage::HeaderSize)
                state->page = int(fwtest::u32(payload, emu::spipage::PageIndex));
            if (!state->done && cmd == emu::code::FwDataPacket0 + 3 && state->page == 3)
                state->silent = state->done = true;
            const QVector<emu::Message> replies = unit->handleMessage(cmd, payload);
            return state->silent ? QVector<emu::Message>() : replies;
        });
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{FailedText}, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QVERIFY(logged(QStringLiteral("SpiUpdate-> update failed: a packet was not answered")));
        // Pages 0 to 2 whole, page 3 up to the silence and on.
        const QString first = requestSequence(usbDelivered());
        QCOMPARE(countOf(usbDelivered(), emu::code::FwDataPacket8), 3);
        QVERIFY2(first.contains(QLatin1String("c6 be bf c0 c1")) && !first.endsWith(QLatin1String("c6")),
                 qPrintable(first.right(60)));
        // Longer than the link's release time (2 s): nothing of the page
        // follows.
        const int delivered = usbDelivered().size();
        QTest::qWait(3000);
        QCOMPARE(usbDelivered().size(), delivered);

        state->silent = false;
        hidstub::clearWritten(m_id);
        logLines().clear();
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 2, 30000);
        QCOMPARE(m_boxes->boxes.at(1).text, SuccessText);
        for (const QString &line : logLines())
            QVERIFY2(!line.contains(QLatin1String("reply out of order")), qPrintable(line));
        QCOMPARE(unit->programmedImage(), m_smallExpected);
        const QString second = requestSequence(usbDelivered());
        QVERIFY2(second.startsWith(QLatin1String("be bf c0 c1 c2 c3 c4 c5 c6 be")), qPrintable(second.left(60)));
        QCOMPARE(countOf(usbDelivered(), emu::code::FwDataPacket8), SmallImageLength / 0x1000);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::Reboot), 1, LongWait);
    }

    // The checksum reply of an attempt whose wait timed out arrives while
    // the next attempt stages its pages: it starts no programming, and the
    // new attempt ends only on its own replies.
    void lateChecksumReplyOfAnEarlierAttempt()
    {
        startUsbBootloader(SmallBootloader);
        emu::UnitEmulator *unit = hidstub::emulator(m_id);
        unit->withholdReplies(emu::code::FwCheckSum, 1);
        m_boxes->note = [&] { return countOf(usbDelivered(), emu::code::FwProgramStmFlash); };
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->texts(), QStringList{FailedText}, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QCOMPARE(countOf(usbDelivered(), emu::code::FwProgramStmFlash), 0);

        hidstub::clearWritten(m_id);
        tamper(emu::code::FwDataPacket0, After, emu::Message{emu::code::FwCheckSum, QByteArray(1, '\0')});
        chooseAndUpdate(m_smallHex);
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 2, 30000);
        QVERIFY(logged(QStringLiteral("ProcessMsg->cmdFwCheckSum: not awaited, ignored")));
        QCOMPARE(m_boxes->boxes.at(1).text, SuccessText);
        QCOMPARE(m_boxes->boxes.at(1).extra, 1);
        QCOMPARE(unit->programmedImage(), m_smallExpected);
        QCOMPARE(countOf(usbDelivered(), emu::code::FwDataPacket8), SmallImageLength / 0x1000);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(usbDelivered(), emu::code::Reboot), 1, LongWait);
    }

    // A step that fails ends the update with a failure box: never the success
    // box, never the program command after a failed check, never a reboot.
    void failedStepIsReported_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checksumSent");
        QTest::addColumn<bool>("programSent");
        QTest::newRow("packet status") << "packet status" << FailedText << false << false;
        QTest::newRow("packet reply too long") << "packet size" << FailedText << false << false;
        QTest::newRow("packet reply withheld") << "packet withheld" << FailedText << false << false;
        QTest::newRow("checksum status") << "checksum status" << faultText("checksum") << true << false;
        QTest::newRow("checksum withheld") << "checksum withheld" << FailedText << true << false;
        QTest::newRow("program checksum fault") << "program 1" << faultText("checksum") << true << true;
        QTest::newRow("program erase fault") << "program 2" << faultText("erase") << true << true;
        QTest::newRow("program programming fault") << "program 3" << faultText("programming") << true << true;
        QTest::newRow("program unknown fault") << "program 7" << faultText("unknown") << true << true;
    }
    void failedStepIsReported()
    {
        QFETCH(QString, fault);
        QFETCH(QString, text);
        QFETCH(bool, checksumSent);
        QFETCH(bool, programSent);
        startUsbBootloader();
        emu::UnitEmulator *unit = hidstub::emulator(m_id);
        if (fault == QLatin1String("packet status"))
            unit->setStatusReply(0xC1, 1);
        else if (fault == QLatin1String("packet size"))
            unit->setReplySizeDelta(emu::code::FwDataPacket8, 1);
        else if (fault == QLatin1String("packet withheld"))
            unit->withholdReplies(emu::code::FwDataPacket8, 1);
        else if (fault == QLatin1String("checksum status"))
            unit->setStatusReply(emu::code::FwCheckSum, 1);
        else if (fault == QLatin1String("checksum withheld"))
            unit->withholdReplies(emu::code::FwCheckSum);
        else
            unit->setStatusReply(emu::code::FwProgramStmFlash, uint8_t(fault.right(1).toInt()));

        chooseAndUpdate(m_hex);
        QVERIFY(!w<QGroupBox>("groupBoxFirmware")->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 30000);
        QCOMPARE(m_boxes->boxes.first().text, text);
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Update finised"));
        QTRY_VERIFY_WITH_TIMEOUT(w<QGroupBox>("groupBoxFirmware")->isEnabled(), LongWait);
        QTest::qWait(500);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(countOf(usbDelivered(), emu::code::FwCheckSum), int(checksumSent));
        QCOMPARE(countOf(usbDelivered(), emu::code::FwProgramStmFlash), int(programSent));
        QCOMPARE(countOf(usbDelivered(), emu::code::Reboot), 0);
        QVERIFY(unit->programmedImage().isEmpty());
        QCOMPARE(w<QProgressBar>("progressBarFirmwareUpdate")->value(), 0);
        // The unit stays in its bootloader, ready for another try.
        QCOMPARE(unit->kind(), emu::UnitKind::MkIIBootloader);
    }
};

WINDOWTEST_MAIN(TestFirmwareUpdateMkII)
#include "tst_firmwareupdate_mkii.moc"
