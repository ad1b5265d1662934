#pragma once

// Two emulated mkII units on one LAN that the test makes: a bridge with a
// veth pair to a network namespace per unit, where the unit serves TCP and
// answers the LAN search. The window, in the test's own namespace, finds
// both and offers them in the discovery dialog.

#include "links/ctcpclient.h"
#include "links/udpbroadcast.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/discoveryresponder.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/netnsscope.h"
#include "tools/emulator/unitemulator.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace windowtest {

struct LanUnit
{
    QString ns;
    QString address;
    std::unique_ptr<emu::UnitEmulator> unit;
    std::unique_ptr<emu::TcpServer> server;
    std::unique_ptr<emu::DiscoveryResponder> responder;
    int searches = 0;
};

struct TestLan
{
    LanUnit units[2];

    // Builds the LAN and starts both units (10.231.9.2 and 10.231.9.3);
    // failures are reported through QVERIFY.
    void build(QObject *context)
    {
        QString errors;
        QVERIFY2(ip({"link", "add", "ochbr", "type", "bridge"}, &errors), qPrintable(errors));
        QVERIFY2(ip({"addr", "add", "10.231.9.1/24", "brd", "10.231.9.255", "dev", "ochbr"}, &errors),
                 qPrintable(errors));
        QVERIFY2(ip({"link", "set", "ochbr", "up"}, &errors), qPrintable(errors));
        for (int i = 0; i < 2; ++i) {
            LanUnit &u = units[i];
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

            serveUnit(i, emu::UnitKind::MkIIApplication);
            emu::NetnsScope inside(netns(u));
            QVERIFY2(inside.ok(), qPrintable(inside.errorString()));
            u.responder.reset(new emu::DiscoveryResponder);
            u.responder->setName(QByteArray("Orvik_mkII-") + QByteArray::number(i + 1));
            QByteArray mac = QByteArray::fromHex("001a2b3c4d50");
            mac[5] = char(0x50 + i);
            u.responder->setMac(mac);
            QVERIFY2(u.responder->bind(QHostAddress::AnyIPv4), qPrintable(u.responder->errorString()));
            QObject::connect(u.responder.get(), &emu::DiscoveryResponder::requestReceived, context,
                             [&u] { ++u.searches; });
        }
    }

    static QString netns(const LanUnit &u) { return QStringLiteral("/run/netns/") + u.ns; }

    // A fresh unit of `kind` serves TCP at unit i's address, in place of
    // the one before.
    void serveUnit(int i, emu::UnitKind kind)
    {
        LanUnit &u = units[i];
        u.server.reset();
        emu::NetnsScope inside(netns(u));
        QVERIFY2(inside.ok(), qPrintable(inside.errorString()));
        u.unit.reset(new emu::UnitEmulator(kind));
        u.server.reset(new emu::TcpServer(u.unit.get()));
        u.server->setNetns(netns(u));
        QVERIFY2(u.server->listen(QHostAddress(u.address), cTcpClient::DefaultPort),
                 qPrintable(u.server->errorString()));
    }

    void tearDown()
    {
        for (LanUnit &u : units) {
            u.responder.reset();
            u.server.reset();
            u.unit.reset();
            ip({"netns", "delete", u.ns});
        }
        ip({"link", "delete", "ochbr"});
    }

    int searches() const { return units[0].searches + units[1].searches; }
};

// Picks the unit at `address` in the discovery dialog, once it offers both
// units, and presses Connect.
inline void chooseInDialog(const QString &address)
{
    UdpBroadcast *d = discoveryDialog();
    QVERIFY(d);
    QTRY_VERIFY_WITH_TIMEOUT(d->isVisible() && d->DevicesFound() == 2, LongWait);
    auto *chooser = d->findChild<QComboBox *>(QStringLiteral("comboBoxFoundDevices"));
    const int index = chooser->findData(address);
    QVERIFY(index >= 0);
    chooser->setCurrentIndex(index);
    d->findChild<QPushButton *>(QStringLiteral("pushButtonConnect"))->click();
}

inline QString connectedText(const QString &address)
{
    return QStringLiteral("Orvik mkII: connected [TCP IP: %1 - Application]").arg(address);
}

} // namespace windowtest
