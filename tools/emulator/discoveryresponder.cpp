/*
 * Answers discovery datagrams on a UDP socket: onReadyRead drains every pending datagram, ignores
 * anything but the exact request bytes, reports each request and, unless silent, sends reply()
 * back to the sender as many times as the repeat count says. The name, MAC, reply size and repeat
 * count set through the setters shape each later reply.
 */
#include "tools/emulator/discoveryresponder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cstring>

namespace emu {

namespace {
constexpr int MacOffset = 9;
constexpr int NameOffset = 19;
constexpr int NameSize = 17;
} // namespace

DiscoveryResponder::DiscoveryResponder(QObject *parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &DiscoveryResponder::onReadyRead);
}

DiscoveryResponder::~DiscoveryResponder() = default;

bool DiscoveryResponder::bind(const QHostAddress &address, quint16 port)
{
    // Closing first lets bind() be called again to move the responder; ShareAddress with
    // ReuseAddressHint lets other sockets bind the same port.
    m_socket->close();
    return m_socket->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
}

void DiscoveryResponder::close() { m_socket->close(); }
QHostAddress DiscoveryResponder::localAddress() const { return m_socket->localAddress(); }
quint16 DiscoveryResponder::localPort() const { return m_socket->localPort(); }
QString DiscoveryResponder::errorString() const { return m_socket->errorString(); }

QByteArray DiscoveryResponder::request() { return QByteArray("\xFF\x01\x01\x02", 4); }

QByteArray DiscoveryResponder::name() const { return m_name; }
void DiscoveryResponder::setName(const QByteArray &latin1) { m_name = latin1.left(NameSize); }
QByteArray DiscoveryResponder::mac() const { return m_mac; }
// Always exactly six bytes: longer input is cut and shorter input is padded with NUL, so the
// memcpy in reply() never reads past it.
void DiscoveryResponder::setMac(const QByteArray &six) { m_mac = six.left(6).leftJustified(6, '\0'); }
int DiscoveryResponder::replySize() const { return m_replySize; }
// Bounded to 0..1024; 0 makes reply() return an empty datagram.
void DiscoveryResponder::setReplySize(int size) { m_replySize = qBound(0, size, 1024); }
void DiscoveryResponder::setRepeat(int count) { m_repeat = qMax(0, count); }
void DiscoveryResponder::setSilent(bool silent) { m_silent = silent; }
int DiscoveryResponder::requestsAnswered() const { return m_answered; }

QByteArray DiscoveryResponder::reply() const
{
    QByteArray r(ReplySize, '\0');
    // Bytes the configurator does not read carry a filler, so that a reader
    // taking the wrong offset sees it.
    for (int i = 0; i < MacOffset; ++i)
        r[i] = char(0xA0 + i);
    for (int i = MacOffset + 6; i < NameOffset; ++i)
        r[i] = char(0xB0 + i - MacOffset - 6);
    std::memcpy(r.data() + MacOffset, m_mac.constData(), 6);
    // setName caps the name at 17 bytes, so it ends at byte 35 at most and fits the 36-byte
    // buffer; bytes after a shorter name stay NUL.
    std::memcpy(r.data() + NameOffset, m_name.constData(), size_t(m_name.size()));
    // With a reply size of 20, truncation keeps bytes 0..19, so only the first name byte survives;
    // with 40, four 0xC0 bytes follow the 36.
    if (m_replySize < r.size())
        r.truncate(m_replySize);
    else
        r.append(QByteArray(m_replySize - r.size(), char(0xC0)));
    return r;
}

void DiscoveryResponder::onReadyRead()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        // Only a datagram equal to the four request bytes counts; longer or shorter ones are
        // dropped without a signal.
        if (datagram.data() != request())
            continue;
        // Emitted before the silence check, so a silent responder still reports each request.
        emit requestReceived(datagram.senderAddress(), quint16(datagram.senderPort()));
        if (m_silent)
            continue;
        const QByteArray answer = reply();
        // A repeat count of 0 sends nothing, yet the request is still counted as answered.
        for (int i = 0; i < m_repeat; ++i)
            m_socket->writeDatagram(answer, datagram.senderAddress(), quint16(datagram.senderPort()));
        ++m_answered;
    }
}

} // namespace emu
