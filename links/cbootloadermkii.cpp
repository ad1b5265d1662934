/*
 * Adapts the USB link to the mkII bootloader to the cMessageLink interface. It matches
 * cApplication except for its transport setup: each call is forwarded to one UsbTransport built
 * from BootloaderSetup, which owns queueing, pending state and device open and close. TimeOut
 * drives the transport's service tick. The polling and saving ticks are passed on without checking
 * whether the device is open.
 */
#include "links/cbootloadermkii.h"

namespace {

// A different vendor and product from the application link, so this transport looks for the
// bootloader device; the other values are interpreted by UsbTransport.
const UsbTransport::Setup BootloaderSetup = {
    0x16D0,
    0x0E9B,
    1000,
    true,
    "UsbRescan-> bootloader device connected!",
    "UsbDisableOnError-> bootloader device disconnected!",
};

} // namespace

cBootloaderMKII::cBootloaderMKII(QObject *parent)
    : cMessageLink(parent)
    , m_usb(BootloaderSetup, this)
{
}

cBootloaderMKII::~cBootloaderMKII() = default;

// The transport's result is dropped here; StoreMsg returns it.
void cBootloaderMKII::UsbStoreMsgInTxBuff(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    m_usb.storeMessage(Cmd, pData, size, WaitForReply);
}

bool cBootloaderMKII::StoreMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    return m_usb.storeMessage(Cmd, pData, size, WaitForReply);
}

void cBootloaderMKII::StorePolledMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    // The trailing true marks a polled request: queued only when none of its kind is pending, and
    // first to give way when full.
    m_usb.storeMessage(Cmd, pData, size, WaitForReply, true);
}

bool cBootloaderMKII::UsbPending(uint8_t Cmd) const
{
    return m_usb.pending(Cmd);
}

int cBootloaderMKII::QueueLength() const
{
    return m_usb.queuedReports();
}

int cBootloaderMKII::DropQueued(uint8_t firstCmd, uint8_t lastCmd)
{
    return m_usb.dropQueued(firstCmd, lastCmd);
}

bool cBootloaderMKII::PollUsbEnabled() const { return m_usb.pollEnabled(); }
void cBootloaderMKII::setPollUsbEnabled(bool enabled) { m_usb.setPollEnabled(enabled); }
bool cBootloaderMKII::Connected() const { return m_usb.isOpen(); }
ushort cBootloaderMKII::PID() const { return m_usb.productId(); }
void cBootloaderMKII::setPID(ushort pid) { m_usb.setProductId(pid); }

// Every transport service step happens on this tick; without a timer connected to it, nothing is
// written or read.
void cBootloaderMKII::TimeOut() { m_usb.serviceTick(); }

// Its polling and saving timers run only from an open until the next scan
// that stops them, so the ticks pass on unconditionally.
void cBootloaderMKII::PollTimeOut() { emit PollingInterval(); }
void cBootloaderMKII::SaveTimeOut() { emit SavingInterval(); }
