#include "links/cbootloadermkii.h"

#include <QTimer>

namespace {

const UsbTransport::Setup BootloaderSetup = {
    0x16D0,
    0x0E9B,
    1000,
    true,
    "UsbRescan-> bootloader device connected!",
    "UsbDisableOnError-> bootloader device disconnected!",
};

QTimer *makeTimer(QObject *owner, const char *name)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    return timer;
}

} // namespace

cBootloaderMKII::cBootloaderMKII(QObject *parent)
    : QObject(parent)
    , m_serviceTimer(makeTimer(this, "serviceTimer"))
    , m_pollingTimer(makeTimer(this, "pollingTimer"))
    , m_savingTimer(makeTimer(this, "savingTimer"))
    , m_usb(BootloaderSetup, m_serviceTimer, m_pollingTimer, m_savingTimer,
            UsbTransport::Hooks{[this] { emit IsConnected(); },
                                [this] { emit IsDisConnected(); },
                                [this](uint cmd, uint8_t *data, uint size) { emit MsgReceived(cmd, data, size); }})
{
    connect(m_serviceTimer, &QTimer::timeout, this, &cBootloaderMKII::TimeOut);
    connect(m_pollingTimer, &QTimer::timeout, this, &cBootloaderMKII::PollTimeOut);
    connect(m_savingTimer, &QTimer::timeout, this, &cBootloaderMKII::SaveTimeOut);
}

cBootloaderMKII::~cBootloaderMKII() = default;

void cBootloaderMKII::UsbStoreMsgInTxBuff(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    m_usb.storeMessage(Cmd, pData, size, WaitForReply);
}

bool cBootloaderMKII::PollUsbEnabled() const { return m_usb.pollEnabled(); }
void cBootloaderMKII::setPollUsbEnabled(bool enabled) { m_usb.setPollEnabled(enabled); }
bool cBootloaderMKII::Connected() const { return m_usb.isOpen(); }
ushort cBootloaderMKII::PID() const { return m_usb.productId(); }
void cBootloaderMKII::setPID(ushort pid) { m_usb.setProductId(pid); }

void cBootloaderMKII::TimeOut() { m_usb.serviceTick(); }

// Its polling and saving timers run only from an open until the next scan
// that stops them, so the ticks pass on unconditionally.
void cBootloaderMKII::PollTimeOut() { emit PollingInterval(); }
void cBootloaderMKII::SaveTimeOut() { emit SavingInterval(); }
