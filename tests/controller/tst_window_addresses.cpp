// What a window shows and sends, connected to emulated units (two on a test
// LAN over TCP, or one behind the USB stand-in), when the user edits the
// network address fields or turns the wheel over a slider: a field shows the
// unit's address or the user's edit, never another unit's or a stale one, and
// every value shown reaches the unit.

#include "controller/mainwindow.h"
#include "links/ctcplineedit.h"
#include "tests/controller/testlan.h"
#include "tests/controller/windowtest.h"
#include "tests/widgets/widgettestutil.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/clseqslider.h"
#include "widgets/st_slider.h"
#include "widgets/st_spinbox.h"
#include "widgets/thresholdslider.h"
#include "widgets/timeslotspinbox.h"
#include "widgets/timeslottimeedit.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>

using namespace windowtest;

namespace {

// Keeps the window from searching the LAN while a USB unit is tested: the
// listed unit is shown, not connected to.
const QByteArray KnownUnitIni = "[Network]\nsize=1\n1\\name=Hall\n1\\ip=10.231.9.250\n";

QByteArray withGateway(QByteArray n, const char *gateway)
{
    std::memset(n.data() + emu::netconf::Gateway, 0, 16);
    std::memset(n.data() + emu::netconf::DnsServer, 0, 16);
    std::memcpy(n.data() + emu::netconf::Gateway, gateway, std::strlen(gateway));
    std::memcpy(n.data() + emu::netconf::DnsServer, gateway, std::strlen(gateway));
    return n;
}

// The offsets of the network record a gateway edit may change.
bool onlyGatewayChanged(const QByteArray &before, const QByteArray &after)
{
    for (int at : differingOffsets(before, after)) {
        const bool gateway = at >= emu::netconf::Gateway && at < emu::netconf::Gateway + 16;
        const bool dns = at >= emu::netconf::DnsServer && at < emu::netconf::DnsServer + 16;
        if (!gateway && !dns)
            return false;
    }
    return before.size() == after.size();
}

} // namespace

class TestWindowAddresses : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestLan m_lan;
    std::unique_ptr<MainWindow> m_window;
    int m_usb = -1; // USB device; -1: the first LAN unit over TCP

    emu::UnitEmulator *unit() const { return m_usb >= 0 ? hidstub::emulator(m_usb) : m_lan.units[0].unit.get(); }
    QVector<emu::Message> delivered() const
    {
        return m_usb >= 0 ? hidstub::deliveredMessages(m_usb) : m_lan.units[0].unit->received();
    }
    void clearDelivered()
    {
        if (m_usb >= 0)
            hidstub::clearWritten(m_usb);
        for (LanUnit &u : m_lan.units)
            u.unit->clearReceived();
    }

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(m_window.get(), name);
    }
    cTcpLineEdit *field(const char *name) const { return w<cTcpLineEdit>(name); }
    QString statusText() const { return w<QLabel>("labelConnectText")->text(); }

    QByteArray windowNetwork() const
    {
        const typeNetconfData &n = m_window->records().net.working;
        return QByteArray(reinterpret_cast<const char *>(&n), sizeof n);
    }

    // A shown, active window connected to a unit of `kind` prepared by
    // `prepare`: over the USB stand-in, or the first LAN unit chosen in the
    // discovery dialog.
    void connectUnit(bool usb, const std::function<void(emu::UnitEmulator *)> &prepare,
                     emu::UnitKind kind = emu::UnitKind::MkIIApplication)
    {
        if (usb) {
            writeIni(m_dir, KnownUnitIni);
            m_usb = hidstub::addDevice(kind);
        } else {
            writeIni(m_dir, QByteArray());
        }
        prepare(unit());
        m_window.reset(new MainWindow);
        m_window->show();
        if (usb)
            activateWindow();
        else {
            chooseInDialog(m_lan.units[0].address);
            QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_lan.units[0].address), LongWait);
            QTRY_VERIFY_WITH_TIMEOUT(!discoveryDialog()->isVisible(), LongWait);
            activateWindow();
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        if (kind != emu::UnitKind::FirstGenApplication)
            QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        enterServiceMode(m_window.get());
        clearDelivered();
    }

    // The window active again once the discovery dialog has closed.
    void activateWindow()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), LongWait));
    }

    void focus(QWidget *control)
    {
        showPageOf(m_window.get(), control);
        QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(control->objectName()));
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY2(control->hasFocus(), qPrintable(control->objectName()));
    }

    // Types `keys` over the field's whole text (empty: erases it), optionally
    // clicks inside it, then leaves it with Tab.
    void typeInto(cTcpLineEdit *f, const QString &keys, bool click = false, bool leave = true)
    {
        focus(f);
        f->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(f, Qt::Key_Backspace);
        else
            QTest::keyClicks(f, keys);
        if (click)
            QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(5, f->height() / 2));
        if (leave) {
            QTest::keyClick(f, Qt::Key_Tab);
            QTRY_VERIFY(!f->hasFocus());
        }
    }

    // Lets the saving tick run a few times: the clock requests among
    // `messages` show that it had the chance to send.
    static void letTicksRun(const std::function<QVector<emu::Message>()> &messages)
    {
        QVERIFY(waitForTicks(messages, 4));
    }
    void letTicksRun()
    {
        letTicksRun([this] { return delivered(); });
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
        m_lan.build(this);
    }

    void cleanupTestCase() { m_lan.tearDown(); }

    void cleanup()
    {
        m_window.reset();
        hidstub::reset();
        m_usb = -1;
        for (LanUnit &u : m_lan.units) {
            u.unit->clearFailureModes();
            u.unit->resetToDefaults();
            u.unit->clearReceived();
            u.server->setReplyDelay(0);
        }
    }

    // Connected to unit A (gateway 192.168.1.1), the user switches to unit B
    // (no gateway), erases B's gateway field and passes the address fields:
    // neither unit receives anything, and the fields show B's addresses.
    // The gateway the user then sets reaches B alone, beside B's own values.
    void otherUnitsGatewayIsNotWritten()
    {
        LanUnit &a = m_lan.units[0];
        LanUnit &b = m_lan.units[1];
        QVERIFY(b.unit->setNetwork(noGateway(b.unit->network())));
        const QByteArray aNetwork = a.unit->network();
        const QByteArray bNetwork = b.unit->network();
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        m_window->show();
        chooseInDialog(a.address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(a.address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        cTcpLineEdit *gateway = field("lineEditGatewayAddress");
        QCOMPARE(gateway->text(), QStringLiteral("192.168.001.001"));

        w<QPushButton>("pushButtonSearchDevice")->click();
        chooseInDialog(b.address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(b.address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!discoveryDialog()->isVisible(), LongWait);
        activateWindow();
        QCOMPARE(gateway->text(), QStringLiteral("000.000.000.000"));
        enterServiceMode(m_window.get());
        clearDelivered();

        typeInto(gateway, QString());
        QCOMPARE(gateway->text(), QStringLiteral("000.000.000.000"));
        for (const char *name : {"lineEditIpAddress", "lineEditGatewayAddress", "lineEditSubnet"}) {
            focus(field(name));
            QTest::keyClick(field(name), Qt::Key_Tab);
        }
        letTicksRun([&b] { return b.unit->received(); });
        QCOMPARE(setCommandsIn(a.unit->received()), QString());
        QCOMPARE(setCommandsIn(b.unit->received()), QString());
        QCOMPARE(a.unit->network(), aNetwork);
        QCOMPARE(b.unit->network(), bNetwork);
        QVERIFY(!m_window->records().net.differs());
        QCOMPARE(field("lineEditIpAddress")->text(), QStringLiteral("192.168.001.020"));
        QCOMPARE(gateway->text(), QStringLiteral("000.000.000.000"));
        QCOMPARE(field("lineEditSubnet")->text(), QStringLiteral("255.255.255.000"));
        QCOMPARE(field("lineEditDNS")->text(), QStringLiteral("000.000.000.000"));

        typeInto(gateway, QStringLiteral("10.231.9.1"));
        QTRY_COMPARE_WITH_TIMEOUT(netText(b.unit->network(), emu::netconf::Gateway), QByteArray("10.231.9.1"), LongWait);
        QCOMPARE(netText(b.unit->network(), emu::netconf::DnsServer), QByteArray("10.231.9.1"));
        QVERIFY(onlyGatewayChanged(bNetwork, b.unit->network()));
        QCOMPARE(countOf(b.unit->received(), emu::code::SetEthParameters), 1);
        QCOMPARE(setCommandsIn(a.unit->received()), QString());
        QCOMPARE(a.unit->network(), aNetwork);
        // The read-back shows the DNS server following the gateway.
        QTRY_COMPARE_WITH_TIMEOUT(field("lineEditDNS")->text(), QStringLiteral("010.231.009.001"), LongWait);
        QCOMPARE(windowNetwork(), b.unit->network());
        QCOMPARE(gateway->text(), QStringLiteral("010.231.009.001"));
    }

    // What the user leaves in the gateway field (unit's gateway
    // 192.168.1.20): what the field shows and what the unit receives. An
    // empty group reads as 0, a click keeps the typing, a group above 255
    // puts the field back and sends nothing.
    void typedGatewayReachesTheUnit_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("keys"); // empty: erased
        QTest::addColumn<bool>("click");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("sent"); // null: nothing sent
        for (const bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            QTest::addRow("%s: part typed, click", link)
                << usb << "10.0.5" << true << "010.000.005.000" << QByteArray("10.0.5.0");
            QTest::addRow("%s: emptied", link) << usb << "" << false << "000.000.000.000" << QByteArray("0.0.0.0");
            QTest::addRow("%s: group above 255", link)
                << usb << "10.300.1.1" << false << "192.168.001.020" << QByteArray();
        }
    }
    void typedGatewayReachesTheUnit()
    {
        QFETCH(bool, usb);
        QFETCH(QString, keys);
        QFETCH(bool, click);
        QFETCH(QString, shown);
        QFETCH(QByteArray, sent);
        connectUnit(usb, [](emu::UnitEmulator *u) {
            QVERIFY(u->setNetwork(withGateway(u->network(), "192.168.1.20")));
        });
        cTcpLineEdit *gateway = field("lineEditGatewayAddress");
        QCOMPARE(gateway->text(), QStringLiteral("192.168.001.020"));
        const QByteArray before = unit()->network();

        typeInto(gateway, keys, click);
        QCOMPARE(gateway->text(), shown);
        if (sent.isNull()) {
            letTicksRun();
            QCOMPARE(setCommandsIn(delivered()), QString());
            QCOMPARE(unit()->network(), before);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(netText(unit()->network(), emu::netconf::Gateway), sent, LongWait);
            QCOMPARE(netText(unit()->network(), emu::netconf::DnsServer), sent);
            QVERIFY(onlyGatewayChanged(before, unit()->network()));
            // The read-back shows the DNS server following the gateway.
            QTRY_COMPARE_WITH_TIMEOUT(field("lineEditDNS")->text(), shown, LongWait);
            QCOMPARE(windowNetwork(), unit()->network());
            letTicksRun();
            QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 1);
            QCOMPARE(countOf(delivered(), emu::code::SetParameters), 0);
        }
        QCOMPARE(gateway->text(), shown);
    }

    // The unit refuses the gateway the user set: the read-back shows the
    // unit's empty gateway, a focus pass sends nothing, and the same edit made
    // again is sent again.
    void refusedGatewayShowsTheUnits_data() { addLinkRows(); }
    void refusedGatewayShowsTheUnits()
    {
        QFETCH(bool, usb);
        connectUnit(usb, [](emu::UnitEmulator *u) {
            QVERIFY(u->setNetwork(noGateway(u->network())));
            u->setStatusReply(emu::code::SetEthParameters, emu::status::ChecksumFault);
        });
        cTcpLineEdit *gateway = field("lineEditGatewayAddress");
        QCOMPARE(gateway->text(), QStringLiteral("000.000.000.000"));
        const QByteArray before = unit()->network();

        typeInto(gateway, QStringLiteral("10.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetEthParameters), 1, LongWait);
        const emu::Message set = unit()->receivedWith(emu::code::SetEthParameters).last();
        QCOMPARE(netText(set.payload, emu::netconf::Gateway), QByteArray("10.0.0.1"));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetEthParameters) >= 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(gateway->text(), QStringLiteral("000.000.000.000"), LongWait);
        QCOMPARE(windowNetwork(), before);

        focus(gateway);
        QTest::keyClick(gateway, Qt::Key_Tab);
        letTicksRun();
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 1);
        QCOMPARE(gateway->text(), QStringLiteral("000.000.000.000"));
        QCOMPARE(unit()->network(), before);

        unit()->clearFailureModes();
        typeInto(gateway, QStringLiteral("10.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(netText(unit()->network(), emu::netconf::Gateway), QByteArray("10.0.0.1"), LongWait);
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 2);
        QTRY_COMPARE_WITH_TIMEOUT(field("lineEditDNS")->text(), QStringLiteral("010.000.000.001"), LongWait);
        QCOMPARE(windowNetwork(), unit()->network());
        QCOMPARE(gateway->text(), QStringLiteral("010.000.000.001"));
    }

    // The user types a gateway while the read-back of an IP edit is on its
    // way (replies delayed): the record that comes back shows the new IP
    // address and leaves the typing alone; leaving the field sends the
    // gateway, beside the unit's other values.
    void gatewayTypedDuringReadBackReachesTheUnit()
    {
        connectUnit(false, [](emu::UnitEmulator *u) { QVERIFY(u->setNetwork(noGateway(u->network()))); });
        m_lan.units[0].server->setReplyDelay(1500);
        cTcpLineEdit *gateway = field("lineEditGatewayAddress");

        typeInto(field("lineEditIpAddress"), QStringLiteral("192.168.1.30"));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetEthParameters), 1, LongWait);
        typeInto(gateway, QStringLiteral("10.0.0.1"), false, false);
        QCOMPARE(gateway->text(), QStringLiteral("10.0.0.1"));
        QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetEthParameters) >= 1, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(field("lineEditIpAddress")->text(), QStringLiteral("192.168.001.030"), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().net.received(), LongWait);
        QCOMPARE(gateway->text(), QStringLiteral("10.0.0.1"));
        const QByteArray before = unit()->network();

        QTest::keyClick(gateway, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(netText(unit()->network(), emu::netconf::Gateway), QByteArray("10.0.0.1"), LongWait);
        QVERIFY(onlyGatewayChanged(before, unit()->network()));
        letTicksRun();
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 2);
        QTRY_COMPARE_WITH_TIMEOUT(windowNetwork(), unit()->network(), LongWait);
        QCOMPARE(gateway->text(), QStringLiteral("010.000.000.001"));
        QCOMPARE(field("lineEditIpAddress")->text(), QStringLiteral("192.168.001.030"));
    }

    // Every report-on-release control of the form takes the focus from the
    // wheel, sliders as spin boxes do, so that leaving it reports a wheel
    // change.
    void valueControlsTakeTheFocusFromTheWheel()
    {
        writeIni(m_dir, KnownUnitIni);
        m_window.reset(new MainWindow);
        int controls = 0;
        for (QWidget *c : m_window->findChildren<QWidget *>()) {
            if (!qobject_cast<st_spinbox *>(c) && !qobject_cast<st_slider *>(c) && !qobject_cast<ThresholdSlider *>(c)
                && !qobject_cast<clsEqSlider *>(c) && !qobject_cast<TimeSlotSpinBox *>(c)
                && !qobject_cast<TimeSlotTimeEdit *>(c))
                continue;
            ++controls;
            QVERIFY2(c->focusPolicy() == Qt::WheelFocus, qPrintable(c->objectName()));
        }
        // 15 spin boxes, 7 sliders, 8 threshold sliders, 31 equaliser bands,
        // 21 + 7 time-slot editors.
        QCOMPARE(controls, 15 + 7 + 8 + 31 + 21 + 7);
    }

    // A wheel turn over a slider while another control has the focus, then
    // Tab: the unit holds the value the slider (and its spin box) shows, and
    // nothing else changed.
    void wheelOnSliderReachesTheUnit_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("slider");
        QTest::addColumn<QString>("spinBox"); // empty: none
        QTest::addColumn<QString>("elsewhere"); // has the focus before
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("stored"); // added to the shown value
        QTest::addColumn<int>("delta");
        const int mkII = int(emu::UnitKind::MkIIApplication);
        const int yeRd1 = emu::param::Displays + emu::param::DispThresholdYeRd;
        const int leq1 = emu::param::Displays + emu::param::DispLeqTime;
        QTest::newRow("threshold slider, tcp")
            << false << mkII << "horizontalSliderYeRd_1" << "spinBoxYeRd_1" << "spinBoxLeq_2" << yeRd1 << 0 << -120;
        QTest::newRow("threshold slider, usb")
            << true << mkII << "horizontalSliderYeRd_1" << "spinBoxYeRd_1" << "spinBoxLeq_2" << yeRd1 << 0 << -120;
        QTest::newRow("Leq slider, tcp")
            << false << mkII << "horizontalSliderLeq_1" << "spinBoxLeq_1" << "spinBoxLeq_2" << leq1 << 0 << 120;
        QTest::newRow("equaliser slider, first generation over usb")
            << true << int(emu::UnitKind::FirstGenApplication) << "EqSlider_5" << "" << "EqSlider_1"
            << emu::param::EqLevel + 4 << 12 << 120;
    }
    void wheelOnSliderReachesTheUnit()
    {
        QFETCH(bool, usb);
        QFETCH(int, kind);
        QFETCH(QString, slider);
        QFETCH(QString, spinBox);
        QFETCH(QString, elsewhere);
        QFETCH(int, offset);
        QFETCH(int, stored);
        QFETCH(int, delta);
        connectUnit(usb, [](emu::UnitEmulator *) {}, emu::UnitKind(kind));
        auto *s = m_window->findChild<QAbstractSlider *>(slider);
        QVERIFY(s);
        auto *box = spinBox.isEmpty() ? nullptr : m_window->findChild<QSpinBox *>(spinBox);
        focus(m_window->findChild<QWidget *>(elsewhere));
        QVERIFY(s->isVisible() && s->isEnabled());
        const QByteArray before = unit()->parameters();
        const int start = s->value();
        QCOMPARE(int(uint8_t(before.at(offset))), start + stored);

        testutil::userWheel(s, delta);
        QVERIFY(s->value() != start);
        if (box)
            QCOMPARE(box->value(), s->value());
        // The user moves on with Tab, from wherever the keyboard focus is.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() != focused);
        const int shown = s->value();

        QTRY_COMPARE_WITH_TIMEOUT(int(uint8_t(unit()->parameters().at(offset))), shown + stored, LongWait);
        QCOMPARE(differingOffsets(before, unit()->parameters()), QVector<int>{offset});
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->records().param.differs(), LongWait);
        letTicksRun();
        QCOMPARE(countOf(delivered(), emu::code::SetParameters), 1);
        QCOMPARE(countOf(delivered(), emu::code::SetEthParameters), 0);
        QCOMPARE(s->value(), shown);
        if (box)
            QCOMPARE(box->value(), shown);
    }
};

WINDOWTEST_MAIN(TestWindowAddresses)
#include "tst_window_addresses.moc"
