#include "links/capplication.h"

#include <QTimer>

namespace {

const UsbTransport::Setup ApplicationSetup = {
    0x0483,
    3,
    100,
    false,
    "UsbRescan-> application device connected!",
    "UsbDisableOnError-> application device disconnected!",
};

QTimer *makeTimer(QObject *owner, const char *name)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    return timer;
}

} // namespace

cApplication::cApplication(QObject *parent)
    : QObject(parent)
    , m_serviceTimer(makeTimer(this, "serviceTimer"))
    , m_pollingTimer(makeTimer(this, "pollingTimer"))
    , m_savingTimer(makeTimer(this, "savingTimer"))
    , m_usb(ApplicationSetup, m_serviceTimer, m_pollingTimer, m_savingTimer,
            UsbTransport::Hooks{[this] { emit IsConnected(); },
                                [this] { emit IsDisConnected(); },
                                [this](uint cmd, uint8_t *data, uint size) { emit MsgReceived(cmd, data, size); }})
{
    connect(m_serviceTimer, &QTimer::timeout, this, &cApplication::TimeOut);
    connect(m_pollingTimer, &QTimer::timeout, this, &cApplication::PollTimeOut);
    connect(m_savingTimer, &QTimer::timeout, this, &cApplication::SaveTimeOut);
}

cApplication::~cApplication() = default;

void cApplication::UsbStoreMsgInTxBuff(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    m_usb.storeMessage(Cmd, pData, size, WaitForReply);
}

bool cApplication::PollUsbEnabled() const { return m_usb.pollEnabled(); }
void cApplication::setPollUsbEnabled(bool enabled) { m_usb.setPollEnabled(enabled); }
bool cApplication::Connected() const { return m_usb.isOpen(); }
ushort cApplication::PID() const { return m_usb.productId(); }
void cApplication::setPID(ushort pid) { m_usb.setProductId(pid); }

void cApplication::TimeOut() { m_usb.serviceTick(); }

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
