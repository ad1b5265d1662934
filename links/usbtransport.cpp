#include "links/usbtransport.h"

#include <QDebug>
#include <QTimer>

#include <hidapi.h>

#include <cstring>

namespace {

// hidapi is initialised by the first link and released once, at process end,
// so no link can pull the library from under another link's open device.
void acquireHidLibrary()
{
    struct HidLibrary
    {
        HidLibrary()
        {
            if (hid_init() != 0)
                qDebug("UsbTransport-> hid_init failed");
        }
        ~HidLibrary() { hid_exit(); }
    };
    static HidLibrary library;
}

QString wideText(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

QTimer *makeTimer(QObject *owner, const char *name)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    return timer;
}

constexpr qint64 TickNs = qint64(UsbTransport::ConnectedInterval) * 1000 * 1000;

} // namespace

UsbTransport::UsbTransport(const Setup &setup, QObject *owner, Hooks hooks)
    : m_setup(setup)
    , m_service(makeTimer(owner, "serviceTimer"))
    , m_polling(makeTimer(owner, "pollingTimer"))
    , m_saving(makeTimer(owner, "savingTimer"))
    , m_hooks(std::move(hooks))
    , m_productId(setup.productId)
    , m_ring(new uint8_t[RingSlots * ReportSize]())
    , m_waitFlags(new bool[RingSlots]())
    , m_polledFlags(new bool[RingSlots]())
    , m_rxBuffer(new uint8_t[MaxPayload]())
{
    acquireHidLibrary();
}

UsbTransport::~UsbTransport()
{
    if (m_device)
        hid_close(m_device);
}

int UsbTransport::pendingReports() const
{
    return (m_writeIndex - m_readIndex + RingSlots) % RingSlots;
}

bool UsbTransport::pending(uint8_t cmd) const
{
    // A wait past the release time ends at the next write.
    if (m_busy && m_lastCmd == cmd && m_busySince.isValid() && m_busySince.elapsed() <= ReleaseTimeoutMs)
        return true;
    for (int i = m_readIndex; i != m_writeIndex; i = (i + 1) % RingSlots) {
        if (m_ring[size_t(i) * ReportSize + 2] == cmd)
            return true;
    }
    return false;
}

bool UsbTransport::makeRoom(int reports)
{
    const int needed = pendingReports() + reports - (RingSlots - 1);
    // Reports of polled messages not yet begun (the rest of a message partly
    // written stays whole).
    int droppable = 0;
    bool begun = true;
    for (int i = m_readIndex; i != m_writeIndex; i = (i + 1) % RingSlots) {
        if ((m_ring[size_t(i) * ReportSize + 3] & 0x0F) <= 1)
            begun = false;
        droppable += m_polledFlags[i] && !begun;
    }
    if (droppable < needed)
        return false;
    int kept = m_readIndex;
    int freed = 0;
    bool dropping = false;
    begun = true;
    for (int i = m_readIndex; i != m_writeIndex; i = (i + 1) % RingSlots) {
        uint8_t *slot = m_ring.get() + size_t(i) * ReportSize;
        if ((slot[3] & 0x0F) <= 1) {
            begun = false;
            dropping = m_polledFlags[i] && freed < needed;
            if (dropping)
                qDebug("UsbStoreMsgInTxBuff-> ring full, repeated request 0x%02hx gives way",
                       static_cast<unsigned short>(slot[2]));
        }
        if (dropping && !begun) {
            ++freed;
            continue;
        }
        if (kept != i) {
            std::memcpy(m_ring.get() + size_t(kept) * ReportSize, slot, ReportSize);
            m_waitFlags[kept] = m_waitFlags[i];
            m_polledFlags[kept] = m_polledFlags[i];
        }
        kept = (kept + 1) % RingSlots;
    }
    m_writeIndex = kept;
    return true;
}

bool UsbTransport::storeMessage(uint8_t cmd, const uint8_t *data, int size, bool waitForReply, bool polled)
{
    if (size < 0)
        return false;
    if (size > MaxPayload) {
        qDebug("UsbStoreMsgInTxBuff-> message 0x%02hx of %d bytes exceeds %d bytes, dropped",
               static_cast<unsigned short>(cmd), size, MaxPayload);
        return false;
    }
    if (size > 0 && !data)
        return false;

    if (polled && pending(cmd))
        return false;

    const int reports = size == 0 ? 1 : (size + ChunkSize - 1) / ChunkSize;
    if (pendingReports() + reports > RingSlots - 1 && (polled || !makeRoom(reports)))
        return false; // whole or not at all

    int offset = 0;
    for (int k = 1; k <= reports; ++k) {
        uint8_t *slot = m_ring.get() + m_writeIndex * ReportSize;
        const int chunk = qMin(size - offset, ChunkSize);
        std::memset(slot, 0, ReportSize);
        slot[0] = 0x00;
        slot[1] = 0x02;
        slot[2] = cmd;
        slot[3] = static_cast<uint8_t>((reports << 4) | k);
        slot[4] = static_cast<uint8_t>(chunk);
        if (chunk > 0)
            std::memcpy(slot + HeaderSize, data + offset, static_cast<size_t>(chunk));
        m_waitFlags[m_writeIndex] = waitForReply && k == reports;
        m_polledFlags[m_writeIndex] = polled;
        m_writeIndex = (m_writeIndex + 1) % RingSlots;
        offset += chunk;
    }
    return true;
}

void UsbTransport::setPollEnabled(bool enabled)
{
    m_pollEnabled = enabled;
    if (enabled) {
        m_service->start(m_setup.enableInterval);
    } else {
        m_service->stop();
        if (m_setup.disableStopsAllTimers) {
            m_polling->stop();
            m_saving->stop();
        }
    }
}

void UsbTransport::serviceTick()
{
    if (!m_device) {
        rescan();
        return;
    }
    for (int ticks = dueTicks(); ticks > 0; --ticks) {
        // Everything that has arrived is taken in before the next report
        // goes out, so a reply that was already waiting is never read as
        // the answer to a message written after it.
        int result = 0;
        for (int reads = 0; reads < MaxReadsPerTick; ++reads) {
            result = readReport();
            if (result != 1)
                break;
        }
        if (result != 0)
            break; // link dropped, or input still waiting
        if (!writeNextReport())
            break; // the ticks still due would only find the link waiting
    }
}

int UsbTransport::dropQueued(uint8_t firstCmd, uint8_t lastCmd)
{
    int kept = m_readIndex;
    int dropped = 0;
    for (int i = m_readIndex; i != m_writeIndex; i = (i + 1) % RingSlots) {
        uint8_t *slot = m_ring.get() + i * ReportSize;
        if (slot[2] >= firstCmd && slot[2] <= lastCmd) {
            ++dropped;
            continue;
        }
        if (kept != i) {
            std::memcpy(m_ring.get() + kept * ReportSize, slot, ReportSize);
            m_waitFlags[kept] = m_waitFlags[i];
            m_polledFlags[kept] = m_polledFlags[i];
        }
        kept = (kept + 1) % RingSlots;
    }
    m_writeIndex = kept;
    return dropped;
}

// The event loop sleeps a whole millisecond before it fires a 1 ms timer and
// the kernel adds its timer slack, so the service timer comes every 1.1 to
// 1.3 ms. Each timer event serves its own tick and the ticks of the 1 ms grid
// that fell due since the one before, at most MaxCatchUpTicks of them, so a
// stalled event loop does not turn into a burst.
int UsbTransport::dueTicks()
{
    const qint64 now = m_tickClock.nsecsElapsed();
    qint64 behind = (now - m_nextTickNs) / TickNs;
    if (behind > MaxCatchUpTicks) {
        m_nextTickNs = now - MaxCatchUpTicks * TickNs;
        behind = MaxCatchUpTicks;
    }
    const int ticks = 1 + int(qMax<qint64>(behind, 0));
    m_nextTickNs += ticks * TickNs;
    return ticks;
}

void UsbTransport::resetMessage()
{
    m_rxOpen = false;
    m_rxLength = 0;
}

// -1: the link was dropped; 0: nothing waiting; 1: one report taken in
// (used, or dropped as malformed).
int UsbTransport::readReport()
{
    if (!m_device)
        return -1;

    uint8_t in[InReportSize];
    const int got = hid_read(m_device, in, sizeof in);
    if (got < 0) {
        disableOnError();
        return -1;
    }
    if (got == 0)
        return 0; // nothing waiting
    if (got < 4 || in[0] != 0x02 || in[1] < 2)
        return 1; // too short to carry a header, or not a message report: dropped

    const int k = in[2] & 0x0F;
    const int n = in[2] >> 4;
    const uint32_t chunk = in[3];

    if (k == 0 && n == 0) { // acknowledgement: releases, carries nothing
        if (!m_lastWait)
            m_busy = false;
        return 1;
    }

    const bool malformed = chunk > static_cast<uint32_t>(ChunkSize)
                           || chunk > static_cast<uint32_t>(got - 4)
                           || k == 0 || k > n
                           || (k > 1 && !m_rxOpen);
    if (malformed) {
        resetMessage();
        return 1;
    }

    if (k == 1) {
        m_rxCmd = in[1];
        m_rxLength = 0;
        m_rxOpen = true;
        std::memset(m_rxBuffer.get(), 0, MaxPayload);
    }
    if (m_rxLength + chunk > static_cast<uint32_t>(MaxPayload)) {
        resetMessage();
        return 1;
    }
    std::memcpy(m_rxBuffer.get() + m_rxLength, in + 4, chunk);
    m_rxLength += chunk;

    if (k == n) {
        m_rxOpen = false;
        if (m_rxCmd == m_lastCmd)
            m_busy = false;
        if (m_hooks.received)
            m_hooks.received(m_rxCmd, m_rxBuffer.get(), m_rxLength);
    }
    return 1;
}

bool UsbTransport::writeNextReport()
{
    if (!m_device || m_readIndex == m_writeIndex)
        return false;
    if (m_busy) {
        if (!m_busySince.isValid() || m_busySince.elapsed() <= ReleaseTimeoutMs)
            return false;
        qDebug("UsbWriteNextMsg-> no reply or acknowledgement to 0x%02hx within %d ms, sending on",
               static_cast<unsigned short>(m_lastCmd), ReleaseTimeoutMs);
        m_busy = false;
    }

    const uint8_t *slot = m_ring.get() + m_readIndex * ReportSize;
    m_busy = true;
    m_lastWait = m_waitFlags[m_readIndex];
    m_lastCmd = slot[2];
    m_readIndex = (m_readIndex + 1) % RingSlots;
    m_busySince.start();

    if (hid_write(m_device, slot, ReportSize) < 0) {
        disableOnError();
        return false;
    }
    const int k = slot[3] & 0x0F;
    const int n = slot[3] >> 4;
    if (k == n && m_hooks.sent)
        m_hooks.sent(m_lastCmd);
    return true;
}

void UsbTransport::rescan()
{
    hid_device_info *list = hid_enumerate(m_setup.vendorId, m_productId);

    QStringList entries;
    hid_device_info *last = nullptr;
    for (hid_device_info *info = list; info; info = info->next) {
        entries << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(info->vendor_id)
                       .arg(info->product_id)
                       .arg(QString::fromLocal8Bit(info->path ? info->path : ""))
                       .arg(wideText(info->serial_number))
                       .arg(wideText(info->manufacturer_string))
                       .arg(wideText(info->product_string));
        last = info;
    }
    // The entry lines are written when the list changes, not on every scan.
    if (entries != m_listed) {
        for (hid_device_info *info = list; info; info = info->next) {
            qDebug("Device Found - type: %04hx %04hx", info->vendor_id, info->product_id);
            qDebug(" Path          : %s,", info->path ? info->path : "");
            qDebug(" Serial number : %s", qUtf8Printable(wideText(info->serial_number)));
            qDebug(" Manufacturer  : %s", qUtf8Printable(wideText(info->manufacturer_string)));
            qDebug(" Product       : %s", qUtf8Printable(wideText(info->product_string)));
        }
        m_listed = entries;
    }

    if (!last || !last->serial_number) {
        if (m_pollEnabled)
            m_service->start(SearchInterval);
        m_polling->stop();
        m_saving->stop();
        hid_free_enumeration(list);
        return;
    }

    hid_device *device = hid_open(m_setup.vendorId, m_productId, last->serial_number);
    hid_free_enumeration(list);

    if (!device) {
        // Retried once a second, however fast the service timer ran before.
        m_polling->stop();
        m_saving->stop();
        if (m_pollEnabled && m_service->interval() != SearchInterval)
            m_service->start(SearchInterval);
        return;
    }

    hid_set_nonblocking(device, 1);
    m_device = device;
    m_busy = false;
    m_lastWait = false;
    m_lastCmd = 0;
    resetMessage();
    m_listed.clear(); // the next scan after a drop lists the entries again
    m_tickClock.start();
    m_nextTickNs = TickNs; // the first tick after this one
    qDebug("%s", m_setup.connectedText);
    if (m_hooks.connected)
        m_hooks.connected();
    if (m_pollEnabled)
        m_service->start(ConnectedInterval);
    m_polling->start(PollingInterval);
    m_saving->start(SavingInterval);
}

void UsbTransport::disableOnError()
{
    if (m_device)
        hid_close(m_device);
    m_device = nullptr;
    m_readIndex = 0;
    m_writeIndex = 0;
    m_busy = false;
    m_lastWait = false;
    m_lastCmd = 0;
    resetMessage();
    qDebug("%s", m_setup.disconnectedText);
    if (m_hooks.disconnected)
        m_hooks.disconnected();
}
