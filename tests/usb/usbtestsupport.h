#pragma once

// Shared pieces of the USB link tests: log capture, a collector of delivered
// messages and a thin handle that drives either link class the same way.

#include "links/capplication.h"
#include "links/cbootloadermkii.h"
#include "tools/hidstub/hidstub.h"

#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>

namespace usbtest {

inline QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

inline void captureLog(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    logLines().append(msg);
}

inline int logCount(const QString &line)
{
    return logLines().count(line);
}

inline int logCountContaining(const QString &part)
{
    int n = 0;
    for (const QString &l : logLines())
        n += l.contains(part) ? 1 : 0;
    return n;
}

// A delivered message as the receiver copied it during MsgReceived.
inline QByteArray messageBytes(uint8_t cmd, const QByteArray &payload)
{
    return QByteArray(1, static_cast<char>(cmd)) + payload;
}

struct Link
{
    std::unique_ptr<QObject> object;
    std::function<void(uint8_t, const uint8_t *, int, bool)> store;
    std::function<void(uint8_t, const uint8_t *, int, bool)> storePolled;
    std::function<bool(uint8_t)> pending;
    std::function<int()> queued;
    std::function<bool()> connected;
    std::function<void(bool)> enable;
    std::function<void()> tick;
    std::function<void()> poll;
    std::function<void()> save;
    QByteArrayList received; // cmd byte + payload of every MsgReceived
    uint largestSize = 0;

    void send(uint8_t cmd, const QByteArray &payload, bool wait)
    {
        store(cmd, reinterpret_cast<const uint8_t *>(payload.constData()), payload.size(), wait);
    }

    QTimer *timer(const char *name) const { return object->findChild<QTimer *>(QLatin1String(name)); }
};

template <typename T>
std::unique_ptr<Link> makeLinkOf(ushort pid)
{
    auto link = std::make_unique<Link>();
    auto *obj = new T;
    link->object.reset(obj);
    obj->setPID(pid);
    link->store = [obj](uint8_t c, const uint8_t *p, int s, bool w) { obj->UsbStoreMsgInTxBuff(c, p, s, w); };
    link->storePolled = [obj](uint8_t c, const uint8_t *p, int s, bool w) { obj->StorePolledMsg(c, p, s, w); };
    link->pending = [obj](uint8_t c) { return obj->UsbPending(c); };
    link->queued = [obj] { return obj->QueueLength(); };
    link->connected = [obj] { return obj->Connected(); };
    link->enable = [obj](bool on) { obj->setPollUsbEnabled(on); };
    link->tick = [obj] { obj->TimeOut(); };
    link->poll = [obj] { obj->PollTimeOut(); };
    link->save = [obj] { obj->SaveTimeOut(); };
    Link *raw = link.get();
    QObject::connect(obj, &T::MsgReceived, obj, [raw](uint cmd, uint8_t *data, uint size) {
        raw->received.append(messageBytes(static_cast<uint8_t>(cmd),
                                          QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(size))));
        raw->largestSize = qMax(raw->largestSize, size);
    });
    return link;
}

// "application" (PID 2 or 3) or "bootloader".
inline std::unique_ptr<Link> makeLink(const QString &kind, ushort pid = 3)
{
    if (kind == QLatin1String("bootloader"))
        return makeLinkOf<cBootloaderMKII>(0x0E9B);
    return makeLinkOf<cApplication>(pid);
}

// Lets the link run until it has read the device dry a few more times, so
// "nothing happened" is checked after the link had every chance to act.
inline bool settle(int id, int extraReads = 20)
{
    return QTest::qWaitFor([&] { return hidstub::pendingInput(id) == 0; }, 10000)
           && QTest::qWaitFor([&, target = hidstub::readCalls(id) + extraReads] {
                  return hidstub::readCalls(id) >= target;
              }, 10000);
}

inline QByteArray pattern(int size, int seed = 0)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 7 + seed + 1) & 0xFF);
    return b;
}

} // namespace usbtest
