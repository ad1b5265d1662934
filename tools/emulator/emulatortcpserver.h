#pragma once

// Serves one UnitEmulator over TCP as the unit does: frames of a command
// byte, a 0x00 byte, a little-endian 16-bit payload size and the payload, in
// both directions. One configurator at a time: a new connection replaces
// the one before, which is reset.

#include "tools/emulator/unitemulator.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace emu {

class TcpServer : public QObject
{
    Q_OBJECT

public:
    explicit TcpServer(UnitEmulator *unit, QObject *parent = nullptr);
    ~TcpServer() override;

    // Port 0 picks a free port; serverPort() tells which.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close();
    quint16 serverPort() const;
    QHostAddress serverAddress() const;
    QString errorString() const;
    bool hasClient() const;

    static QByteArray frame(uint8_t cmd, const QByteArray &payload);

    // Failure-mode hooks.
    void writeRaw(const QByteArray &bytes);                 // bytes as they are
    void sendFrame(uint8_t cmd, const QByteArray &payload); // a frame of any size, also over 1020
    void setSplitWrites(int chunkSize, int gapMs = 0);      // 0: each write whole
    void setReplyDelay(int ms);                             // before every reply frame
    void setCloseOnRestart(bool on);                        // a restarting unit drops the link
    // A restarting unit drops the link and closes its port, then listens
    // again at the same address after `ms` (never when ms < 0; 0, the
    // default, keeps the port open).
    void setRestartDowntime(int ms);
    // Listens again at the address and port of the last listen(); true when
    // it listens.
    bool listenAgain();
    // The network namespace (a path such as /run/netns/<name>) listenAgain()
    // enters; empty: the calling thread's.
    void setNetns(const QString &path);
    void setSilent(bool silent);                            // read frames, answer nothing
    // Replaces the unit's answers (nullptr restores them); the replies are
    // written together, in order.
    using Responder = std::function<QVector<Message>(uint8_t cmd, const QByteArray &payload)>;
    void setResponder(Responder responder);
    // Reports each whole frame as it is written to the configurator
    // (messageSent); off by default.
    void setReportSent(bool on);
    void disconnectClient();                                // orderly close
    void abortClient();                                     // reset at once

    int framesReceived() const;
    QByteArray pendingInput() const; // bytes of an incomplete frame

signals:
    void clientConnected();
    void clientDisconnected();
    void messageReceived(const emu::Message &message);
    void messageSent(const emu::Message &message);

private:
    void onNewConnection();
    void onReadyRead();
    void onClientDisconnected();
    void onUnsolicited(const emu::Message &message);
    void onRestarted();
    void enqueue(const QByteArray &bytes, int delayMs);
    void flushDue();
    void write(const QByteArray &bytes);

    struct Pending
    {
        QByteArray bytes;
        qint64 due;
    };

    QPointer<UnitEmulator> m_unit;
    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_input;
    QVector<Pending> m_output;
    QTimer *m_outputTimer;
    qint64 m_lastDue = 0;
    int m_chunkSize = 0;
    int m_gapMs = 0;
    int m_replyDelayMs = 0;
    bool m_reportSent = false;
    QByteArray m_sent; // written bytes of a frame not yet whole
    Responder m_responder;
    bool m_closeOnRestart = false;
    int m_restartDowntimeMs = 0;
    QTimer *m_relistenTimer;
    QHostAddress m_address;
    quint16 m_port = 0;
    QString m_netns;
    bool m_silent = false;
    int m_framesReceived = 0;
};

} // namespace emu
