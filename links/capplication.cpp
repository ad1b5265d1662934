/*
 * Adapts the USB link to the application firmware to the cMessageLink interface. Every queue,
 * pending, drop and property call is passed straight to one UsbTransport built from
 * ApplicationSetup, which does the framing, queueing and device handling. The timer slots feed the
 * transport's service tick and pass the polling and saving ticks on while the device is open.
 */
#include "links/capplication.h"

namespace {

// Handed to the transport at construction; the vendor 0x0483 and product 3 match the class comment
// for the mkII application.
const UsbTransport::Setup ApplicationSetup = {
    0x0483,
    3,
    100,
    false,
    "UsbRescan-> application device connected!",
    "UsbDisableOnError-> application device disconnected!",
};

} // namespace

cApplication::cApplication(QObject *parent)
    : cMessageLink(parent)
    , m_usb(ApplicationSetup, this)
{
}

cApplication::~cApplication() = default;

// The transport's result is dropped here; StoreMsg returns it.
void cApplication::UsbStoreMsgInTxBuff(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    m_usb.storeMessage(Cmd, pData, size, WaitForReply);
}

bool cApplication::StoreMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    return m_usb.storeMessage(Cmd, pData, size, WaitForReply);
}

void cApplication::StorePolledMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    // The trailing true marks the message as a polled request, so the transport applies the polled
    // rules from the header.
    m_usb.storeMessage(Cmd, pData, size, WaitForReply, true);
}

bool cApplication::UsbPending(uint8_t Cmd) const
{
    return m_usb.pending(Cmd);
}

int cApplication::QueueLength() const
{
    return m_usb.queuedReports();
}

int cApplication::DropQueued(uint8_t firstCmd, uint8_t lastCmd)
{
    return m_usb.dropQueued(firstCmd, lastCmd);
}

bool cApplication::PollUsbEnabled() const { return m_usb.pollEnabled(); }
void cApplication::setPollUsbEnabled(bool enabled) { m_usb.setPollEnabled(enabled); }
bool cApplication::Connected() const { return m_usb.isOpen(); }
ushort cApplication::PID() const { return m_usb.productId(); }
void cApplication::setPID(ushort pid) { m_usb.setProductId(pid); }

void cApplication::TimeOut() { m_usb.serviceTick(); }

// Polling and saving ticks reach listeners only while the device is open, so a closed device sees
// no periodic requests.
void cApplication::PollTimeOut()
{
    if (m_usb.isOpen())
        emit PollingInterval();
}

void cApplication::SaveTimeOut()
{
    if (m_usb.isOpen())
        emit SavingInterval();
}
