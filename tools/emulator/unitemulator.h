#pragma once

// Message-level model of one unit, for tests and manual trials. It knows the
// command codes and record layouts on its own (literal values, not the
// program's headers), so a layout slip in the program cannot cancel itself
// out in a test.

#include <QByteArray>
#include <QObject>
#include <QVector>

#include <cstdint>

namespace emu {

struct Message
{
    uint8_t cmd = 0;
    QByteArray payload;
};

enum class UnitKind {
    FirstGenApplication, // USB 0483:0002
    MkIIApplication,     // USB 0483:0003 or TCP
    MkIIBootloader,      // USB 16D0:0E9B or TCP
};

class UnitEmulator : public QObject
{
    Q_OBJECT

public:
    explicit UnitEmulator(UnitKind kind = UnitKind::MkIIApplication, QObject *parent = nullptr);
    ~UnitEmulator() override;

    UnitKind kind() const;
    void setKind(UnitKind kind);

    // One message from the configurator; returns what the unit answers, in
    // order (empty when it answers nothing or the reply is withheld).
    QVector<Message> handleMessage(uint8_t cmd, const QByteArray &payload);

    // Every message handed to handleMessage(), in order.
    const QVector<Message> &received() const;
    void clearReceived();

    // Failure modes.
    void withholdReplies(uint8_t cmd, int count = -1); // -1: until cleared
    void clearWithheld();
    void setReplySizeDelta(uint8_t cmd, int delta);    // 0 restores the right size
    void setStatusReply(uint8_t cmd, uint8_t status);  // status byte of set/write commands
    void sendUnsolicited(uint8_t cmd, const QByteArray &payload); // emits unsolicited()
    void dropConnection();                                         // emits connectionDropRequested()

signals:
    void unsolicited(const emu::Message &message);
    void connectionDropRequested();

private:
    struct Private;
    Private *d;
};

} // namespace emu

Q_DECLARE_METATYPE(emu::Message)
