#pragma once

#include "links/cmessagelink.h"
#include "links/usbtransport.h"

#include <cstdint>

// USB link to a unit's application firmware (vendor 0x0483; product 2 for
// the first generation, 3 for the mkII).
class cApplication : public cMessageLink
{
    Q_OBJECT
    Q_PROPERTY(bool PollUsbEnabled READ PollUsbEnabled WRITE setPollUsbEnabled)
    Q_PROPERTY(bool Connected READ Connected)
    Q_PROPERTY(ushort PID READ PID WRITE setPID)

public:
    explicit cApplication(QObject *parent = nullptr);
    ~cApplication() override;

    // Queues one message (at most 900 payload bytes); the payload is copied.
    void UsbStoreMsgInTxBuff(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply);
    // As UsbStoreMsgInTxBuff.
    void StoreMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply) override;
    // Drops every queued message whose command code lies in [firstCmd,
    // lastCmd], the rest of one partly written included; returns the reports.
    int DropQueued(uint8_t firstCmd, uint8_t lastCmd) override;
    // A request repeated on a timer: queued only when none of its kind is
    // pending; gives way to any other message when the ring is full.
    void StorePolledMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply) override;
    // A message with this code is queued, or written and not yet released.
    bool UsbPending(uint8_t Cmd) const;
    // As UsbPending.
    bool Pending(uint8_t Cmd) const override { return UsbPending(Cmd); }
    // Reports waiting to be written.
    int QueueLength() const override;
    // No address over USB.
    QString UnitAddress() const override { return QString(); }

    bool PollUsbEnabled() const;
    void setPollUsbEnabled(bool enabled);
    bool Connected() const override;
    ushort PID() const;
    void setPID(ushort pid);

signals:
    void IsConnected();
    void IsDisConnected();
    void MsgReceived(uint Cmd, uint8_t *pData, uint size);
    void PollingInterval();
    void SavingInterval();

public slots:
    void TimeOut();
    void PollTimeOut();
    void SaveTimeOut();

private:
    UsbTransport m_usb;
};
