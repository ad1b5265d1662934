#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// A message link to one unit: the TCP link and the USB links to the unit's
// application (either generation) and to the mkII bootloader. The window
// routes every command through it and the mkII update holds it for its unit;
// what one kind of link alone does (connecting to an address, identifying
// the peer, searching for a device) stays with its class. Each link delivers
// the unit's messages with its own MsgReceived signal.
class cMessageLink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Queues one message; the payload is copied before the call returns.
    virtual void StoreMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply) = 0;
    // A request repeated on a timer: queued only when none of its kind is
    // pending; gives way to any other message when the queue is full.
    virtual void StorePolledMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply) = 0;
    // What waits to be written: frames (TCP) or reports (USB).
    virtual int QueueLength() const = 0;
    // A message with this code is queued, or written and not yet answered
    // (over USB: not yet released).
    virtual bool Pending(uint8_t Cmd) const = 0;
    // Drops every queued message whose command code lies in [firstCmd,
    // lastCmd], the rest of one partly written included; returns how many
    // frames (TCP) or reports (USB) went.
    virtual int DropQueued(uint8_t firstCmd, uint8_t lastCmd) = 0;
    // A unit is at the other end: the socket is connected, the device open.
    virtual bool Connected() const = 0;
    // The unit's network address; empty over USB.
    virtual QString UnitAddress() const = 0;

signals:
    // A message has been written to the wire whole (over USB: its last
    // report).
    void MsgSent(uint Cmd);
};
