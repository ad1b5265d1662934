/*
 * Accepts one configurator at a time, cuts its byte stream into frames, hands each to the
 * responder or the unit and frames the replies back. All output, whether replies, unsolicited
 * messages from the unit or raw test bytes, goes through enqueue(), which writes at once or queues
 * timed chunks that flushDue() releases from a single-shot timer. m_client, m_input, m_output and
 * m_lastDue belong to the current connection and are reset when it changes. The unit's restart
 * signal can drop the link and close the port, and m_relistenTimer reopens it through
 * listenAgain().
 */
#include "tools/emulator/emulatortcpserver.h"

#include "tools/emulator/netnsscope.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <memory>

namespace emu {

namespace {
// Command byte, one more byte, then the 16-bit payload size.
constexpr int HeaderSize = 4;
// Far above any frame the 16-bit size field can announce: a peer that sends
// more without completing frames is not speaking the protocol.
constexpr int InputLimit = 4 * (HeaderSize + 0xFFFF);

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

TcpServer::TcpServer(UnitEmulator *unit, QObject *parent)
    : QObject(parent)
    , m_unit(unit)
    , m_server(new QTcpServer(this))
    , m_outputTimer(new QTimer(this))
    , m_relistenTimer(new QTimer(this))
{
    // Both timers are single-shot and restarted on demand: flushDue() arms the output timer for
    // the next due chunk only.
    m_outputTimer->setSingleShot(true);
    m_relistenTimer->setSingleShot(true);
    connect(m_relistenTimer, &QTimer::timeout, this, [this] { listenAgain(); });
    connect(m_outputTimer, &QTimer::timeout, this, &TcpServer::flushDue);
    connect(m_server, &QTcpServer::newConnection, this, &TcpServer::onNewConnection);
    connect(m_unit, &UnitEmulator::unsolicited, this, &TcpServer::onUnsolicited);
    connect(m_unit, &UnitEmulator::connectionDropRequested, this, &TcpServer::disconnectClient);
    connect(m_unit, &UnitEmulator::restarted, this, &TcpServer::onRestarted);
}

// Disconnecting first keeps the abort's disconnected signal from reaching onClientDisconnected
// while the object is being destroyed.
TcpServer::~TcpServer()
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
    }
}

bool TcpServer::listen(const QHostAddress &address, quint16 port)
{
    m_relistenTimer->stop();
    if (!m_server->listen(address, port))
        return false;
    // The bound address and port are kept for listenAgain(); with port 0 this stores the port
    // actually chosen.
    m_address = m_server->serverAddress();
    m_port = m_server->serverPort();
    return true;
}

void TcpServer::close()
{
    m_relistenTimer->stop();
    m_server->close();
    // Also drops queued output, so nothing delayed is written after close.
    abortClient();
}

bool TcpServer::listenAgain()
{
    m_relistenTimer->stop();
    if (m_server->isListening())
        return true;
    // Held until the function returns, so the listen call below runs while the scope is in effect;
    // if the scope cannot be set up, nothing is tried.
    std::unique_ptr<NetnsScope> inside;
    if (!m_netns.isEmpty()) {
        inside.reset(new NetnsScope(m_netns));
        if (!inside->ok()) {
            qWarning("emu::TcpServer: %s", qPrintable(inside->errorString()));
            return false;
        }
    }
    if (m_server->listen(m_address, m_port))
        return true;
    qWarning("emu::TcpServer: cannot listen again on %s:%u: %s", qPrintable(m_address.toString()), m_port,
             qPrintable(m_server->errorString()));
    return false;
}

void TcpServer::setNetns(const QString &path) { m_netns = path; }

quint16 TcpServer::serverPort() const { return m_server->serverPort(); }
QHostAddress TcpServer::serverAddress() const { return m_server->serverAddress(); }
QString TcpServer::errorString() const { return m_server->errorString(); }
bool TcpServer::hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }

// For a 3-byte payload and command 0x10 this gives 10 00 03 00 followed by the payload; byte 1 is
// always 0.
QByteArray TcpServer::frame(uint8_t cmd, const QByteArray &payload)
{
    QByteArray f(HeaderSize, '\0');
    f[0] = char(cmd);
    qToLittleEndian<quint16>(quint16(payload.size()), f.data() + 2);
    return f + payload;
}

// Both go through enqueue() with no delay, so they honour split writes and stay behind anything
// already queued.
void TcpServer::writeRaw(const QByteArray &bytes) { enqueue(bytes, 0); }
void TcpServer::sendFrame(uint8_t cmd, const QByteArray &payload) { enqueue(frame(cmd, payload), 0); }

void TcpServer::setResponder(Responder responder) { m_responder = std::move(responder); }

void TcpServer::setSplitWrites(int chunkSize, int gapMs)
{
    m_chunkSize = qMax(0, chunkSize);
    m_gapMs = qMax(0, gapMs);
}

void TcpServer::setReplyDelay(int ms) { m_replyDelayMs = qMax(0, ms); }
void TcpServer::setCloseOnRestart(bool on) { m_closeOnRestart = on; }
void TcpServer::setRestartDowntime(int ms) { m_restartDowntimeMs = ms; }
void TcpServer::setSilent(bool silent) { m_silent = silent; }
void TcpServer::setReportSent(bool on)
{
    m_reportSent = on;
    // Cleared so that a partial frame from before cannot shift the frame boundaries of what
    // follows.
    m_sent.clear();
}

// Callers check hasClient() first. The written bytes are reassembled into frames, so a frame split
// over several chunks is reported once, when its last byte goes out.
void TcpServer::write(const QByteArray &bytes)
{
    m_client->write(bytes);
    if (!m_reportSent)
        return;
    m_sent += bytes;
    while (m_sent.size() >= HeaderSize) {
        const int size = qFromLittleEndian<quint16>(m_sent.constData() + 2);
        if (m_sent.size() < HeaderSize + size)
            break;
        const Message m{uint8_t(m_sent[0]), m_sent.mid(HeaderSize, size)};
        m_sent.remove(0, HeaderSize + size);
        emit messageSent(m);
    }
}

void TcpServer::disconnectClient()
{
    // Queued output is dropped before closing, so delayed replies never reach a link being shut
    // down.
    m_output.clear();
    m_outputTimer->stop();
    if (m_client)
        m_client->disconnectFromHost();
}

void TcpServer::abortClient()
{
    m_output.clear();
    m_outputTimer->stop();
    if (m_client)
        m_client->abort();
}

int TcpServer::framesReceived() const { return m_framesReceived; }
QByteArray TcpServer::pendingInput() const { return m_input; }

void TcpServer::onNewConnection()
{
    // Drains every pending connection; each one replaces the one before.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client) {
            // The newest configurator wins: a link that reconnects at once
            // must not race the old connection's teardown.
            QTcpSocket *previous = m_client;
            // Disconnected and cleared before the abort, so onClientDisconnected never sees it and
            // clientDisconnected is emitted exactly once here.
            previous->disconnect(this);
            m_client = nullptr;
            previous->abort();
            previous->deleteLater();
            emit clientDisconnected();
        }
        m_client = socket;
        m_input.clear();
        m_output.clear();
        m_sent.clear();
        m_lastDue = 0;
        // Disables Nagle's algorithm, so small frames and split chunks leave as separate segments.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &TcpServer::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &TcpServer::onClientDisconnected);
        emit clientConnected();
    }
}

void TcpServer::onClientDisconnected()
{
    QTcpSocket *socket = qobject_cast<QTcpSocket *>(sender());
    // A late signal from a socket already replaced is ignored.
    if (!socket || socket != m_client)
        return;
    socket->disconnect(this);
    socket->deleteLater();
    m_client = nullptr;
    m_input.clear();
    m_output.clear();
    m_outputTimer->stop();
    emit clientDisconnected();
}

void TcpServer::onReadyRead()
{
    // A guarded pointer, because slots of messageReceived or the responder may replace or drop the
    // client; the loop stops as soon as the socket is no longer the current, connected one.
    QPointer<QTcpSocket> socket = m_client;
    if (!socket)
        return;
    m_input += socket->readAll();
    // The limit is 4 × (4 + 65535) = 262156 buffered bytes.
    if (m_input.size() > InputLimit) {
        abortClient();
        return;
    }
    while (socket && socket == m_client && m_input.size() >= HeaderSize) {
        const int size = qFromLittleEndian<quint16>(m_input.constData() + 2);
        if (m_input.size() < HeaderSize + size)
            break;
        const uint8_t cmd = uint8_t(m_input[0]);
        const QByteArray payload = m_input.mid(HeaderSize, size);
        m_input.remove(0, HeaderSize + size);
        ++m_framesReceived;
        emit messageReceived(Message{cmd, payload});
        // Without a unit the frame is still counted and reported, but any further frames stay in
        // m_input.
        if (!m_unit)
            break;
        const QVector<Message> replies = m_responder ? m_responder(cmd, payload) : m_unit->handleMessage(cmd, payload);
        if (!socket || socket != m_client || socket->state() != QAbstractSocket::ConnectedState)
            break;
        // The unit still handles the message, so its state changes, but no reply is queued.
        if (m_silent)
            continue;
        // The answers to one message in one write.
        QByteArray bytes;
        for (const Message &reply : replies)
            bytes += frame(reply.cmd, reply.payload);
        if (!bytes.isEmpty())
            enqueue(bytes, m_replyDelayMs);
    }
}

// Sent without delay, though still behind any queued output.
void TcpServer::onUnsolicited(const Message &message)
{
    enqueue(frame(message.cmd, message.payload), 0);
}

void TcpServer::onRestarted()
{
    // A positive downtime reopens the port after that many milliseconds; a negative one leaves it
    // closed until listenAgain() is called.
    if (m_restartDowntimeMs != 0) {
        m_server->close();
        disconnectClient();
        if (m_restartDowntimeMs > 0)
            m_relistenTimer->start(m_restartDowntimeMs);
    } else if (m_closeOnRestart) {
        disconnectClient();
    }
}

void TcpServer::enqueue(const QByteArray &bytes, int delayMs)
{
    if (!hasClient())
        return;
    // Direct writes happen only when nothing is queued, so a later write cannot overtake a delayed
    // one.
    if (delayMs == 0 && m_chunkSize == 0 && m_output.isEmpty()) {
        write(bytes);
        return;
    }
    // Later writes never overtake earlier ones.
    qint64 due = qMax(nowMs() + delayMs, m_lastDue);
    // Example: 25 bytes, chunk size 10, gap 5 ms, now 1000, delay 0: chunks of 10, 10 and 5 bytes
    // are due at 1000, 1005 and 1010, and m_lastDue becomes 1015, so the next queued write keeps
    // the gap.
    const int chunk = m_chunkSize > 0 ? m_chunkSize : bytes.size();
    for (int off = 0; off < bytes.size(); off += chunk) {
        m_output.append(Pending{bytes.mid(off, chunk), due});
        due += m_gapMs;
    }
    m_lastDue = due;
    flushDue();
}

void TcpServer::flushDue()
{
    const qint64 now = nowMs();
    // Writes every chunk that is due, flushing each so that it leaves on its own; a client lost
    // mid-way discards the rest of the queue.
    while (!m_output.isEmpty() && m_output.first().due <= now) {
        const QByteArray bytes = m_output.takeFirst().bytes;
        if (!hasClient()) {
            m_output.clear();
            return;
        }
        write(bytes);
        m_client->flush();
    }
    // Re-armed for the earliest pending chunk; a due time already past gives a zero timeout.
    if (!m_output.isEmpty())
        m_outputTimer->start(int(qMax<qint64>(0, m_output.first().due - now)));
}

} // namespace emu
