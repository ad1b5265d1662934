#pragma once

#include "links/cmessagelink.h"
#include "protocol/devicecommand.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class QTcpSocket;
class QTimer;

// Message link to an mkII unit over TCP. Every message travels as one frame:
// command code, 0x00, payload size (16-bit little-endian), payload. Frames are
// written one at a time; after each write the link waits for the next
// received frame before writing the next one.
class cTcpClient : public cMessageLink
{
    Q_OBJECT
    Q_PROPERTY(bool BootloaderConnected READ BootloaderConnected WRITE setBootloaderConnected)
    Q_PROPERTY(bool ApplicationConnected READ ApplicationConnected WRITE setApplicationConnected)
    Q_PROPERTY(QString Hostname READ Hostname)
    Q_PROPERTY(ushort Port READ Port)

public:
    static constexpr ushort DefaultPort = 20108;
    static constexpr int FrameHeaderSize = 4;
    static constexpr int MaxPayloadSize = int(TcpMaxPayload);
    static constexpr int MaxFrameSize = FrameHeaderSize + MaxPayloadSize; // 1024
    static constexpr int MaxQueuedFrames = 100;
    static constexpr int ReceiveBufferLimit = 16347;
    static constexpr int ServiceInterval = 10;
    static constexpr int PollInterval = 100;
    static constexpr int SaveInterval = 500;
    static constexpr int HeartbeatInterval = 5000;

    explicit cTcpClient(QObject *parent = nullptr);
    ~cTcpClient() override;

    // The socket's connected notification has come and its disconnected
    // notification not yet.
    bool Connected() const override { return m_connected; }
    // The address of the last connectToHost.
    QString UnitAddress() const override { return m_hostname; }

    bool BootloaderConnected() const { return m_bootloaderConnected; }
    void setBootloaderConnected(bool v);
    bool ApplicationConnected() const { return m_applicationConnected; }
    void setApplicationConnected(bool v);
    QString Hostname() const { return m_hostname; }
    ushort Port() const { return m_port; }

    // A delayed disconnection has been asked for and has not fired yet
    // (also while it waits for its command to be written).
    bool DisconnectPending() const;

    // The last disconnection was this side's own: a delayed or immediate
    // disconnection, or a new connection in place of the old one (not the
    // peer closing the link, a socket error or the heartbeat).
    bool ClosedOnPurpose() const { return m_closedOnPurpose; }

    // As TcpStoreMsgInTxBuff.
    bool StoreMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply) override;
    // Frames waiting to be written.
    int QueueLength() const override { return m_txQueue.size(); }
    // A frame with this code is queued, or written and not yet answered.
    bool TcpPending(uint8_t Cmd) const;
    // A request repeated on a timer: queued only when none of its kind is
    // pending. Such frames give way to any other frame when the queue is
    // full. WaitForReply is not used, as with TcpStoreMsgInTxBuff.
    void StorePolledMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply) override;
    // Drops every queued frame whose command code lies in [firstCmd,
    // lastCmd]; returns how many went.
    int DropQueued(uint8_t firstCmd, uint8_t lastCmd) override;

signals:
    void IsConnected();
    void IsDisConnected();
    void Error(QString msg);
    void StateChange(QString msg);
    void PollingInterval();
    void SavingInterval();
    // pData is valid only while the signal is being delivered.
    void MsgReceived(uint Cmd, uint8_t *pData, uint size);
    // The link went down before the command of disconnectAfterSent was
    // written.
    void RestartCommandLost(uint Cmd);

public slots:
    void connectToHost(QString address, ushort port);
    void disconnectFromHost(uint32_t delay);
    // Closes the link `delay` ms after the next frame with code Cmd (one
    // that makes the unit restart) has been written.
    // False (nothing armed) when no such frame is queued. A delayed
    // disconnection already pending is kept as it is (true): a second
    // restart command neither re-arms nor cancels the first one's.
    bool disconnectAfterSent(uint8_t Cmd, uint32_t delay);
    void TcpStoreMsgInTxBuff(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply);
    void TimeOut();
    void PollTimeOut();
    void SaveTimeOut();
    void HeatBeatTimeOut();
    void DelayTimeOut();
    void onReadyRead();
    void onConnected();
    void onDisconnected();
    void onError(int socketError);
    void onStateChanged(QAbstractSocket::SocketState socketState);

private:
    struct TxFrame
    {
        QByteArray bytes;
        bool polled;
    };

    bool StoreFrame(uint8_t Cmd, const uint8_t *pData, int size, bool polled);
    void TcpWriteNextMsg();
    void ProtocolError(const char *what, qint64 value);
    // The receive buffer holds whole frames only (or nothing).
    bool EndsOnFrameBoundary() const;

    QString m_hostname;
    ushort m_port;
    bool m_connected = false;
    bool m_applicationConnected = false;
    bool m_bootloaderConnected = false;
    bool m_awaitingReply = false;
    bool m_partialLogged = false; // the bytes now at the front have been logged as too few
    bool m_closedOnPurpose = false;
    QTcpSocket *m_socket;
    QByteArray m_rxBuffer;
    QList<TxFrame> m_txQueue;
    int m_lastWrittenCmd = -1; // code of the frame written last, -1: none since connecting
    int m_disconnectCmd = -1;  // a delayed disconnection waits for this code to be written
    uint32_t m_disconnectDelay = 0;
    QTimer *m_serviceTimer;
    QTimer *m_pollTimer;
    QTimer *m_saveTimer;
    QTimer *m_heartbeatTimer;
    QTimer *m_delayTimer;
};
