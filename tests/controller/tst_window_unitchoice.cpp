// Two emulated units on one LAN that the test makes (a bridge with a veth
// pair to a network namespace per unit): choosing the other unit in the
// discovery dialog while connected switches to it without a new search.

#include "controller/mainwindow.h"
#include "tests/controller/testlan.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace windowtest;

class TestWindowUnitChoice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestLan m_lan;
    std::unique_ptr<MainWindow> m_window;

    QString statusText() const { return widget<QLabel>(m_window.get(), "labelConnectText")->text(); }
    int searches() const { return m_lan.searches(); }
    static void choose(const QString &address) { chooseInDialog(address); }

    // Both units listed, the window open with the USB unit seen and the
    // first listed unit shown and read.
    void showFirstListedBesideUsb(int usb)
    {
        writeIni(m_dir, QStringLiteral("[Network]\nsize=2\n1\\name=Hall\n1\\ip=%1\n2\\name=Bar\n2\\ip=%2\n")
                            .arg(m_lan.units[0].address, m_lan.units[1].address)
                            .toLatin1());
        m_window.reset(new MainWindow);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(usb), emu::code::GetMacAddress) >= 1, LongWait);
        emit widget<QComboBox>(m_window.get(), "comboBoxIpList")->activated(0);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[0].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
        m_lan.build(this);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_lan.tearDown();
    }

    // Every test meets both units in their applications.
    void cleanup()
    {
        m_window.reset();
        hidstub::reset();
        for (int i = 0; i < 2; ++i)
            m_lan.serveUnit(i, emu::UnitKind::MkIIApplication);
    }

    void choosingTheOtherUnitSwitchesWithoutASearch()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        // Both answer a search pass: the dialog offers them.
        choose(m_lan.units[0].address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[0].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!discoveryDialog()->isVisible(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);

        // The user searches again while connected and picks the other unit.
        widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->click();
        QTRY_VERIFY_WITH_TIMEOUT(discoveryDialog()->isVisible(), LongWait);
        // Both units have answered the pass.
        QTRY_COMPARE_WITH_TIMEOUT(discoveryDialog()->DevicesFound(), 2, LongWait);
        QTest::qWait(100);
        const int before = searches();
        logLines().clear();
        choose(m_lan.units[1].address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[1].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(!m_lan.units[0].server->hasClient());
        QVERIFY(m_lan.units[1].server->hasClient());

        // No search pass followed: no datagram, and the dialog stays hidden.
        QVERIFY(waitForTicks([this] { return m_lan.units[1].unit->received(); }));
        QTest::qWait(2500);
        QCOMPARE(searches(), before);
        QVERIFY(!discoveryDialog()->isVisible());
        QCOMPARE(discoveryDialog()->DevicesFound(), 2);
        QCOMPARE(statusText(), connectedText(m_lan.units[1].address));
    }

    // Every entry of the unit list connects when chosen: the one shown at
    // start, another one, and the same one again after its link dropped.
    void choosingListedUnits()
    {
        writeIni(m_dir, QStringLiteral("[Network]\nsize=2\n1\\name=Hall\n1\\ip=%1\n2\\name=Bar\n2\\ip=%2\n")
                            .arg(m_lan.units[0].address, m_lan.units[1].address)
                            .toLatin1());
        m_window.reset(new MainWindow);
        auto *list = widget<QComboBox>(m_window.get(), "comboBoxIpList");
        emit list->activated(0);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[0].address), LongWait);

        list->setCurrentIndex(1);
        emit list->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[1].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_lan.units[0].server->hasClient(), LongWait);

        m_lan.units[1].server->abortClient();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Orvik disconnected"), LongWait);
        emit list->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[1].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        // A drop is not a restart the window waits for.
        QVERIFY(logLines().filter(QStringLiteral("waitForRestartedUnit->")).isEmpty());
    }

    // Choosing the unit the window is connected to keeps the link (the
    // records are not read again) and closes the dialog.
    void choosingTheConnectedUnitKeepsTheLink()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        choose(m_lan.units[0].address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[0].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);

        widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->click();
        QTRY_VERIFY_WITH_TIMEOUT(discoveryDialog()->isVisible(), LongWait);
        // Both units have answered the pass.
        QTRY_COMPARE_WITH_TIMEOUT(discoveryDialog()->DevicesFound(), 2, LongWait);
        QTest::qWait(100);
        const int reads = m_lan.units[0].unit->receivedWith(emu::code::GetParameters).size();
        choose(m_lan.units[0].address);
        // The dialog closes, as it does for any other choice.
        QTRY_VERIFY_WITH_TIMEOUT(!discoveryDialog()->isVisible(), LongWait);
        QVERIFY(waitForTicks([this] { return m_lan.units[0].unit->received(); }));
        QTest::qWait(100);
        QVERIFY(m_lan.units[0].server->hasClient());
        QVERIFY(m_window->records().param.received());
        QCOMPARE(m_lan.units[0].unit->receivedWith(emu::code::GetParameters).size(), reads);
        QCOMPARE(statusText(), connectedText(m_lan.units[0].address));
    }

    // A first-generation unit on USB beside the listed units: when the user
    // goes from one listed unit to the other, the window asks the USB unit
    // again while the new link comes up, and the USB unit's answers say
    // nothing about the unit at the other end of the TCP link. The unit
    // chosen is shown as what it is and keeps its link.
    void choosingAListedUnitBesideAUsbUnit_data()
    {
        QTest::addColumn<bool>("bootloader");
        QTest::newRow("the other unit in its application") << false;
        QTest::newRow("the other unit in its bootloader") << true;
    }
    void choosingAListedUnitBesideAUsbUnit()
    {
        QFETCH(bool, bootloader);
        if (bootloader)
            m_lan.serveUnit(1, emu::UnitKind::MkIIBootloader);
        const int usb = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
        showFirstListedBesideUsb(usb);
        if (QTest::currentTestFailed())
            return;
        auto *list = widget<QComboBox>(m_window.get(), "comboBoxIpList");

        QStringList shown;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            if (shown.isEmpty() || shown.last() != statusText())
                shown << statusText();
        });
        sampler.start(1);
        const QString chosen = QStringLiteral("Orvik mkII: connected [TCP IP: %1 - %2]")
                                   .arg(m_lan.units[1].address, QLatin1String(bootloader ? "Bootloader" : "Application"));
        const QString wrong = QStringLiteral("Orvik mkII: connected [TCP IP: %1 - %2]")
                                  .arg(m_lan.units[1].address, QLatin1String(bootloader ? "Application" : "Bootloader"));
        list->setCurrentIndex(1);
        emit list->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), chosen, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(m_lan.units[1].unit->received(), emu::code::GetEthParameters), 1, LongWait);
        // Past the link's heartbeat: a request the unit never answers would
        // have dropped it.
        QVERIFY(!QTest::qWaitFor([&] { return statusText() != chosen; }, 6000));
        QVERIFY2(!shown.contains(wrong), qPrintable(shown.join(QLatin1String(" | "))));
        QVERIFY(m_lan.units[1].server->hasClient());
        if (bootloader)
            QCOMPARE(countOf(m_lan.units[1].unit->received(), emu::code::GetParameters), 0);
        else
            QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
    }

    // The same, with the USB unit's answers held back until the listed unit
    // chosen has been read: the USB unit's records, asked while the new link
    // came up, are no records of the listed unit. The window keeps showing
    // the listed unit's own, and an edit sends the listed unit its own record.
    void usbUnitsLateRecordsAreNotTheListedUnits()
    {
        const int usb = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
        emu::UnitEmulator *usbUnit = hidstub::emulator(usb);
        QByteArray usbParams = usbUnit->parameters();
        usbParams[emu::param::Illumination] = char(17);
        usbParams[emu::param::TheaterMode] = char(1);
        QVERIFY(usbUnit->setParameters(usbParams));
        QByteArray usbInfo = usbUnit->information();
        for (int i = 0; i < 8; ++i)
            usbInfo[i] = 'U';
        QVERIFY(usbUnit->setInformation(usbInfo));
        showFirstListedBesideUsb(usb);
        if (QTest::currentTestFailed())
            return;
        auto *list = widget<QComboBox>(m_window.get(), "comboBoxIpList");

        emu::UnitEmulator *chosen = m_lan.units[1].unit.get();
        const QByteArray ownParams = chosen->parameters();
        const QByteArray ownInfo = chosen->information();
        QVERIFY(ownParams != usbParams);
        const int usbReads = countOf(hidstub::deliveredMessages(usb), emu::code::GetParameters);
        hidstub::setReplyDelivery(usb, hidstub::Delivery::Held);
        list->setCurrentIndex(1);
        emit list->activated(1);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[1].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received() && m_window->records().info.received(),
                                 LongWait);
        // The window fell back to the USB unit on the way and asked it.
        QTRY_VERIFY_WITH_TIMEOUT(countOf(hidstub::deliveredMessages(usb), emu::code::GetParameters) > usbReads,
                                 LongWait);
        QVERIFY(hidstub::heldCount(usb) > 0);
        hidstub::setReplyDelivery(usb, hidstub::Delivery::Immediate);
        hidstub::releaseHeld(usb);
        QTRY_COMPARE_WITH_TIMEOUT(hidstub::pendingInput(usb), 0, LongWait);
        QVERIFY(waitForTicks([chosen] { return chosen->received(); }, 2));

        auto bytes = [](const auto &record) {
            return QByteArray(reinterpret_cast<const char *>(&record), int(sizeof record));
        };
        QCOMPARE(bytes(m_window->records().param.lastSent), ownParams);
        QCOMPARE(bytes(m_window->records().info.lastSent), ownInfo);
        auto *illumination = widget<QSpinBox>(m_window.get(), "spinBoxDisplayIllumination");
        QCOMPARE(illumination->value(), int(uint8_t(ownParams.at(emu::param::Illumination))));

        // An edit goes out with the listed unit's record around it.
        chosen->clearReceived();
        performEdit(m_window.get(), EditSpinBox);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(chosen->received(), emu::code::SetParameters), 1, LongWait);
        QByteArray expected = ownParams;
        expected.replace(emu::param::SanctionDelay, 2, QByteArray("\xd0\x02", 2));
        QTRY_COMPARE_WITH_TIMEOUT(chosen->parameters().left(emu::param::Crc), expected.left(emu::param::Crc),
                                  LongWait);
        QCOMPARE(statusText(), connectedText(m_lan.units[1].address));
    }
};

WINDOWTEST_MAIN(TestWindowUnitChoice)
#include "tst_window_unitchoice.moc"
