// The whole window against the unit emulator over TCP: a known unit from the
// INI file on a loopback address of the test's own network namespace.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "protocol/devicecommand.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/clseqslider.h"
#include "widgets/thresholdslider.h"
#include "widgets/timeslotspinbox.h"
#include "widgets/timeslottimeedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace windowtest;

namespace {

// The unit's port is fixed; any loopback address serves.
const char *const UnitAddress = "127.0.0.2";

// Exactly one entry, pointing at the emulator's address. connectKnownUnit relies on the list
// holding a single item.
const QByteArray OneUnitIni = "[Network]\nsize=1\n1\\name=Bench\n1\\ip=127.0.0.2\n";


} // namespace

class TestWindowTcp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The emulated unit keeps every message it receives. received(), countOf and requestSequence
    // read that list.
    std::unique_ptr<emu::UnitEmulator> m_unit;
    // The server is built with a pointer to m_unit, so cleanup destroys it before the unit.
    std::unique_ptr<emu::TcpServer> m_server;
    std::unique_ptr<MainWindow> m_window;

    const QVector<emu::Message> &received() const { return m_unit->received(); }

    // Without an argument the INI lists only the emulator, so the window starts with that single
    // unit offered.
    void startWindow(const QByteArray &ini = OneUnitIni)
    {
        writeIni(m_dir, ini);
        m_window.reset(new MainWindow);
    }

    // Chooses the known unit and waits until its records are shown.
    void connectKnownUnit()
    {
        auto *list = widget<QComboBox>(m_window.get(), "comboBoxIpList");
        QVERIFY(list);
        QCOMPARE(list->count(), 1);
        // Emitting activated acts as the user choosing the entry, without going through mouse
        // events.
        emit list->activated(0);
        // Waits for both the parameter and network records. Then it waits until the microphone
        // serial number has been asked for exactly once, which shows the first round of requests
        // has reached the unit.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(), emu::code::GetMicSerialNumber), 1, LongWait);
    }

    QString statusText() const { return widget<QLabel>(m_window.get(), "labelConnectText")->text(); }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        // emu::Message is registered so that it can travel through queued signal connections and
        // be recorded by signal spies.
        qRegisterMetaType<emu::Message>();
    }

    void init()
    {
        logLines().clear();
        m_unit.reset(new emu::UnitEmulator(emu::UnitKind::MkIIApplication));
        m_server.reset(new emu::TcpServer(m_unit.get()));
        // The server must be listening before the window is built. If binding the address or port
        // fails, the socket's error text is printed.
        QVERIFY2(m_server->listen(QHostAddress(QLatin1String(UnitAddress)), cTcpClient::DefaultPort),
                 qPrintable(m_server->errorString()));
    }

    // The window goes first so its links close while the server still exists. USB devices a test
    // added are cleared, and then the server is destroyed before the unit it points to.
    void cleanup()
    {
        m_window.reset();
        hidstub::reset();
        m_server.reset();
        m_unit.reset();
    }

    void startsDisconnectedWithTheListOffered()
    {
        // Enumeration calls are counted before the window is built. The wait below then counts
        // only that window's USB searches.
        const int scans = hidstub::enumerateCalls();
        startWindow();
        QCOMPARE(statusText(), QStringLiteral("Orvik disconnected"));
        QVERIFY(!widget<QLabel>(m_window.get(), "labelConnectState")->isEnabled());
        QVERIFY(!widget<QComboBox>(m_window.get(), "comboBoxIpList")->isHidden());
        QVERIFY(widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->isHidden());
        QVERIFY(!widget<QGroupBox>(m_window.get(), "groupBoxDisplay_1")->isEnabled());
        // Not connected until the user chooses the unit: the window's USB
        // links have searched by now.
        QTRY_VERIFY_WITH_TIMEOUT(hidstub::enumerateCalls() >= scans + 3, LongWait);
        // Even after three more USB scans and another 400 ms, no TCP client has appeared and the
        // unit has received nothing. Listing a unit does not connect to it.
        QTest::qWait(400);
        QVERIFY(!m_server->hasClient());
        QVERIFY(received().isEmpty());
    }

    void identifiesTheUnitAndReadsItsRecords()
    {
        startWindow();
        connectKnownUnit();
        // The status names the link, the address and the unit kind in one text.
        QCOMPARE(statusText(), QStringLiteral("Orvik mkII: connected [TCP IP: 127.0.0.2 - Application]"));
        QVERIFY(widget<QLabel>(m_window.get(), "labelConnectState")->isEnabled());
        // Identification by serial number, then the application's requests.
        QCOMPARE(requestSequence(received()), QStringLiteral("32 14 17 f2 f1 b5 b6 b4 fd 46 35"));
        QVERIFY(logged(QStringLiteral("serie nummer opgevraagd")));
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdGetSerialNumberOrvik size: %1").arg(m_unit->serialNumber().size())));

        // Controls enabled only now.
        QVERIFY(widget<QGroupBox>(m_window.get(), "groupBoxDisplay_1")->isEnabled());
        QVERIFY(widget<QGroupBox>(m_window.get(), "groupBoxTimeSlots")->isEnabled());

        // The records in the widgets.
        const QByteArray p = m_unit->parameters();
        // The window's working parameter record holds the same 360 bytes as the unit.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&m_window->records().param.working), 360), p);
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxGrYe_1")->value(), 85);
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxYeRd_1")->value(), 95);
        QCOMPARE(widget<QComboBox>(m_window.get(), "comboFilter_2")->currentIndex(), 1);
        QCOMPARE(widget<QComboBox>(m_window.get(), "comboBoxResponse_1")->currentData().toInt(), 255);
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxLeq_1")->value(), 15);
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxLeq_1")->suffix(), QStringLiteral("min"));
        QVERIFY(!widget<QSpinBox>(m_window.get(), "spinBoxLeq_3")->isEnabled());
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxSanctionDelay")->value(), 30);
        QCOMPARE(widget<QSpinBox>(m_window.get(), "spinBoxSanctionTime")->value(), 60);
        QVERIFY(widget<QCheckBox>(m_window.get(), "checkBoxVuMeterLinked")->isChecked());
        QVERIFY(!widget<QSpinBox>(m_window.get(), "spinBoxGrYe_4")->isEnabled());
        // The sanction text combines the yellow/red threshold of 95 and the Leq of 15 min shown by
        // the spin boxes above.
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditSanctionLevel")->text(),
                 QStringLiteral("95 dBA  Leq(15 min)"));
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditSerialNumber")->text(),
                 QString::fromUtf8(m_unit->serialNumber()));
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditDnsName")->text(), QStringLiteral("Orvik_mkII-1"));
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditPort")->text(), QStringLiteral("20108"));
        // The time field is filled only after a later reply, so it is polled rather than read at
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(!widget<QLineEdit>(m_window.get(), "lineEditTimeValue")->text().isEmpty(), LongWait);
    }

    // A serial number of another length tells a bootloader.
    void identifiesABootloader()
    {
        // The kind is set before the window starts, so the very first identification sees a
        // bootloader.
        m_unit->setKind(emu::UnitKind::MkIIBootloader);
        startWindow();
        emit widget<QComboBox>(m_window.get(), "comboBoxIpList")->activated(0);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(),
                                  QStringLiteral("Orvik mkII: connected [TCP IP: 127.0.0.2 - Bootloader]"), LongWait);
        // Compared with the application's sequence, three requests are never sent to a bootloader.
        QTRY_COMPARE_WITH_TIMEOUT(requestSequence(received()), QStringLiteral("32 f2 f1 b5 b6 b4 fd 46"), LongWait);
        QVERIFY(!widget<QGroupBox>(m_window.get(), "groupBoxDisplay_1")->isEnabled());
        QVERIFY(widget<QGroupBox>(m_window.get(), "groupBoxFirmware")->isEnabled());
        // The top display turns red, and only the firmware group is enabled.
        QCOMPARE(widget<QLCDNumber>(m_window.get(), "lcdNumberTopDisplay")->styleSheet(), QStringLiteral("color:red;"));
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditSerialNumber")->text(), QStringLiteral("240517-BL"));
        QVERIFY(waitForTicks([this] { return received(); }, 1));
        // After further time, still no parameter record has arrived and no live values have been
        // asked for.
        QTest::qWait(300);
        QVERIFY(!m_window->records().param.received());
        QCOMPARE(countOf(received(), emu::code::GetLiveValues), 0);
    }

    // A unit on USB and another on TCP: TCP is preferred while it is up.
    void tcpBeforeUsb()
    {
        // The USB unit exists before the window starts, so the window connects to it on its own at
        // startup.
        const int usb = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        startWindow();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik mkII: connected [USB - Application]"), LongWait);
        // The list of units gives way to the search button.
        QVERIFY(widget<QComboBox>(m_window.get(), "comboBoxIpList")->isHidden());
        QVERIFY(!widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        // The USB unit has answered its requests (a serial number arriving
        // later would identify the TCP peer once more).
        QTRY_COMPARE_WITH_TIMEOUT(countOf(hidstub::emulator(usb)->received(), emu::code::GetMicSerialNumber), 1, LongWait);
        // The serial number goes out without waiting for its reply; the
        // microphone's, asked last, is answered after it: once it is shown,
        // both replies are in.
        QTRY_VERIFY_WITH_TIMEOUT(!widget<QLineEdit>(m_window.get(), "lineEditSerialNumberMic")->text().isEmpty(), LongWait);
        QVERIFY(waitForTicks([usb] { return hidstub::deliveredMessages(usb); }, 1));

        connectKnownUnit();
        QCOMPARE(statusText(), QStringLiteral("Orvik mkII: connected [TCP IP: 127.0.0.2 - Application]"));
        // What the USB link had queued before the TCP unit came goes out first.
        QVERIFY(waitForTicks([this] { return received(); }, 1));
        // The USB stub's record is cleared so that the zero count below covers only what happens
        // after the switch to TCP.
        hidstub::clearWritten(usb);
        // The USB link's ticks send to the TCP unit as well.
        m_window->ShowPageMenuControl(0);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(received(), emu::code::GetLiveValues) > 0, LongWait);
        QVERIFY(waitForTicks([this] { return received(); }));
        QTest::qWait(50);
        QVERIFY(countOf(received(), emu::code::GetLiveValues) > 0);
        QCOMPARE(hidstub::deliveredMessages(usb).size(), 0);
        // History stays available with an application connected, whatever the editing state.
        m_window->ControlsSetDisabled(true);
        QVERIFY(widget<QGroupBox>(m_window.get(), "groupBoxGraph")->isEnabled());
        m_window->ControlsSetDisabled(false);

        // The TCP link drops: the USB unit takes over and is read again.
        m_server->abortClient();
        // After the drop, the USB unit becomes current again and its whole set of records is
        // requested anew.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik mkII: connected [USB - Application]"), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            requestSequence(hidstub::deliveredMessages(usb)).startsWith(QLatin1String("14 17 f2 f1 b5 b6 b4 fd 46 32 35")),
            LongWait);
        hidstub::reset();
    }

    // Reading the records must not echo them back. Over several ticks no set command of any kind
    // goes out, while time and date requests keep coming.
    void sendsNoSetAfterRecordsAreRead()
    {
        startWindow();
        connectKnownUnit();
        QVERIFY(waitForTicks([this] { return received(); }, 4));
        QTest::qWait(50);
        QCOMPARE(countOf(received(), emu::code::SetParameters), 0);
        QCOMPARE(countOf(received(), emu::code::SetInformation), 0);
        QCOMPARE(countOf(received(), emu::code::SetEthParameters), 0);
        QVERIFY(countOf(received(), emu::code::GetTimeDate) >= 3);
    }

    void pollsLiveValuesOnTheLivePageOnly()
    {
        startWindow();
        connectKnownUnit();
        auto *controls = widget<QStackedWidget>(m_window.get(), "stackedWidgetControls");
        // Page 1 is not the live page. The live-value count taken after one tick must not grow
        // over further ticks.
        m_window->ShowPageMenuControl(1);
        QVERIFY(waitForTicks([this] { return received(); }, 1));
        const int before = countOf(received(), emu::code::GetLiveValues);
        QVERIFY(waitForTicks([this] { return received(); }));
        QTest::qWait(50);
        QCOMPARE(countOf(received(), emu::code::GetLiveValues), before);

        m_window->ShowPageMenuControl(0);
        QCOMPARE(controls->currentIndex(), 0);
        const PollCount polled = countPolls([this] { return countOf(received(), emu::code::GetLiveValues); }, 5);
        // At least 5 polls, and no more than 12 per second: count × 1000 ≤ 12 × ms. For example, 5
        // polls in 500 ms gives 5000 ≤ 6000 and passes, while 5 polls in 400 ms gives 5000 > 4800
        // and fails.
        QVERIFY2(polled.count >= 5 && polled.count * 1000 <= 12 * polled.ms, qPrintable(polled.text()));
        // The live values reach the page.
        QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(m_window.get(), "labelTopDisplayFilter")->text(),
                                  QStringLiteral("dBA"), LongWait);
    }

    // One edit of each kind of control: exactly one set command, whose
    // record differs from the unit's only where the edit lands, then the
    // read-back; nothing more afterwards.
    void editSendsOneSetCommand_data() { addEditRows(); }
    // The received list is cleared after connecting, so that counts start with the edit. The
    // unit's record is kept to find which offsets the single set command changed. The expected
    // offsets and bytes come from the data row for this kind of edit.
    void editSendsOneSetCommand()
    {
        QFETCH(int, kind);
        QFETCH(QVector<int>, offsets);
        QFETCH(QByteArray, bytes);
        startWindow();
        connectKnownUnit();
        const QByteArray before = m_unit->parameters();
        m_unit->clearReceived();

        performEdit(m_window.get(), kind);

        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(), emu::code::SetParameters), 1, LongWait);
        const QVector<emu::Message> sets = m_unit->receivedWith(emu::code::SetParameters);
        const QByteArray sent = sets.first().payload;
        QCOMPARE(sent.size(), 360);
        // differingOffsets must return exactly the offsets the data row lists, with nothing extra.
        QCOMPARE(differingOffsets(before, sent), offsets);
        for (int i = 0; i < offsets.size(); ++i)
            QCOMPARE(sent.at(offsets.at(i)), bytes.at(i));
        // The read-back follows the set command.
        QTRY_VERIFY_WITH_TIMEOUT(requestSequence(received()).startsWith(QLatin1String("15 14")), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(waitForTicks([this] { return received(); }));
        QTest::qWait(50);
        // After the read-back and further ticks, the count is still one set command and no other
        // set kind.
        QCOMPARE(countOf(received(), emu::code::SetParameters), 1);
        QCOMPARE(countOf(received(), emu::code::SetInformation), 0);
        QCOMPARE(countOf(received(), emu::code::SetEthParameters), 0);
    }

    // The box is changed and then changed back before any tick. The record ends up equal to the
    // unit's, and no set command goes out.
    void undoneEditSendsNothing()
    {
        startWindow();
        connectKnownUnit();
        m_unit->clearReceived();
        auto *box = widget<QComboBox>(m_window.get(), "comboBoxTheaterMode");
        box->setCurrentIndex(1);
        box->setCurrentIndex(0);
        QVERIFY(waitForTicks([this] { return received(); }));
        QTest::qWait(50);
        QCOMPARE(countOf(received(), emu::code::SetParameters), 0);
    }

    void calibrationResultIsWrittenBack()
    {
        startWindow();
        connectKnownUnit();
        m_unit->clearReceived();
        // The unit's own value again: nothing to write back.
        m_unit->sendUnsolicited(emu::code::CalibrateMicSens, QByteArray("\xcd\xcc\x4c\x3c", 4)); // 0.0125f
        // The log shows the sensitivity in millivolts, the float times 1000: 0.0125 gives
        // 12.500000 mV.
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdCalibrateMicSens: New sensitivity 12.500000 mV")),
                                 LongWait);
        QVERIFY(waitForTicks([this] { return received(); }));
        QTest::qWait(50);
        // This value matches the unit's own, so no parameters are written.
        QCOMPARE(countOf(received(), emu::code::SetParameters), 0);
        m_unit->sendUnsolicited(emu::code::CalibrateMicSens, QByteArray("\x00\x00\x80\x3c", 4)); // 0.015625f
        // 0.015625 differs from the stored value. Exactly one set command follows, logged as
        // 15.625000 mV.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(received(), emu::code::SetParameters), 1, LongWait);
        QVERIFY(logged(QStringLiteral("ProcessMsg-> CmdCalibrateMicSens: New sensitivity 15.625000 mV")));
        const QByteArray sent = m_unit->receivedWith(emu::code::SetParameters).first().payload;
        // Bytes 8 to 11 of the sent record carry the same four bytes the unit reported.
        QCOMPARE(sent.mid(8, 4), QByteArray("\x00\x00\x80\x3c", 4));
    }

    // Choosing the unit that is already connected neither drops the TCP client nor repeats the
    // serial-number identification: the count stays at one.
    void choosingTheConnectedUnitKeepsTheLink()
    {
        startWindow();
        connectKnownUnit();
        QSignalSpy gone(m_server.get(), &emu::TcpServer::clientDisconnected);
        emit widget<QComboBox>(m_window.get(), "comboBoxIpList")->activated(0);
        QVERIFY(waitForTicks([this] { return received(); }));
        QTest::qWait(100);
        QCOMPARE(gone.count(), 0);
        QCOMPARE(countOf(received(), emu::code::GetSerialNumber), 1);
        QCOMPARE(statusText(), QStringLiteral("Orvik mkII: connected [TCP IP: 127.0.0.2 - Application]"));
    }

    void closingWhileConnected()
    {
        startWindow();
        connectKnownUnit();
        QSignalSpy gone(m_server.get(), &emu::TcpServer::clientDisconnected);
        // Destroying the window closes its TCP link, and the server sees exactly one disconnect.
        m_window.reset();
        QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, LongWait);
        // Nothing of the closed window runs later.
        QTest::qWait(600);
    }

    void droppedLinkGoesBackToDisconnected()
    {
        startWindow();
        connectKnownUnit();
        // Once the link drops, the status, the control groups, the IP field and the parameter
        // record all return to their disconnected state.
        m_server->abortClient();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik disconnected"), LongWait);
        QVERIFY(!widget<QGroupBox>(m_window.get(), "groupBoxDisplay_1")->isEnabled());
        QCOMPARE(widget<QLineEdit>(m_window.get(), "lineEditIpAddress")->text(), QStringLiteral("000.000.000.000"));
        QVERIFY(!m_window->records().param.received());
    }
};

WINDOWTEST_MAIN(TestWindowTcp)
#include "tst_window_tcp.moc"
