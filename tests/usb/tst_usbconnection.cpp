// Finding, opening, losing and reopening a unit on the USB links, and their
// timers, log lines and use of the HID library.

#include "tests/usb/usbtestsupport.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace usbtest;

namespace {

// Exercises the USB links' search, open, loss and reopen against emulated units registered with
// hidstub, and the one reply helper used here answers any code with a one-byte zero status. Each
// test starts from a reset hidstub and an empty log, adds devices with hidstub::addDevice, builds
// a link with makeLink, enables it and waits with QTRY macros on the IsConnected and
// IsDisConnected signals. Log output goes through captureLog, installed once, so tests can compare
// exact lines from logLines and count them. After every test, cleanup requires that hidstub
// reports no live enumerations.
QVector<emu::Message> echoStatus(uint8_t cmd, const QByteArray &)
{
    return {emu::Message{cmd, QByteArray(1, '\0')}};
}

// Builds the five log lines expected when a device is listed, with vendor and product ids as
// four-digit zero-padded hex. For example, ids 0x0483 and 3 give "Device Found - type: 0483 0003".
// The path line ends in a comma, the serial is blank when hasSerial is false, and manufacturer and
// product are blank when hasStrings is false.
QStringList entryLines(const hidstub::DeviceInfo &d)
{
    return {QStringLiteral("Device Found - type: %1 %2")
                .arg(d.vendorId, 4, 16, QLatin1Char('0'))
                .arg(d.productId, 4, 16, QLatin1Char('0')),
            QStringLiteral(" Path          : %1,").arg(QString::fromLocal8Bit(d.path)),
            QStringLiteral(" Serial number : %1").arg(d.hasSerial ? d.serial : QString()),
            QStringLiteral(" Manufacturer  : %1").arg(d.hasStrings ? d.manufacturer : QString()),
            QStringLiteral(" Product       : %1").arg(d.hasStrings ? d.product : QString())};
}

} // namespace

class TestUsbConnection : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the whole test case, so that each test can read every log line through
    // logLines.
    void initTestCase() { qInstallMessageHandler(captureLog); }

    void init()
    {
        // Clears devices and call counters, so that counts such as enumerateCalls and openCount
        // start from zero in each test.
        hidstub::reset();
        // Log counts below are per test, so lines from earlier tests must not remain.
        logLines().clear();
    }

    // Each test must end with hidstub's count of live enumerations back at zero, whatever path the
    // link took.
    void cleanup() { QCOMPARE(hidstub::liveEnumerations(), 0); }

    // Each row gives the link kind, the PID handed to makeLink, the index of the one unit that
    // must open, and the line logged on connecting.
    void findsItsUnit_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("unit"); // index into the three units below
        QTest::addColumn<QString>("connectedLine");

        // PID 2 on the application link must pick the first-generation unit at index 0, and PID 3
        // must pick the mkII application at index 1.
        QTest::newRow("first-generation application") << "application" << 2 << 0
                                                       << "UsbRescan-> application device connected!";
        QTest::newRow("mkII application") << "application" << 3 << 1 << "UsbRescan-> application device connected!";
        QTest::newRow("mkII bootloader") << "bootloader" << 0x0E9B << 2 << "UsbRescan-> bootloader device connected!";
    }

    // With all three units attached each link opens only its own and talks to it.
    void findsItsUnit()
    {
        QFETCH(QString, link);
        QFETCH(int, pid);
        QFETCH(int, unit);
        QFETCH(QString, connectedLine);

        // The order of this array defines the unit indices used in the data rows.
        const emu::UnitKind kinds[] = {emu::UnitKind::FirstGenApplication, emu::UnitKind::MkIIApplication,
                                       emu::UnitKind::MkIIBootloader};
        QVector<int> ids;
        QVector<hidstub::DeviceInfo> infos;
        // Each unit gets its own serial (ORV20000 to ORV20002) and path (/dev/hidraw0 to 2), so
        // its listing lines are unique and can be found by their first line.
        for (int i = 0; i < 3; ++i) {
            infos << hidstub::standardDevice(kinds[i], QStringLiteral("ORV2000%1").arg(i));
            infos.last().path = QByteArray("/dev/hidraw") + QByteArray::number(i);
            ids << hidstub::addDevice(infos.last(), kinds[i]);
            hidstub::setResponder(ids.last(), echoStatus);
        }

        auto l = makeLink(link, static_cast<ushort>(pid));
        QSignalSpy opened(l->object.get(), SIGNAL(IsConnected()));
        l->enable(true);
        // Exactly one IsConnected is expected, even with three devices present.
        QTRY_COMPARE(opened.count(), 1);
        QVERIFY(l->connected());
        // Only the chosen unit may be open and the other two must stay closed.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(hidstub::isOpen(ids[i]), i == unit);

        // The listing of the opened unit must be followed directly by the connected line: five
        // entry lines plus one make the six lines taken by mid.
        const QStringList expected = entryLines(infos[unit]);
        const int at = logLines().indexOf(expected.first());
        QVERIFY(at >= 0);
        QCOMPARE(logLines().mid(at, 6), expected + QStringList{connectedLine});

        // The 0x32 request with wait set is answered by echoStatus, so the link must receive
        // exactly code 0x32 with one zero byte. The unit must have received exactly one message,
        // and no malformed writes may occur.
        l->send(0x32, {}, true);
        QTRY_COMPARE(l->received, QByteArrayList{messageBytes(0x32, QByteArray(1, '\0'))});
        QCOMPARE(hidstub::deliveredMessages(ids[unit]).size(), 1);
        QCOMPARE(hidstub::badWrites(), 0);
    }

    // With two identical mkII applications, the link opens the second one added, while both are
    // listed.
    void lastListedUnitOpened()
    {
        const int first = hidstub::addDevice(hidstub::standardDevice(emu::UnitKind::MkIIApplication, "A1"),
                                             emu::UnitKind::MkIIApplication);
        const int second = hidstub::addDevice(hidstub::standardDevice(emu::UnitKind::MkIIApplication, "B2"),
                                              emu::UnitKind::MkIIApplication);
        auto l = makeLink(QStringLiteral("application"), 3);
        l->enable(true);
        QTRY_VERIFY(l->connected());
        QVERIFY(!hidstub::isOpen(first));
        QVERIFY(hidstub::isOpen(second));
        // Both units log the same type line, so the count is 2.
        QCOMPARE(logCount(QStringLiteral("Device Found - type: 0483 0003")), 2);
    }

    // The rows vary the strings a device reports. Only the row without a serial is expected to
    // stay closed, yet it must still be listed.
    void deviceStrings_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("hasSerial");
        QTest::addColumn<bool>("hasStrings");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("opens");

        QTest::newRow("plain") << "ORV30001" << true << true << "Orvik" << "Orvik display mkII" << true;
        // Non-ASCII serial, manufacturer and product must reach the log unchanged.
        QTest::newRow("non-ASCII") << QString::fromUtf8("ØRV-ß1") << true << true << QString::fromUtf8("Ørvik Måleteknik")
                                   << QString::fromUtf8("Anzeige \u00b5-Pegel") << true;
        QTest::newRow("null manufacturer and product") << "ORV30002" << true << false << "" << "" << true;
        QTest::newRow("null serial: not opened") << "" << false << true << "Orvik" << "Orvik display mkII" << false;
    }

    void deviceStrings()
    {
        QFETCH(QString, serial);
        QFETCH(bool, hasSerial);
        QFETCH(bool, hasStrings);
        QFETCH(QString, manufacturer);
        QFETCH(QString, product);
        QFETCH(bool, opens);

        // A fixed path keeps the listing lines that entryLines predicts equal to the logged ones.
        hidstub::DeviceInfo info = hidstub::standardDevice(emu::UnitKind::MkIIApplication, serial);
        info.path = "/dev/hidraw7";
        info.hasSerial = hasSerial;
        info.hasStrings = hasStrings;
        info.manufacturer = manufacturer;
        info.product = product;
        const int id = hidstub::addDevice(info, emu::UnitKind::MkIIApplication);

        auto l = makeLink(QStringLiteral("application"), 3);
        l->enable(true);
        // When the unit cannot open there is no connect to wait for, so the test waits until at
        // least three scans have run instead.
        if (opens)
            QTRY_VERIFY(l->connected());
        else
            QTRY_VERIFY(hidstub::enumerateCalls() >= 3);
        // Both the link state and the device's open state must match the row.
        QCOMPARE(l->connected(), opens);
        QCOMPARE(hidstub::isOpen(id), opens);
        const QStringList expected = entryLines(info);
        const int at = logLines().indexOf(expected.first());
        QVERIFY(at >= 0);
        // The five listing lines must appear together and in order.
        QCOMPARE(logLines().mid(at, 5), expected);
        // Listed once, however often it was scanned.
        QCOMPARE(logCount(expected.first()), 1);
    }

    // The rows pair each link kind with the line it logs when the unit is lost.
    void unplugReplug_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("droppedLine");
        QTest::newRow("application") << "application" << "UsbDisableOnError-> application device disconnected!";
        QTest::newRow("bootloader") << "bootloader" << "UsbDisableOnError-> bootloader device disconnected!";
    }

    void unplugReplug()
    {
        QFETCH(QString, link);
        QFETCH(QString, droppedLine);
        // The unit kind follows the link kind, so each link has a matching device to find.
        const int id = hidstub::addDevice(link == QLatin1String("bootloader") ? emu::UnitKind::MkIIBootloader
                                                                             : emu::UnitKind::MkIIApplication);
        auto l = makeLink(link, 3);
        QSignalSpy opened(l->object.get(), SIGNAL(IsConnected()));
        QSignalSpy dropped(l->object.get(), SIGNAL(IsDisConnected()));
        l->enable(true);
        QTRY_COMPARE(opened.count(), 1);

        // Removing the device must produce exactly one IsDisConnected.
        hidstub::unplug(id);
        QTRY_COMPARE(dropped.count(), 1);
        QVERIFY(!l->connected());
        // The scans while it is away find nothing and report nothing.
        const int scans = hidstub::enumerateCalls();
        // Waits for at least two more scans (up to 10 s) while the unit is absent. During them no
        // further signal may fire, the search interval is 1000 ms, and polling and saving stay
        // stopped.
        QTRY_VERIFY_WITH_TIMEOUT(hidstub::enumerateCalls() >= scans + 2, 10000);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(l->timer("serviceTimer")->interval(), 1000);
        QVERIFY(!l->timer("pollingTimer")->isActive());
        QVERIFY(!l->timer("savingTimer")->isActive());

        // After the device comes back, the next scan must reopen it. Afterwards the counts show a
        // single reconnect, a single drop line, and the service timer back at its 1 ms interval
        // used while connected.
        hidstub::replug(id);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 2, 10000);
        QVERIFY(l->connected());
        QVERIFY(settle(id));
        QCOMPARE(opened.count(), 2);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(logCount(droppedLine), 1);
        QCOMPARE(l->timer("serviceTimer")->interval(), 1);
    }

    // Three ways the link can fail: a failed read, a failed write, and the emulated unit ending
    // the connection itself.
    void linkError_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read error") << "read";
        QTest::newRow("write error") << "write";
        QTest::newRow("unit drops the connection") << "drop";
    }

    // A failed read or write drops the link once; the unit, still listed, is reopened.
    void linkError()
    {
        QFETCH(QString, failure);
        const int id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        auto l = makeLink(QStringLiteral("application"), 3);
        QSignalSpy opened(l->object.get(), SIGNAL(IsConnected()));
        QSignalSpy dropped(l->object.get(), SIGNAL(IsDisConnected()));
        l->enable(true);
        QTRY_COMPARE(opened.count(), 1);

        // The same device stays listed in every case, so the rescan reopens it and openCount
        // reaches 2.
        if (failure == QLatin1String("read")) {
            hidstub::failNextRead(id);
        } else if (failure == QLatin1String("write")) {
            hidstub::failNextWrite(id);
            // A write can only fail when something is written, so a message is sent to trigger the
            // failure.
            l->send(0x1E, {}, false);
        } else {
            hidstub::emulator(id)->dropConnection();
        }
        QTRY_COMPARE(dropped.count(), 1);
        QTRY_COMPARE(opened.count(), 2);
        QVERIFY(l->connected());
        QCOMPARE(hidstub::openCount(id), 2);
        QVERIFY(settle(id));
        QCOMPARE(dropped.count(), 1);
        // One drop line and two connected lines: the first open and the reopen.
        QCOMPARE(logCount(QStringLiteral("UsbDisableOnError-> application device disconnected!")), 1);
        QCOMPARE(logCount(QStringLiteral("UsbRescan-> application device connected!")), 2);
    }

    // The rows cover opens failing from the very first scan and opens failing only after a working
    // link was dropped.
    void openFailureNoFlood_data()
    {
        QTest::addColumn<bool>("afterLinkError");
        QTest::newRow("while searching") << false;
        QTest::newRow("after a link error") << true;
    }

    // A unit held by another program is retried once a second, and listed once.
    void openFailureNoFlood()
    {
        QFETCH(bool, afterLinkError);
        const int id = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        auto l = makeLink(QStringLiteral("application"), 3);
        QSignalSpy opened(l->object.get(), SIGNAL(IsConnected()));
        QSignalSpy dropped(l->object.get(), SIGNAL(IsDisConnected()));
        // Connects first, then makes opens fail and breaks a read, so every reopen attempt after
        // the drop fails.
        if (afterLinkError) {
            l->enable(true);
            QTRY_COMPARE(opened.count(), 1);
            hidstub::setOpenFails(id, true);
            hidstub::failNextRead(id);
            QTRY_COMPARE(dropped.count(), 1);
        } else {
            hidstub::setOpenFails(id, true);
            l->enable(true);
        }
        const int scans = hidstub::enumerateCalls();
        // Waits for three more scans (up to 15 s) while opens keep failing. The search must stay
        // at 1000 ms, with polling stopped.
        QTRY_VERIFY_WITH_TIMEOUT(hidstub::enumerateCalls() >= scans + 3, 15000);
        QCOMPARE(l->timer("serviceTimer")->interval(), 1000);
        QVERIFY(!l->timer("pollingTimer")->isActive());
        // Listed on the first connection and once after the drop; not per scan.
        const int listings = afterLinkError ? 2 : 1;
        QCOMPARE(logCount(QStringLiteral("Device Found - type: 0483 0003")), listings);
        QCOMPARE(logCountContaining(QStringLiteral(" Serial number : ")), listings);
        QCOMPARE(opened.count(), afterLinkError ? 1 : 0);

        // Once opens succeed again, the next scan connects, bringing IsConnected to 1 or 2 without
        // any further drop.
        hidstub::setOpenFails(id, false);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), afterLinkError ? 2 : 1, 10000);
        QCOMPARE(dropped.count(), afterLinkError ? 1 : 0);
    }

    // The rows give the search interval after enable (100 ms for the application link, 1000 ms for
    // the bootloader), whether enable(false) also stops polling and saving, and whether poll and
    // save emit their signals with no device.
    void timers_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("searchInterval");
        QTest::addColumn<bool>("disableStopsAll");
        QTest::addColumn<bool>("ticksWithoutDevice");
        QTest::newRow("application") << "application" << 100 << false << false;
        QTest::newRow("bootloader") << "bootloader" << 1000 << true << true;
    }

    void timers()
    {
        QFETCH(QString, link);
        QFETCH(int, searchInterval);
        QFETCH(bool, disableStopsAll);
        QFETCH(bool, ticksWithoutDevice);

        auto l = makeLink(link, 3);
        QObject *o = l->object.get();
        // Before enable, searching is off and the service timer is idle.
        QCOMPARE(o->property("PollUsbEnabled").toBool(), false);
        // The bootloader link reports PID 0x0E9B even though makeLink was given 3.
        QCOMPARE(o->property("PID").toUInt(), link == QLatin1String("bootloader") ? 0x0E9Bu : 3u);
        QVERIFY(!l->timer("serviceTimer")->isActive());

        QSignalSpy polls(o, SIGNAL(PollingInterval()));
        QSignalSpy saves(o, SIGNAL(SavingInterval()));
        // Ticks driven by hand before any device exists: only the bootloader link emits
        // PollingInterval and SavingInterval here.
        l->poll();
        l->save();
        QCOMPARE(polls.count(), ticksWithoutDevice ? 1 : 0);
        QCOMPARE(saves.count(), ticksWithoutDevice ? 1 : 0);

        l->enable(true);
        QVERIFY(o->property("PollUsbEnabled").toBool());
        QVERIFY(l->timer("serviceTimer")->isActive());
        QCOMPARE(l->timer("serviceTimer")->interval(), searchInterval);

        // The device is added after enable, so the link has to find it by searching.
        const int id = hidstub::addDevice(link == QLatin1String("bootloader") ? emu::UnitKind::MkIIBootloader
                                                                             : emu::UnitKind::MkIIApplication);
        QTRY_VERIFY_WITH_TIMEOUT(l->connected(), 10000);
        QVERIFY(o->property("Connected").toBool());
        // While connected, the intervals are 1 ms for service, 100 ms for polling and 500 ms for
        // saving.
        QCOMPARE(l->timer("serviceTimer")->interval(), 1);
        QCOMPARE(l->timer("pollingTimer")->interval(), 100);
        QCOMPARE(l->timer("savingTimer")->interval(), 500);
        polls.clear();
        saves.clear();
        // With a 100 ms and a 500 ms timer, at least two polls and one save show both timers are
        // firing.
        QTRY_VERIFY(polls.count() >= 2 && saves.count() >= 1);

        // Disabling stops the search and service but leaves the device open. Only the bootloader
        // link also stops polling and saving.
        l->enable(false);
        QVERIFY(!l->timer("serviceTimer")->isActive());
        QCOMPARE(l->timer("pollingTimer")->isActive(), !disableStopsAll);
        QCOMPARE(l->timer("savingTimer")->isActive(), !disableStopsAll);
        QVERIFY(hidstub::isOpen(id));

        // Destroying the link is what closes the device.
        l.reset();
        QVERIFY(!hidstub::isOpen(id)); // closed by the destructor
    }

    // Round trips with the emulated units, unsolicited messages included.
    void talksToEmulatedUnit()
    {
        // The emulated mkII application answers 0x14 with its parameters and 0x17 with its
        // information. Replies must arrive in send order.
        const int app = hidstub::addDevice(emu::UnitKind::MkIIApplication);
        auto l = makeLink(QStringLiteral("application"), 3);
        l->enable(true);
        QTRY_VERIFY(l->connected());
        l->send(0x14, {}, true);
        l->send(0x17, {}, true);
        QTRY_COMPARE(l->received.size(), 2);
        QCOMPARE(l->received.at(0), messageBytes(0x14, hidstub::emulator(app)->parameters()));
        QCOMPARE(l->received.at(1), messageBytes(0x17, hidstub::emulator(app)->information()));
        // The parameter reply carries 360 payload bytes after the one code byte.
        QCOMPARE(l->received.at(0).size(), 1 + 360);

        // A message the unit sends without being asked must also be delivered, here as the third
        // message received.
        hidstub::emulator(app)->sendUnsolicited(0x08, QByteArray("unit log text"));
        QTRY_COMPARE(l->received.size(), 3);
        QCOMPARE(l->received.at(2), messageBytes(0x08, "unit log text"));
        QCOMPARE(hidstub::badWrites(), 0);
    }

    // One 4 KiB page to the mkII bootloader: nine packets, each released by
    // its status reply; the next one is queued from inside MsgReceived.
    void firmwarePageToBootloader()
    {
        // Uses cBootloaderMKII directly, so its own MsgReceived signal drives the transfer.
        const int id = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
        cBootloaderMKII link;
        link.setPID(0x0E9B);
        QByteArray page(4096, '\0');
        // A non-constant fill makes any chunk out of place show up in the unit's copy.
        for (int i = 0; i < page.size(); ++i)
            page[i] = static_cast<char>(i * 13 + 1);
        QByteArray packet;
        QByteArrayList replies;
        // Part 0 is a 16-byte header plus the first 496 page bytes, 512 in all. Parts 1 to 8 carry
        // 450 bytes each, and 496 + 8 × 450 = 4096. Part n goes out with code 0xBE + n, so the
        // last part uses 0xC6.
        auto send = [&](int part) {
            if (part == 0) {
                packet = QByteArray::fromHex("00001200" "01000000" "00000000" "00000000") + page.left(496);
            } else {
                packet = page.mid(496 + (part - 1) * 450, 450);
            }
            link.UsbStoreMsgInTxBuff(static_cast<uint8_t>(0xBE + part),
                                     reinterpret_cast<const uint8_t *>(packet.constData()), packet.size(), true);
        };
        // Each status reply to 0xBE through 0xC5 queues the next part from inside the handler. The
        // reply to 0xC6 ends the chain.
        connect(&link, &cBootloaderMKII::MsgReceived, &link, [&](uint cmd, uint8_t *data, uint size) {
            replies << messageBytes(static_cast<uint8_t>(cmd), QByteArray(reinterpret_cast<char *>(data), int(size)));
            if (cmd >= 0xBE && cmd < 0xC6)
                send(int(cmd) - 0xBE + 1);
        });
        link.setPollUsbEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(link.Connected(), 10000);
        // Only the first part is sent here; the other eight are sent by the handler above.
        send(0);
        QTRY_COMPARE(replies.size(), 9);
        for (int part = 0; part < 9; ++part)
            QCOMPARE(replies.at(part), messageBytes(static_cast<uint8_t>(0xBE + part), QByteArray(1, '\0')));
        // 512 bytes take 9 reports of up to 60 bytes, and each 450-byte part takes 8. So 9 + 8 × 8
        // = 73 reports.
        QCOMPARE(hidstub::writtenReports(id).size(), 73);
        QCOMPARE(hidstub::badWrites(), 0);
        QCOMPARE(hidstub::emulator(id)->receivedWith(0xC6).size(), 1);
    }

    // Run in a child process: hid_init and hid_exit once each for the whole
    // process, however many links came and went.
    void libraryOncePerProcess()
    {
        // With the variable set, this function runs as the child process. It builds and destroys
        // three links in each of two rounds, and hid_exit must not be called while links remain or
        // come and go. hid_init must have run once in total.
        if (qEnvironmentVariableIsSet("ORVIK_HIDSTUB_LIFECYCLE_LOG")) {
            for (int round = 0; round < 2; ++round) {
                auto a = makeLink(QStringLiteral("application"), 2);
                auto b = makeLink(QStringLiteral("application"), 3);
                auto c = makeLink(QStringLiteral("bootloader"));
                a.reset();
                QCOMPARE(hidstub::exitCalls(), 0);
            }
            QCOMPARE(hidstub::initCalls(), 1);
            return;
        }

        // As the parent, it reruns this test binary for this one function, with the variable
        // naming a log file in a temporary directory.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath(QStringLiteral("lifecycle.txt"));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVIK_HIDSTUB_LIFECYCLE_LOG"), log);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("libraryOncePerProcess")});
        // Allows up to 60 s, then requires a normal exit with code 0.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must hold exactly one init and one exit line, in that order, written over the
        // child's whole life.
        QCOMPARE(f.readAll(), QByteArray("init\nexit\n"));
    }
};

QTEST_GUILESS_MAIN(TestUsbConnection)
#include "tst_usbconnection.moc"
