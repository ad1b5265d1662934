#pragma once

// The unit's side of the LAN search: answers the 4-byte request FF 01 01 02
// with a 36-byte datagram holding the MAC address (bytes 9..14) and the unit
// name (bytes 19..35, Latin-1, NUL-padded), sent back to the sender.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QUdpSocket;

namespace emu {

class DiscoveryResponder : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 1500;
    static constexpr int ReplySize = 36;

    explicit DiscoveryResponder(QObject *parent = nullptr);
    ~DiscoveryResponder() override;

    // To hear broadcasts, bind to the any address or to the subnet's
    // broadcast address; a unicast address hears only datagrams sent to it.
    bool bind(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = DefaultPort);
    void close();
    QHostAddress localAddress() const;
    quint16 localPort() const;
    QString errorString() const;

    static QByteArray request();

    QByteArray name() const;
    void setName(const QByteArray &latin1); // more than 17 bytes are cut
    QByteArray mac() const;
    void setMac(const QByteArray &six);
    int replySize() const;
    void setReplySize(int size);            // shorter cuts, longer appends bytes
    void setRepeat(int count);              // replies per request
    void setSilent(bool silent);            // hear requests, answer none

    QByteArray reply() const;               // the datagram it sends
    int requestsAnswered() const;

signals:
    void requestReceived(const QHostAddress &sender, quint16 senderPort);

private:
    void onReadyRead();

    QUdpSocket *m_socket;
    QByteArray m_name = "Orvik_mkII-1";
    QByteArray m_mac = QByteArray("\x00\x1A\x2B\x3C\x4D\x5E", 6);
    int m_replySize = ReplySize;
    int m_repeat = 1;
    bool m_silent = false;
    int m_answered = 0;
};

} // namespace emu
