#include "tools/emulator/unitemulator.h"

#include <QHash>

namespace emu {

struct UnitEmulator::Private
{
    UnitKind kind;
    QVector<Message> received;
};

UnitEmulator::UnitEmulator(UnitKind kind, QObject *parent)
    : QObject(parent)
    , d(new Private{kind, {}})
{
}

UnitEmulator::~UnitEmulator()
{
    delete d;
}

UnitKind UnitEmulator::kind() const { return d->kind; }
void UnitEmulator::setKind(UnitKind kind) { d->kind = kind; }

QVector<Message> UnitEmulator::handleMessage(uint8_t cmd, const QByteArray &payload)
{
    d->received.append(Message{cmd, payload});
    return {};
}

const QVector<Message> &UnitEmulator::received() const { return d->received; }
void UnitEmulator::clearReceived() { d->received.clear(); }
void UnitEmulator::withholdReplies(uint8_t, int) {}
void UnitEmulator::clearWithheld() {}
void UnitEmulator::setReplySizeDelta(uint8_t, int) {}
void UnitEmulator::setStatusReply(uint8_t, uint8_t) {}
void UnitEmulator::sendUnsolicited(uint8_t cmd, const QByteArray &payload) { emit unsolicited(Message{cmd, payload}); }
void UnitEmulator::dropConnection() { emit connectionDropRequested(); }

} // namespace emu
