#pragma once

// Report framing, transmit ring, release rule, reassembly and timers shared
// by the USB links (cApplication, cBootloaderMKII). Not a QObject: the timers
// are children of the owning link and drive its slots, and the transport
// raises the link's own signals.

#include "protocol/devicecommand.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

struct hid_device_;

class UsbTransport
{
public:
    static constexpr int ReportSize = 65;   // as handed to the HID write call
    static constexpr int InReportSize = 64; // as delivered by the HID read call
    static constexpr int HeaderSize = 5;    // report ID, marker, code, numbering, chunk length
    static constexpr int ChunkSize = 60;
    static constexpr int MaxPayload = int(UsbMaxPayload);
    static_assert(MaxPayload == 15 * ChunkSize, "15 reports, the most the numbering nibble counts");
    static constexpr int RingSlots = 100;
    static constexpr int ReleaseTimeoutMs = 2000;
    static constexpr int ConnectedInterval = 1;
    static constexpr int MaxCatchUpTicks = 4;
    // Reports one tick takes in at most before it writes; a unit that sends
    // more keeps the next write back until it has been read.
    static constexpr int MaxReadsPerTick = 256;
    static constexpr int SearchInterval = 1000;
    static constexpr int PollingInterval = 100;
    static constexpr int SavingInterval = 500;

    struct Setup
    {
        unsigned short vendorId;
        unsigned short productId;
        int enableInterval;         // service interval when PollUsbEnabled is set true
        bool disableStopsAllTimers; // PollUsbEnabled false also stops polling and saving
        const char *connectedText;
        const char *disconnectedText;
    };

    struct Hooks
    {
        std::function<void()> connected;
        std::function<void()> disconnected;
        std::function<void(uint, uint8_t *, uint)> received;
        std::function<void(uint)> sent; // the last report of a message has been written
    };

    // Makes the link's service, polling and saving timers (its children,
    // named serviceTimer, pollingTimer, savingTimer), connects them to its
    // TimeOut, PollTimeOut and SaveTimeOut slots, and raises its
    // IsConnected, IsDisConnected and MsgReceived signals.
    template <typename Link>
    UsbTransport(const Setup &setup, Link *link)
        : UsbTransport(setup, link,
                       Hooks{[link] { emit link->IsConnected(); },
                             [link] { emit link->IsDisConnected(); },
                             [link](uint cmd, uint8_t *data, uint size) { emit link->MsgReceived(cmd, data, size); },
                             [link](uint cmd) { emit link->MsgSent(cmd); }})
    {
        QObject::connect(m_service, &QTimer::timeout, link, &Link::TimeOut);
        QObject::connect(m_polling, &QTimer::timeout, link, &Link::PollTimeOut);
        QObject::connect(m_saving, &QTimer::timeout, link, &Link::SaveTimeOut);
    }
    ~UsbTransport();
    UsbTransport(const UsbTransport &) = delete;
    UsbTransport &operator=(const UsbTransport &) = delete;

    // Splits one message into reports in the ring; false when it was not
    // stored. A polled message (a request repeated on a timer) is stored only
    // when none of its kind is pending, and gives way to any other message
    // when the ring is full.
    bool storeMessage(uint8_t cmd, const uint8_t *data, int size, bool waitForReply, bool polled = false);

    // A message with this code is in the ring, or written and not released.
    bool pending(uint8_t cmd) const;
    // Reports waiting to be written.
    int queuedReports() const { return pendingReports(); }

    // Removes every queued report whose command code lies in [firstCmd,
    // lastCmd], keeping the order of the others; returns how many went.
    int dropQueued(uint8_t firstCmd, uint8_t lastCmd);

    // One service tick: scan while closed, else read and write.
    void serviceTick();

    bool isOpen() const { return m_device != nullptr; }
    bool pollEnabled() const { return m_pollEnabled; }
    void setPollEnabled(bool enabled);
    unsigned short productId() const { return m_productId; }
    void setProductId(unsigned short pid) { m_productId = pid; }

private:
    UsbTransport(const Setup &setup, QObject *owner, Hooks hooks);

    int dueTicks();
    int readReport();
    bool writeNextReport();
    void rescan();
    void disableOnError();
    void resetMessage();
    int pendingReports() const;
    // Drops whole polled messages not yet begun until `reports` slots are
    // free; false (nothing dropped) when they cannot be freed.
    bool makeRoom(int reports);

    const Setup m_setup;
    QTimer *const m_service;
    QTimer *const m_polling;
    QTimer *const m_saving;
    const Hooks m_hooks;

    unsigned short m_productId;
    bool m_pollEnabled = false;
    hid_device_ *m_device = nullptr;

    // Separate allocations, so an overrun hits the allocation's end.
    std::unique_ptr<uint8_t[]> m_ring;     // RingSlots * ReportSize
    std::unique_ptr<bool[]> m_waitFlags;   // RingSlots
    std::unique_ptr<bool[]> m_polledFlags; // RingSlots: the report belongs to a polled message
    std::unique_ptr<uint8_t[]> m_rxBuffer; // MaxPayload
    int m_readIndex = 0;
    int m_writeIndex = 0;

    bool m_busy = false;
    bool m_lastWait = false;
    uint8_t m_lastCmd = 0;
    QElapsedTimer m_busySince;

    // The 1 ms tick grid, from the opening of the device.
    QElapsedTimer m_tickClock;
    qint64 m_nextTickNs = 0;

    bool m_rxOpen = false;
    uint32_t m_rxLength = 0;
    uint8_t m_rxCmd = 0;

    QStringList m_listed; // device entries logged by the last scan that logged
};
