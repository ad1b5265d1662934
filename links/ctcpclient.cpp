/*
 * Carries framed messages to and from a unit over TCP. Each frame is a command byte, a zero byte,
 * a little-endian 16-bit payload size and the payload. Store calls append frames to m_txQueue. On
 * each service-timer tick, TimeOut parses every whole frame that onReadyRead has buffered, then
 * writes the next queued frame, but only when no reply is awaited, so one frame is in flight at a
 * time. A heartbeat timer aborts a unit that stops answering. A delay timer can end the connection
 * some time after a chosen command has been written. onConnected and onDisconnected reset the
 * queue, the buffer and the reply state, and start or stop the timers.
 */
#include "links/ctcpclient.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

cTcpClient::cTcpClient(QObject *parent)
    : cMessageLink(parent)
    , m_hostname(QStringLiteral("0.0.0.0"))
    , m_port(DefaultPort)
    , m_socket(new QTcpSocket(this))
    , m_serviceTimer(new QTimer(this))
    , m_pollTimer(new QTimer(this))
    , m_saveTimer(new QTimer(this))
    , m_heartbeatTimer(new QTimer(this))
    , m_delayTimer(new QTimer(this))
{
    connect(m_socket, &QTcpSocket::connected, this, &cTcpClient::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &cTcpClient::onDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &cTcpClient::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &cTcpClient::onError);
    connect(m_socket, &QAbstractSocket::stateChanged, this, &cTcpClient::onStateChanged);

    connect(m_serviceTimer, &QTimer::timeout, this, &cTcpClient::TimeOut);
    connect(m_pollTimer, &QTimer::timeout, this, &cTcpClient::PollTimeOut);
    connect(m_saveTimer, &QTimer::timeout, this, &cTcpClient::SaveTimeOut);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &cTcpClient::HeatBeatTimeOut);
    connect(m_delayTimer, &QTimer::timeout, this, &cTcpClient::DelayTimeOut);
    // The service tick paces every parse and write, so it is given precise timing.
    m_serviceTimer->setTimerType(Qt::PreciseTimer);
}

cTcpClient::~cTcpClient()
{
    // Closing the socket may report the disconnection synchronously; the owner
    // may already have deleted what its handlers touch, so nothing is passed on.
    disconnect(this, nullptr, nullptr, nullptr);
    m_socket->disconnect(this);
    // A connected socket is closed gracefully; any other state, such as a lookup or connection
    // still in progress, is aborted.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->disconnectFromHost();
    else
        m_socket->abort();
    delete m_socket;
    delete m_serviceTimer;
    delete m_pollTimer;
    delete m_saveTimer;
    delete m_heartbeatTimer;
    delete m_delayTimer;
}

// The two flags exclude each other: setting one clears the other, while clearing one leaves the
// other as it is.
void cTcpClient::setBootloaderConnected(bool v)
{
    m_bootloaderConnected = v;
    if (v)
        m_applicationConnected = false;
}

void cTcpClient::setApplicationConnected(bool v)
{
    m_applicationConnected = v;
    if (v)
        m_bootloaderConnected = false;
}

void cTcpClient::connectToHost(QString address, ushort port)
{
    qDebug() << "cTcpClient::connectToServer host: " << address << ", port: " << port;
    // A delayed disconnection still pending was meant for the connection
    // closed here; left running it would abort the new one.
    m_delayTimer->stop();
    m_disconnectCmd = -1;
    m_closedOnPurpose = true;
    // Aborting first drops any earlier connection; onDisconnected then clears the queue and the
    // buffer of the old peer before the new attempt starts.
    m_socket->abort();
    // Connects directly even when the application has a proxy configured.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->connectToHost(address, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    m_port = port;
    m_hostname = address;
}

void cTcpClient::disconnectFromHost(uint32_t delay)
{
    qDebug() << "cTcpClient::disconnectFromHost - delay: " << delay << "ms";
    if (delay == 0) {
        // Closed on purpose: a restart command still queued is given up.
        m_disconnectCmd = -1;
        m_closedOnPurpose = true;
        m_socket->abort();
    } else {
        // QTimer takes an int, so the delay is clamped; for example, 0xFFFFFFFF ms becomes
        // 2147483647 ms.
        m_delayTimer->start(static_cast<int>(qMin<uint32_t>(delay, INT32_MAX)));
    }
}

bool cTcpClient::disconnectAfterSent(uint8_t Cmd, uint32_t delay)
{
    // Refused when not connected or when no frame with this code is queued, since nothing would
    // then start the delay.
    const bool queued = std::any_of(m_txQueue.cbegin(), m_txQueue.cend(),
                                    [Cmd](const TxFrame &f) { return uint8_t(f.bytes.at(0)) == Cmd; });
    if (!m_connected || !queued) {
        qDebug("cTcpClient::disconnectFromHost -> 0x%02x is not queued", unsigned(Cmd));
        return false;
    }
    // Whether a timer is already running or another command is armed, the first request wins and
    // this one still reports success.
    if (DisconnectPending()) {
        qDebug("cTcpClient::disconnectFromHost -> 0x%02x: the delayed disconnection already pending is kept",
               unsigned(Cmd));
        return true;
    }
    qDebug() << "cTcpClient::disconnectFromHost - delay: " << delay << "ms"
             << "after" << QString::asprintf("0x%02x", unsigned(Cmd)) << "is written";
    // The delay starts only when TcpWriteNextMsg writes the first queued frame with this code; if
    // the connection drops first, onDisconnected reports RestartCommandLost.
    m_disconnectCmd = Cmd;
    m_disconnectDelay = qMin<uint32_t>(delay, INT32_MAX);
    return true;
}

bool cTcpClient::DisconnectPending() const
{
    return m_delayTimer->isActive() || m_disconnectCmd >= 0;
}

bool cTcpClient::TcpPending(uint8_t Cmd) const
{
    // The frame last written counts as pending until any whole frame arrives, because TimeOut
    // clears m_awaitingReply on every received frame.
    if (m_awaitingReply && m_lastWrittenCmd == Cmd)
        return true;
    return std::any_of(m_txQueue.cbegin(), m_txQueue.cend(),
                       [Cmd](const TxFrame &f) { return uint8_t(f.bytes.at(0)) == Cmd; });
}

void cTcpClient::TcpStoreMsgInTxBuff(uint8_t Cmd, uint8_t *pData, int size, bool WaitForReply)
{
    Q_UNUSED(WaitForReply)
    StoreFrame(Cmd, pData, size, false);
}

bool cTcpClient::StoreMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    Q_UNUSED(WaitForReply)
    return StoreFrame(Cmd, pData, size, false);
}

void cTcpClient::StorePolledMsg(uint8_t Cmd, const uint8_t *pData, int size, bool WaitForReply)
{
    Q_UNUSED(WaitForReply)
    if (!m_connected || TcpPending(Cmd))
        return;
    StoreFrame(Cmd, pData, size, true);
}

bool cTcpClient::StoreFrame(uint8_t Cmd, const uint8_t *pData, int size, bool polled)
{
    if (!m_connected)
        return false;
    if (size < 0) {
        qDebug() << "cTcpClient::TcpStoreMsgInTxBuff -> message to long: " << size;
        return false;
    }
    // Computed in 64 bits so a huge size cannot overflow before the limit check.
    const qint64 frameLength = qint64(FrameHeaderSize) + size;
    if (frameLength > MaxFrameSize) {
        qDebug() << "cTcpClient::TcpStoreMsgInTxBuff -> message to long: " << frameLength;
        return false;
    }
    if (size > 0 && !pData) {
        // A header announcing bytes that never follow would cost the peer
        // its framing.
        qDebug() << "cTcpClient::TcpStoreMsgInTxBuff -> no payload for size: " << size;
        return false;
    }
    // Only the first polled frame in the queue is evicted, and a polled frame never evicts
    // another. For example, a full queue holding one polled frame takes a set by dropping that
    // frame.
    if (m_txQueue.size() >= MaxQueuedFrames) {
        // A repeated request is asked again on its next tick; anything else
        // (a set above all) takes its place.
        const auto repeated = std::find_if(m_txQueue.begin(), m_txQueue.end(),
                                           [](const TxFrame &f) { return f.polled; });
        if (polled || repeated == m_txQueue.end()) {
            qDebug() << " cTcpClient::TcpStoreMsgInTxBuff -> message buffer full";
            return false;
        }
        qDebug("cTcpClient::TcpStoreMsgInTxBuff -> queue full, repeated request 0x%02x gives way",
               unsigned(uint8_t(repeated->bytes.at(0))));
        m_txQueue.erase(repeated);
    }
    QByteArray frame;
    frame.reserve(int(frameLength));
    // Byte 0 is the command, byte 1 is zero, and bytes 2-3 are the size, low byte first; for
    // example, size 300 is written as 0x2C 0x01.
    frame.append(char(Cmd));
    frame.append(char(0x00));
    frame.append(char(size & 0xFF));
    frame.append(char((size >> 8) & 0xFF));
    if (size > 0)
        frame.append(reinterpret_cast<const char *>(pData), size);
    m_txQueue.append(TxFrame{frame, polled});
    return true;
}

void cTcpClient::TimeOut()
{
    if (!m_connected)
        return;

    // Every whole frame received is parsed before the next one is written,
    // so a reply that was already waiting is never read as the answer to a
    // frame written after it.
    for (;;) {
        const int buffered = m_rxBuffer.size();
        // Fewer than FrameHeaderSize bytes: the header is not complete yet, so parsing waits for
        // more data.
        if (buffered > 0 && buffered < FrameHeaderSize) {
            // Once per run of bytes: logged again only when more have come.
            if (!m_partialLogged)
                qDebug() << "cTcpClient::TimeOut -> invalid size received: " << buffered;
            m_partialLogged = true;
            break;
        }
        if (buffered < FrameHeaderSize)
            break;
        const uint8_t *head = reinterpret_cast<const uint8_t *>(m_rxBuffer.constData());
        // Read in the same little-endian order StoreFrame writes.
        const int size = head[2] | (head[3] << 8);
        if (size > MaxPayloadSize) {
            // The stream cannot be resynchronised after a bad header.
            ProtocolError("cTcpClient::TimeOut -> received size too large: ", size);
            return;
        }
        if (buffered < FrameHeaderSize + size)
            break;
        // Taken out of the buffer first: a handler may run an event loop,
        // which appends to the buffer or ends the connection.
        QByteArray frame = m_rxBuffer.left(FrameHeaderSize + size);
        m_rxBuffer.remove(0, FrameHeaderSize + size);
        // Any whole frame counts as the answer, which lets the next queued frame be written.
        m_awaitingReply = false;
        emit MsgReceived(uint8_t(frame.at(0)), reinterpret_cast<uint8_t *>(frame.data()) + FrameHeaderSize,
                         uint(size));
        if (!m_connected)
            return;
    }

    // Skipped when the last write is still unanswered; the frame stays queued for a later tick.
    if (!m_awaitingReply)
        TcpWriteNextMsg();
}

int cTcpClient::DropQueued(uint8_t firstCmd, uint8_t lastCmd)
{
    const int before = m_txQueue.size();
    // Only queued frames are removed; a frame already handed to the socket stays written and may
    // still be awaited.
    m_txQueue.erase(std::remove_if(m_txQueue.begin(), m_txQueue.end(),
                                   [=](const TxFrame &frame) {
                                       const uint8_t cmd = uint8_t(frame.bytes.at(0));
                                       return cmd >= firstCmd && cmd <= lastCmd;
                                   }),
                    m_txQueue.end());
    return before - m_txQueue.size();
}

void cTcpClient::TcpWriteNextMsg()
{
    if (m_txQueue.isEmpty() || m_awaitingReply)
        return;
    // The frame leaves the queue before the size check, so an oversized one is dropped, not
    // retried.
    const QByteArray frame = m_txQueue.takeFirst().bytes;
    if (frame.size() > MaxFrameSize) {
        qDebug("cTcpClient::TcpWriteNextMsg -> message to large: %i", frame.size());
        return;
    }
    const uint8_t cmd = uint8_t(frame.at(0));
    // Started before the write: if no answer arrives within HeartbeatInterval, HeatBeatTimeOut
    // aborts the connection.
    m_heartbeatTimer->start(HeartbeatInterval);
    m_socket->write(frame);
    m_awaitingReply = true;
    m_lastWrittenCmd = cmd;
    // m_disconnectCmd is -1 when nothing is armed, and that never equals a command byte.
    if (cmd == m_disconnectCmd) {
        // The unit restarts on this frame: its time counts from here.
        m_disconnectCmd = -1;
        m_delayTimer->start(int(m_disconnectDelay));
    }
    // Emitted once the frame has been handed to the socket.
    emit MsgSent(cmd);
}

void cTcpClient::PollTimeOut()
{
    if (m_connected)
        emit PollingInterval();
}

void cTcpClient::SaveTimeOut()
{
    if (m_connected)
        emit SavingInterval();
}

// m_closedOnPurpose is left unchanged here, unlike DelayTimeOut, so an unanswered unit is not
// marked as closed on purpose.
void cTcpClient::HeatBeatTimeOut()
{
    m_heartbeatTimer->stop();
    qDebug() << "cTcpClient::HeatBeatTimeOut()";
    m_socket->abort();
}

void cTcpClient::DelayTimeOut()
{
    // Stopped first so the delay acts once, not on every interval.
    m_delayTimer->stop();
    m_closedOnPurpose = true;
    m_socket->abort();
}

// Walks the headers one after another without checking their sizes. For example, a 9-byte buffer
// whose first header announces 3 bytes stops at 7 with 2 bytes left over, so the result is false.
bool cTcpClient::EndsOnFrameBoundary() const
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(m_rxBuffer.constData());
    int at = 0;
    const int end = m_rxBuffer.size();
    while (end - at >= FrameHeaderSize)
        at += FrameHeaderSize + (p[at + 2] | (p[at + 3] << 8));
    return at == end;
}

void cTcpClient::onReadyRead()
{
    // The limit is checked before reading, so the buffer never grows past ReceiveBufferLimit.
    if (qint64(m_rxBuffer.size()) + m_socket->bytesAvailable() > ReceiveBufferLimit) {
        // More unparsed bytes than any sane exchange leaves behind: the
        // framing is lost, so the connection is ended.
        ProtocolError("cTcpClient::onReadyRead -> receive buffer full!",
                      qint64(m_rxBuffer.size()) + m_socket->bytesAvailable());
        return;
    }
    m_rxBuffer.append(m_socket->readAll());
    m_partialLogged = false;
    // Any data is an answer; part of a frame is one only while the rest
    // keeps coming, so a unit that stops within a frame is dropped 5 s after
    // its last byte.
    if (EndsOnFrameBoundary())
        m_heartbeatTimer->stop();
    else
        m_heartbeatTimer->start(HeartbeatInterval);
}

void cTcpClient::ProtocolError(const char *what, qint64 value)
{
    qDebug() << what << value;
    // The buffer and reply state are cleared before the abort, so no stale frame is parsed if the
    // socket's handlers run first.
    m_rxBuffer.clear();
    m_awaitingReply = false;
    m_socket->abort();
}

void cTcpClient::onConnected()
{
    m_connected = true;
    m_closedOnPurpose = false;
    m_serviceTimer->start(ServiceInterval);
    m_pollTimer->start(PollInterval);
    m_saveTimer->start(SaveInterval);
    m_awaitingReply = false;
    m_lastWrittenCmd = -1;
    // Nothing sent to or received from an earlier peer carries over into the new connection.
    m_txQueue.clear();
    m_rxBuffer.clear();
    m_partialLogged = false;
    qDebug() << "cTcpClient::onConnected";
    emit IsConnected();
}

void cTcpClient::onDisconnected()
{
    m_connected = false;
    m_applicationConnected = false;
    m_bootloaderConnected = false;
    m_serviceTimer->stop();
    m_pollTimer->stop();
    m_saveTimer->stop();
    m_heartbeatTimer->stop();
    m_txQueue.clear();
    m_rxBuffer.clear();
    m_awaitingReply = false;
    m_lastWrittenCmd = -1;
    qDebug() << "cTcpClient::onDisConnected";
    // A restart command armed but never written is reported before IsDisConnected, so listeners
    // learn of it first.
    if (m_disconnectCmd >= 0) {
        const uint cmd = uint(m_disconnectCmd);
        m_disconnectCmd = -1;
        qDebug("cTcpClient::onDisConnected -> 0x%02x was never written", cmd);
        emit RestartCommandLost(cmd);
    }
    emit IsDisConnected();
}

void cTcpClient::onError(int socketError)
{
    const QString text = m_socket->errorString();
    qDebug() << " cTcpClient::onError -> code: " << socketError << " -> " << text;
    emit Error(text);
}

void cTcpClient::onStateChanged(QAbstractSocket::SocketState socketState)
{
    QString text;
    switch (socketState) {
    case QAbstractSocket::UnconnectedState: text = QStringLiteral("Niet verbonden"); break;
    case QAbstractSocket::HostLookupState: text = QStringLiteral("Host opzoeken"); break;
    case QAbstractSocket::ConnectingState: text = QStringLiteral("Verbinden...."); break;
    case QAbstractSocket::ConnectedState: text = QStringLiteral("Verbonden"); break;
    case QAbstractSocket::BoundState: text = QStringLiteral("Binden"); break;
    case QAbstractSocket::ListeningState: text = QStringLiteral("Luisteren"); break;
    case QAbstractSocket::ClosingState: text = QStringLiteral("Sluiten"); break;
    default: text = QStringLiteral("onbekend"); break;
    }
    qDebug() << "cTcpClient::onStateChanged-> new state: " << socketState;
    // The state is passed on as display text (in Dutch); an unlisted state gives "onbekend".
    emit StateChange(text);
}
