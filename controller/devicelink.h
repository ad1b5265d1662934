#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

// Connection state of every link object, read at the moment of use. Several
// members can hold at once (a unit on USB and another on TCP); the routing
// and the connection handling each pick one by a fixed order of preference.
struct DeviceLink
{
    bool UsbApp = false;      // first-generation application link has a device open
    bool UsbAppMkII = false;  // mkII application link has a device open
    bool UsbBoot = false;     // first-generation bootloader connected
    bool UsbBootMkII = false; // mkII bootloader link connected
    bool Tcp = false;         // TCP link connected
    bool TcpAppMkII = false;  // TCP peer identified as an mkII application
    bool TcpBootMkII = false; // TCP peer identified as an mkII bootloader

    // One log line per member, in the order above.
    QStringList logLines() const;
};

// Where StoreMsgInTxBuff hands a message.
enum class RouteTarget {
    Tcp,
    UsbAppMkII,
    UsbApp,
    UsbBootMkII,
    DropSilent, // only the first-generation bootloader: it has no message channel
    DropLogged, // nothing connected
};

RouteTarget routeFor(const DeviceLink &link);

// The branch ConnectionChange takes.
enum class ConnectionBranch {
    TcpApp,
    TcpBoot,
    TcpUnidentified,
    UsbBoot,
    UsbBootMkII,
    UsbApp,
    UsbAppMkII,
    None,
};

ConnectionBranch connectionBranch(const DeviceLink &link);

// Status text of a branch, translated in the window's context. hostName is
// used by the identified TCP branches only.
QString connectionStatusText(ConnectionBranch branch, const QString &hostName);

// Status text while the window waits for the restarting unit at hostName.
QString waitingStatusText(const QString &hostName);

struct LinkRequest
{
    uint8_t cmd = 0;
    bool wait = false;
    bool operator==(const LinkRequest &o) const { return cmd == o.cmd && wait == o.wait; }
};

// Requests sent, in order and without payload, when a branch is taken.
QVector<LinkRequest> connectionRequests(ConnectionBranch branch);

// Kind of peer a serial-number reply over TCP tells: 6 or 8 bytes come from
// an application, any other length from a bootloader.
inline bool serialReplyFromApplication(unsigned size) { return size == 6 || size == 8; }
