#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class cBootloaderMKII;
class cTcpClient;

// The link an mkII update talks to its unit over, fixed when the staging
// starts: every packet, the program command and the reboot after it go
// there and nowhere else, whatever the routing would prefer meanwhile.
class UpdateLink
{
public:
    virtual ~UpdateLink() = default;
    // The unit's bootloader is still at the other end.
    virtual bool connected() const = 0;
    // Queues one message; the payload is copied.
    virtual void send(uint8_t cmd, const uint8_t *data, int size, bool waitForReply) = 0;
    // Drops every queued message whose command code lies in [firstCmd,
    // lastCmd]; returns how many went (messages or reports).
    virtual int dropQueued(uint8_t firstCmd, uint8_t lastCmd) = 0;
    // The unit's TCP address; empty over USB.
    virtual QString address() const = 0;
};

// The bootloader at the TCP link's present address.
std::unique_ptr<UpdateLink> tcpUpdateLink(cTcpClient *tcp);
// The mkII bootloader on USB.
std::unique_ptr<UpdateLink> usbUpdateLink(cBootloaderMKII *usb);
