// Two emulated units on one LAN that the test makes (a bridge with a veth
// pair to a network namespace per unit): choosing the other unit in the
// discovery dialog while connected switches to it without a new search.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "links/udpbroadcast.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/discoveryresponder.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/netnsscope.h"
#include "tools/emulator/unitemulator.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace windowtest;

namespace {

struct LanUnit
{
    QString ns;
    QString address;
    std::unique_ptr<emu::UnitEmulator> unit;
    std::unique_ptr<emu::TcpServer> server;
    std::unique_ptr<emu::DiscoveryResponder> responder;
    int searches = 0;
};

} // namespace

class TestWindowUnitChoice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    LanUnit m_units[2];
    std::unique_ptr<MainWindow> m_window;

    QString statusText() const { return widget<QLabel>(m_window.get(), "labelConnectText")->text(); }
    int searches() const { return m_units[0].searches + m_units[1].searches; }

    // Picks the unit at `address` in the shown dialog and presses Connect.
    void choose(const QString &address)
    {
        UdpBroadcast *d = discoveryDialog();
        QTRY_VERIFY_WITH_TIMEOUT(d->isVisible() && d->DevicesFound() == 2, 10000);
        auto *chooser = d->findChild<QComboBox *>(QStringLiteral("comboBoxFoundDevices"));
        const int index = chooser->findData(address);
        QVERIFY(index >= 0);
        chooser->setCurrentIndex(index);
        d->findChild<QPushButton *>(QStringLiteral("pushButtonConnect"))->click();
    }

    QString connectedText(const QString &address) const
    {
        return QStringLiteral("Orvik mkII: connected [TCP IP: %1 - Application]").arg(address);
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
        QString errors;
        QVERIFY2(ip({"link", "add", "ochbr", "type", "bridge"}, &errors), qPrintable(errors));
        QVERIFY2(ip({"addr", "add", "10.231.9.1/24", "brd", "10.231.9.255", "dev", "ochbr"}, &errors),
                 qPrintable(errors));
        QVERIFY2(ip({"link", "set", "ochbr", "up"}, &errors), qPrintable(errors));
        for (int i = 0; i < 2; ++i) {
            LanUnit &u = m_units[i];
            u.ns = QStringLiteral("orvikch%1u%2").arg(QCoreApplication::applicationPid()).arg(i);
            u.address = QStringLiteral("10.231.9.%1").arg(i + 2);
            const QString host = QStringLiteral("och%1a").arg(i);
            const QString peer = QStringLiteral("och%1b").arg(i);
            QVERIFY2(ip({"netns", "add", u.ns}, &errors), qPrintable(errors));
            QVERIFY2(ip({"link", "add", host, "type", "veth", "peer", "name", peer, "netns", u.ns}, &errors),
                     qPrintable(errors));
            QVERIFY2(ip({"link", "set", host, "master", "ochbr"}, &errors), qPrintable(errors));
            QVERIFY2(ip({"link", "set", host, "up"}, &errors), qPrintable(errors));
            QVERIFY2(ip({"-n", u.ns, "addr", "add", u.address + "/24", "brd", "10.231.9.255", "dev", peer}, &errors),
                     qPrintable(errors));
            QVERIFY2(ip({"-n", u.ns, "link", "set", peer, "up"}, &errors), qPrintable(errors));
            QVERIFY2(ip({"-n", u.ns, "link", "set", "lo", "up"}, &errors), qPrintable(errors));

            emu::NetnsScope inside(QStringLiteral("/run/netns/") + u.ns);
            QVERIFY2(inside.ok(), qPrintable(inside.errorString()));
            u.unit.reset(new emu::UnitEmulator(emu::UnitKind::MkIIApplication));
            u.server.reset(new emu::TcpServer(u.unit.get()));
            QVERIFY2(u.server->listen(QHostAddress(u.address), cTcpClient::DefaultPort),
                     qPrintable(u.server->errorString()));
            u.responder.reset(new emu::DiscoveryResponder);
            u.responder->setName(QByteArray("Orvik_mkII-") + QByteArray::number(i + 1));
            QByteArray mac = QByteArray::fromHex("001a2b3c4d50");
            mac[5] = char(0x50 + i);
            u.responder->setMac(mac);
            QVERIFY2(u.responder->bind(QHostAddress::AnyIPv4), qPrintable(u.responder->errorString()));
            connect(u.responder.get(), &emu::DiscoveryResponder::requestReceived, this, [&u] { ++u.searches; });
        }
    }

    void cleanupTestCase()
    {
        m_window.reset();
        for (LanUnit &u : m_units) {
            u.responder.reset();
            u.server.reset();
            u.unit.reset();
            ip({"netns", "delete", u.ns});
        }
        ip({"link", "delete", "ochbr"});
    }

    void choosingTheOtherUnitSwitchesWithoutASearch()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        // Both answer a search pass: the dialog offers them.
        choose(m_units[0].address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_units[0].address), LongWait);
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
        choose(m_units[1].address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_units[1].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(!m_units[0].server->hasClient());
        QVERIFY(m_units[1].server->hasClient());

        // No search pass followed: no datagram, and the dialog stays hidden.
        QVERIFY(waitForTicks([this] { return m_units[1].unit->received(); }));
        QTest::qWait(2500);
        QCOMPARE(searches(), before);
        QVERIFY(!discoveryDialog()->isVisible());
        QCOMPARE(discoveryDialog()->DevicesFound(), 2);
        QCOMPARE(statusText(), connectedText(m_units[1].address));
    }

    // Choosing the unit the window is connected to keeps the link: the
    // records are not read again.
    void choosingTheConnectedUnitKeepsTheLink()
    {
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        choose(m_units[0].address);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), connectedText(m_units[0].address), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);

        widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->click();
        QTRY_VERIFY_WITH_TIMEOUT(discoveryDialog()->isVisible(), LongWait);
        // Both units have answered the pass.
        QTRY_COMPARE_WITH_TIMEOUT(discoveryDialog()->DevicesFound(), 2, LongWait);
        QTest::qWait(100);
        const int reads = m_units[0].unit->receivedWith(emu::code::GetParameters).size();
        choose(m_units[0].address);
        QVERIFY(waitForTicks([this] { return m_units[0].unit->received(); }));
        QTest::qWait(100);
        QVERIFY(m_units[0].server->hasClient());
        QVERIFY(m_window->records().param.received());
        QCOMPARE(m_units[0].unit->receivedWith(emu::code::GetParameters).size(), reads);
        QCOMPARE(statusText(), connectedText(m_units[0].address));
    }
};

WINDOWTEST_MAIN(TestWindowUnitChoice)
#include "tst_window_unitchoice.moc"
