/*
 * Implements hidapi's C entry points over in-memory devices, each served by a unit emulator and
 * kept in one process-wide State. A program's write goes through hid_write to unitTakes, which
 * acknowledges the report and rebuilds messages from the chunk numbering. It then asks the
 * responder or the emulator for replies, and frame cuts those into 64-byte input reports that
 * deliver queues, holds or drops. hid_read pops the front report once the shared clock reaches its
 * readyAt, and noteRead joins what was read into messages for an observer. Each handle records the
 * device's generation at open time, and replug bumps it, so earlier handles stop working.
 */
#include "tools/hidstub/hidstub.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMap>

#include <hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

// An opaque handle of hidapi; here it names a device and the plug-in
// generation it was opened in.
struct hid_device_
{
    int id;
    // Compared with Device::generation in handleValid; a mismatch fails every call made with this
    // handle.
    int generation;
};

namespace hidstub {
namespace {

// One queued input report, with the clock time in milliseconds from which hid_read may return it.
struct InputReport
{
    QByteArray bytes;
    qint64 readyAt;
};

// Everything the stub keeps for one device; owned through State::devices and deleted by reset(),
// which also deletes the emulator.
struct Device
{
    int id = 0;
    DeviceInfo info;
    std::unique_ptr<emu::UnitEmulator> unit;
    // False after unplug: enumerate and open skip the device and handleValid rejects its handles.
    bool plugged = true;
    int generation = 0;
    // Unlike failRead and failWrite, this stays set until setOpenFails clears it; those two are
    // one-shot and are also cleared by each successful open.
    bool openFails = false;
    bool failRead = false;
    bool failWrite = false;
    Delivery ackDelivery = Delivery::Immediate;
    Delivery replyDelivery = Delivery::Immediate;
    // Milliseconds added to the clock when a report is queued; they apply only to
    // Delivery::Immediate.
    int ackDelay = 0;
    int replyDelay = 0;
    // When set, it answers in place of unit->handleMessage; raw, when set, bypasses the framing
    // altogether in hid_write.
    Responder responder;
    RawHandler raw;

    // First in, first out: hid_read looks only at the front, so a delayed front report also keeps
    // back later ones that are already ready.
    std::deque<InputReport> input;
    QVector<QByteArray> held;
    // Every write with a valid handle, including failed and malformed ones, capped at 4096 bytes
    // each.
    QVector<QByteArray> written;
    QVector<emu::Message> delivered;

    // Unit-side reassembly.
    bool rxOpen = false;
    // Taken from the first chunk; the command byte of later chunks is not compared with it.
    uint8_t rxCmd = 0;
    QByteArray rxPayload;

    // What the program has read, joined into messages for the observer.
    ReadObserver readObserver;
    bool txOpen = false;
    emu::Message txMessage;

    int reads = 0;
    int opens = 0;
    int liveHandles = 0; // open handles of the current generation
};

struct State
{
    QMap<int, Device *> devices; // id order = list order
    int nextId = 1;
    int enumerates = 0;
    // Raised by each non-empty hid_enumerate and lowered by each hid_free_enumeration of a
    // non-null list.
    int liveLists = 0;
    int badWrites = 0;
    int inits = 0;
    int exits = 0;
    QElapsedTimer clock;
};

// Never destroyed: hid_exit may run during static destruction.
State &state()
{
    // Created on first use with the clock started, so every readyAt is counted from the first call
    // into the stub.
    static State *s = [] {
        auto *st = new State;
        st->clock.start();
        return st;
    }();
    return *s;
}

Device *device(int id)
{
    // Null for an unknown id, which includes every id removed by reset().
    return state().devices.value(id, nullptr);
}

Device &checked(int id)
{
    Device *d = device(id);
    // qFatal ends the process, so control functions never go on with a missing device.
    if (!d)
        qFatal("hidstub: no device %d", id);
    return *d;
}

// Appends a line to the file named by ORVIK_HIDSTUB_LIFECYCLE_LOG, so a test
// can count init and exit calls of a whole process, static destruction included.
void lifecycleLog(const char *what)
{
    const char *path = std::getenv("ORVIK_HIDSTUB_LIFECYCLE_LOG");
    // An unset or empty variable turns logging off.
    if (!path || !*path)
        return;
    // The file is opened and closed per line, so each entry reaches the file before the call
    // returns.
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", what);
        std::fclose(f);
    }
}

// Allocated with calloc so that hid_free_enumeration can release it with free. Room is twice the
// QString length plus a terminator: "ORV10001" gets 17 wide characters.
wchar_t *wideCopy(const QString &text)
{
    const int len = text.size();
    auto *out = static_cast<wchar_t *>(std::calloc(static_cast<size_t>(len) * 2 + 1, sizeof(wchar_t)));
    const int written = text.toWCharArray(out);
    out[written] = L'\0';
    return out;
}

void queueInput(Device &d, const QByteArray &report, int delay)
{
    d.input.push_back(InputReport{report, state().clock.elapsed() + delay});
}

// Held ignores the delay, because releaseHeld queues with delay 0; Dropped discards the report.
void deliver(Device &d, const QByteArray &report, Delivery how, int delay)
{
    switch (how) {
    case Delivery::Immediate:
        queueInput(d, report, delay);
        break;
    case Delivery::Held:
        d.held.append(report);
        break;
    case Delivery::Dropped:
        break;
    }
}

// The payload is capped at 900 bytes, which is 15 chunks of 60: the most the 4-bit count can hold.
// Each numbering byte is n in the high nibble and k in the low one. A 130-byte payload gives n =
// 3, reports numbered 0x31, 0x32 and 0x33, with lengths 60, 60 and 10. An empty payload gives one
// report, 0x11, with length 0.
QVector<QByteArray> frame(uint8_t cmd, const QByteArray &payload)
{
    QVector<QByteArray> reports;
    const int size = qMin(payload.size(), 900);
    const int n = size == 0 ? 1 : (size + 59) / 60;
    for (int k = 1; k <= n; ++k) {
        const QByteArray chunk = payload.mid((k - 1) * 60, 60);
        reports.append(inputReport(cmd, static_cast<uint8_t>((n << 4) | k),
                                   static_cast<uint8_t>(chunk.size()), chunk));
    }
    return reports;
}

// Rejects a null handle, a handle to a device removed by reset, an unplugged device and a handle
// from an earlier generation.
bool handleValid(const hid_device_ *handle)
{
    if (!handle)
        return false;
    Device *d = device(handle->id);
    return d && d->plugged && d->generation == handle->generation;
}

// The unit's side of one well-formed report from the program.
void unitTakes(Device &d, const unsigned char *report)
{
    // The written buffer still starts with report ID 0x00, so every offset is one more than in an
    // input report: cmd at 2, numbering at 3, length at 4 and the chunk from 5.
    const uint8_t cmd = report[2];
    const int k = report[3] & 0x0F;
    const int n = report[3] >> 4;
    // Clamped so that 5 + chunk never passes the 65 bytes hid_write has checked.
    const int chunk = qMin<int>(report[4], 60);

    // Every well-formed report is acknowledged, even one ignored below, and the acknowledgement is
    // handled before any reply to the same report.
    deliver(d, inputReport(cmd, 0x00, 0x00), d.ackDelivery, d.ackDelay);

    // A first chunk starts a new message and drops any unfinished one.
    if (k == 1) {
        d.rxOpen = true;
        d.rxCmd = cmd;
        d.rxPayload.clear();
    }
    // A numbering of 0x00, a k above n, or a later chunk with no message open is acknowledged but
    // adds nothing.
    if (!d.rxOpen || k == 0 || k > n)
        return;
    d.rxPayload.append(reinterpret_cast<const char *>(report + 5), chunk);
    if (k != n)
        return;
    d.rxOpen = false;

    const emu::Message message{d.rxCmd, d.rxPayload};
    d.delivered.append(message);
    // A responder, when set, takes over from the emulator for every message.
    const QVector<emu::Message> replies = d.responder ? d.responder(message.cmd, message.payload)
                                                      : d.unit->handleMessage(message.cmd, message.payload);
    for (const emu::Message &reply : replies)
        for (const QByteArray &r : frame(reply.cmd, reply.payload))
            deliver(d, r, d.replyDelivery, d.replyDelay);
}

// A report the program read, for the read observer.
void noteRead(Device &d, const QByteArray &report)
{
    // Read reports carry no report ID: 02 at 0, cmd at 1, numbering at 2, length at 3 and the
    // chunk from 4.
    if (report.size() < 4 || uint8_t(report[0]) != 0x02)
        return;
    const int k = uint8_t(report[2]) & 0x0F;
    const int n = uint8_t(report[2]) >> 4;
    if (k == 0 || k > n)
        return; // an acknowledgement
    if (k == 1) {
        d.txOpen = true;
        d.txMessage = emu::Message{uint8_t(report[1]), QByteArray()};
    }
    if (!d.txOpen)
        return;
    // mid stops at the report's end, so a short pushed report adds fewer bytes than its length
    // byte says.
    d.txMessage.payload.append(report.mid(4, qMin<int>(uint8_t(report[3]), 60)));
    if (k != n)
        return;
    d.txOpen = false;
    // The copy keeps the function alive while it runs, even if the observer calls setReadObserver.
    const ReadObserver observer = d.readObserver;
    observer(d.txMessage);
}

} // namespace

// Leaves path empty so that addDevice gives it one; hasSerial and hasStrings keep their defaults.
DeviceInfo standardDevice(emu::UnitKind kind, const QString &serial)
{
    DeviceInfo info;
    info.serial = serial;
    info.manufacturer = QStringLiteral("Orvik");
    switch (kind) {
    case emu::UnitKind::FirstGenApplication:
        info.vendorId = 0x0483;
        info.productId = 0x0002;
        info.product = QStringLiteral("Orvik display");
        break;
    case emu::UnitKind::MkIIApplication:
        info.vendorId = 0x0483;
        info.productId = 0x0003;
        info.product = QStringLiteral("Orvik display mkII");
        break;
    case emu::UnitKind::MkIIBootloader:
        info.vendorId = 0x16D0;
        info.productId = 0x0E9B;
        info.product = QStringLiteral("Orvik bootloader mkII");
        break;
    }
    return info;
}

int addDevice(const DeviceInfo &info, emu::UnitKind kind)
{
    State &s = state();
    auto *d = new Device;
    d->id = s.nextId++;
    d->info = info;
    if (d->info.path.isEmpty())
        d->info.path = "/dev/hidraw" + QByteArray::number(d->id - 1);
    d->unit.reset(new emu::UnitEmulator(kind));
    const int id = d->id;
    // The device is looked up by id on each signal, so the lambda keeps no Device pointer.
    // Unsolicited messages go straight to the input queue, with no delay and no Delivery setting.
    QObject::connect(d->unit.get(), &emu::UnitEmulator::unsolicited, [id](const emu::Message &m) {
        if (Device *dev = device(id))
            for (const QByteArray &r : frame(m.cmd, m.payload))
                queueInput(*dev, r, 0);
    });
    // The unit's request to drop the link makes the next hid_read return -1.
    QObject::connect(d->unit.get(), &emu::UnitEmulator::connectionDropRequested, [id] {
        if (Device *dev = device(id))
            dev->failRead = true;
    });
    s.devices.insert(d->id, d);
    return d->id;
}

int addDevice(emu::UnitKind kind)
{
    return addDevice(standardDevice(kind), kind);
}

// nextId, liveLists and the init and exit counts are not reset.
void reset()
{
    State &s = state();
    qDeleteAll(s.devices);
    s.devices.clear();
    s.enumerates = 0;
    s.badWrites = 0;
}

emu::UnitEmulator *emulator(int id) { return checked(id).unit.get(); }

// Queued and held input and both partial reassemblies are discarded; written and delivered are
// kept. liveHandles stays as it is, but isOpen reports false while unplugged.
void unplug(int id)
{
    Device &d = checked(id);
    d.plugged = false;
    d.input.clear();
    d.txOpen = false;
    d.held.clear();
    d.rxOpen = false;
}

// Does nothing if the device is still plugged. Otherwise the new generation invalidates every
// earlier handle, and closing one of those no longer lowers liveHandles, which is why it restarts
// at 0.
void replug(int id)
{
    Device &d = checked(id);
    if (d.plugged)
        return;
    d.plugged = true;
    ++d.generation;
    d.liveHandles = 0;
}

bool isOpen(int id)
{
    const Device &d = checked(id);
    return d.plugged && d.liveHandles > 0;
}

void setOpenFails(int id, bool fails) { checked(id).openFails = fails; }
void failNextRead(int id) { checked(id).failRead = true; }
void failNextWrite(int id) { checked(id).failWrite = true; }
void setAckDelivery(int id, Delivery delivery) { checked(id).ackDelivery = delivery; }
void setReplyDelivery(int id, Delivery delivery) { checked(id).replyDelivery = delivery; }
void setAckDelay(int id, int ms) { checked(id).ackDelay = ms; }
void setReplyDelay(int id, int ms) { checked(id).replyDelay = ms; }

// Queued in the order held, with delay 0 whatever replyDelay says.
void releaseHeld(int id)
{
    Device &d = checked(id);
    for (const QByteArray &r : d.held)
        queueInput(d, r, 0);
    d.held.clear();
}

int heldCount(int id) { return checked(id).held.size(); }
void setResponder(int id, Responder responder) { checked(id).responder = std::move(responder); }
void setRawHandler(int id, RawHandler handler) { checked(id).raw = std::move(handler); }
void pushReport(int id, const QByteArray &report) { queueInput(checked(id), report, 0); }

void pushMessage(int id, uint8_t cmd, const QByteArray &payload)
{
    Device &d = checked(id);
    for (const QByteArray &r : frame(cmd, payload))
        queueInput(d, r, 0);
}

// Up to 60 chunk bytes are copied, and chunkLength is written as given, so reports whose length
// byte does not match the chunk can be built.
QByteArray inputReport(uint8_t cmd, uint8_t numbering, uint8_t chunkLength, const QByteArray &chunk)
{
    QByteArray r(64, '\0');
    r[0] = 0x02;
    r[1] = static_cast<char>(cmd);
    r[2] = static_cast<char>(numbering);
    r[3] = static_cast<char>(chunkLength);
    std::memcpy(r.data() + 4, chunk.constData(), static_cast<size_t>(qMin(chunk.size(), 60)));
    return r;
}

int pendingInput(int id) { return static_cast<int>(checked(id).input.size()); }

void setReadObserver(int id, ReadObserver observer)
{
    Device &d = checked(id);
    d.readObserver = std::move(observer);
    // Drops any message already part-read, so the new observer sees only messages whose first
    // report comes after this call.
    d.txOpen = false;
}
QVector<QByteArray> writtenReports(int id) { return checked(id).written; }
QVector<emu::Message> deliveredMessages(int id) { return checked(id).delivered; }

void clearWritten(int id)
{
    Device &d = checked(id);
    d.written.clear();
    d.delivered.clear();
}

int readCalls(int id) { return checked(id).reads; }
int openCount(int id) { return checked(id).opens; }
int enumerateCalls() { return state().enumerates; }
int liveEnumerations() { return state().liveLists; }
int badWrites() { return state().badWrites; }
int initCalls() { return state().inits; }
int exitCalls() { return state().exits; }

} // namespace hidstub

using namespace hidstub;

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    ++state().inits;
    lifecycleLog("init");
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    ++state().exits;
    lifecycleLog("exit");
    return 0;
}

// A vendor or product id of 0 matches any, and entries follow id order. When nothing matches the
// result is null, and the call does not raise liveLists.
struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    State &s = state();
    ++s.enumerates;
    hid_device_info *head = nullptr;
    hid_device_info **tail = &head;
    for (Device *d : qAsConst(s.devices)) {
        if (!d->plugged)
            continue;
        if (vendor_id && d->info.vendorId != vendor_id)
            continue;
        if (product_id && d->info.productId != product_id)
            continue;
        // calloc leaves every field not set below at zero, including the last entry's next.
        auto *e = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
        e->path = static_cast<char *>(std::calloc(static_cast<size_t>(d->info.path.size()) + 1, 1));
        std::memcpy(e->path, d->info.path.constData(), static_cast<size_t>(d->info.path.size()));
        e->vendor_id = d->info.vendorId;
        e->product_id = d->info.productId;
        e->serial_number = d->info.hasSerial ? wideCopy(d->info.serial) : nullptr;
        e->manufacturer_string = d->info.hasStrings ? wideCopy(d->info.manufacturer) : nullptr;
        e->product_string = d->info.hasStrings ? wideCopy(d->info.product) : nullptr;
        e->interface_number = 0;
        e->bus_type = HID_API_BUS_USB;
        *tail = e;
        tail = &e->next;
    }
    if (head)
        ++s.liveLists;
    return head;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs)
{
    if (devs)
        --state().liveLists;
    while (devs) {
        hid_device_info *next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

// With no serial, the first device with this vendor and product is taken. The first matching
// device decides: if it fails to open, later matches are not tried.
HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t *serial_number)
{
    const QString serial = serial_number ? QString::fromWCharArray(serial_number) : QString();
    for (Device *d : qAsConst(state().devices)) {
        if (!d->plugged || d->info.vendorId != vendor_id || d->info.productId != product_id)
            continue;
        if (serial_number && (!d->info.hasSerial || d->info.serial != serial))
            continue;
        if (d->openFails)
            return nullptr;
        ++d->opens;
        ++d->liveHandles;
        // A new open clears the one-shot failures and the unit side's part message, but keeps
        // queued input.
        d->failRead = false;
        d->failWrite = false;
        d->rxOpen = false;
        return new hid_device_{d->id, d->generation};
    }
    return nullptr;
}

// The mode is ignored; hid_read never waits in any case.
int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *dev, int)
{
    return handleValid(dev) ? 0 : -1;
}

// Returns -1 for a bad handle or a pending failRead, and 0 when nothing is ready. Otherwise it
// copies at most length bytes; the rest of a longer report is lost. Only calls with a valid handle
// count in reads.
int HID_API_EXPORT HID_API_CALL hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    if (!handleValid(dev))
        return -1;
    Device &d = *device(dev->id);
    ++d.reads;
    if (d.failRead) {
        d.failRead = false;
        return -1;
    }
    if (d.input.empty() || d.input.front().readyAt > state().clock.elapsed())
        return 0;
    const QByteArray report = d.input.front().bytes;
    d.input.pop_front();
    const size_t n = qMin(length, static_cast<size_t>(report.size()));
    std::memcpy(data, report.constData(), n);
    if (d.readObserver)
        noteRead(d, report);
    return static_cast<int>(n);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    if (!handleValid(dev))
        return -1;
    Device &d = *device(dev->id);
    // Recorded before the failure check, so a write made to fail still shows in writtenReports.
    d.written.append(QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(qMin<size_t>(length, 4096))));
    if (d.failWrite) {
        d.failWrite = false;
        return -1;
    }
    if (d.raw) {
        const QVector<QByteArray> replies = d.raw(d.written.last());
        for (const QByteArray &r : replies)
            deliver(d, r, d.replyDelivery, d.replyDelay);
        // A raw device reports the full length as written, whatever the handler returns.
        return static_cast<int>(length);
    }
    // A well-formed write is 65 bytes: report ID 00 and then the 02 that starts every unit report.
    if (length != 65 || data[0] != 0x00 || data[1] != 0x02) {
        ++state().badWrites;
        qWarning("hidstub: bad write of %zu bytes", length);
        return -1;
    }
    unitTakes(d, data);
    return static_cast<int>(length);
}

// A handle from an earlier generation is freed without touching liveHandles.
void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev)
{
    if (!dev)
        return;
    if (Device *d = device(dev->id))
        if (d->generation == dev->generation && d->liveHandles > 0)
            --d->liveHandles;
    delete dev;
}

} // extern "C"
