// The unit's side of the LAN search, on loopback.

#include "tools/emulator/discoveryresponder.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <functional>

using emu::DiscoveryResponder;

// The declaration lets QSignalSpy keep the QHostAddress argument of requestReceived, and init
// registers the type at run time so the spy can record it.
Q_DECLARE_METATYPE(QHostAddress)

class TestDiscoveryResponder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replyLayout_data();
    void replyLayout();
    void otherDatagramsAreIgnored_data();
    void otherDatagramsAreIgnored();
    void repeatedAndSilent();
    void bindsTheSearchPort();

private:
    // Sends `request` and collects the replies: waits for `expected` of them
    // (and for `settled`, when given), then collects whatever follows for
    // 300 ms more.
    QVector<QByteArray> exchange(const QByteArray &request, int expected = 1,
                                 const std::function<bool()> &settled = {});

    // Created in init and deleted in cleanup for every test function.
    DiscoveryResponder *responder = nullptr;
    QUdpSocket *client = nullptr;
};

// Each test function gets a fresh responder and client. Both are bound to loopback port 0 so the
// system picks free ports, which is why exchange reads the responder's port back from localPort().
void TestDiscoveryResponder::init()
{
    qRegisterMetaType<QHostAddress>();
    responder = new DiscoveryResponder;
    QVERIFY2(responder->bind(QHostAddress::LocalHost, 0), qPrintable(responder->errorString()));
    client = new QUdpSocket;
    QVERIFY(client->bind(QHostAddress(QHostAddress::LocalHost), 0));
}

void TestDiscoveryResponder::cleanup()
{
    delete client;
    delete responder;
}

// Datagrams from any port other than the responder's are read and dropped. Only the port is
// compared, because every socket here is on loopback.
QVector<QByteArray> TestDiscoveryResponder::exchange(const QByteArray &request, int expected,
                                                     const std::function<bool()> &settled)
{
    client->writeDatagram(request, QHostAddress::LocalHost, responder->localPort());
    QVector<QByteArray> replies;
    auto collect = [&] {
        while (client->hasPendingDatagrams()) {
            const QNetworkDatagram d = client->receiveDatagram();
            if (d.senderPort() == responder->localPort())
                replies.append(d.data());
        }
    };
    (void)QTest::qWaitFor(
        [&] {
            collect();
            return replies.size() >= expected && (!settled || settled());
        },
        20000);
    QElapsedTimer t;
    t.start();
    // The tail catches replies beyond those awaited, such as a third copy when repeating or any
    // reply at all from a silent responder.
    while (t.elapsed() < 300) {
        QTest::qWait(10);
        collect();
    }
    return replies;
}

void TestDiscoveryResponder::replyLayout_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("size");
    // The field runs from byte 19 to the end of the reply. With 36 bytes that is 17 bytes: a
    // 12-character name plus 5 NULs. With 35 it is 16 bytes. With 37 it is 18, the last being the
    // byte the responder places after the 17-byte field.
    QTest::addColumn<QByteArray>("nameField"); // bytes 19.. of the reply

    QTest::newRow("36 bytes") << QByteArray("Orvik_mkII-2") << 36 << QByteArray("Orvik_mkII-2\0\0\0\0\0", 17);
    QTest::newRow("35 bytes") << QByteArray("Orvik_mkII-2") << 35 << QByteArray("Orvik_mkII-2\0\0\0\0", 16);
    QTest::newRow("37 bytes") << QByteArray("Orvik_mkII-2") << 37
                              << QByteArray("Orvik_mkII-2\0\0\0\0\0\xC0", 18);
    QTest::newRow("lower case") << QByteArray("orvik_mkii") << 36 << QByteArray("orvik_mkii\0\0\0\0\0\0\0", 17);
    // A 17-character name fills the field exactly, with no NUL after it. In the next row the 18th
    // character is cut off.
    QTest::newRow("17 characters, no NUL") << QByteArray("Orvik_mkII-123456") << 36
                                           << QByteArray("Orvik_mkII-123456");
    QTest::newRow("longer name is cut") << QByteArray("Orvik_mkII-1234567") << 36
                                        << QByteArray("Orvik_mkII-123456");
    // Bytes above 0x7F are copied unchanged: 14 bytes of name plus 3 NULs make 17.
    QTest::newRow("Latin-1") << QByteArray("Orvik_mkII-\xE9t\xE9") << 36
                             << QByteArray("Orvik_mkII-\xE9t\xE9\0\0\0", 17);
}

void TestDiscoveryResponder::replyLayout()
{
    QFETCH(QByteArray, name);
    QFETCH(int, size);
    QFETCH(QByteArray, nameField);

    responder->setName(name);
    // The MAC must appear at bytes 9 to 14 of the reply.
    responder->setMac(QByteArray("\x00\x1A\x2B\x3C\x4D\x5E", 6));
    responder->setReplySize(size);
    // The request is written out here byte for byte instead of taken from
    // DiscoveryResponder::request(), so the layout test also pins the bytes a searcher sends.
    const QVector<QByteArray> replies = exchange(QByteArray("\xFF\x01\x01\x02", 4));
    QCOMPARE(replies.size(), 1);
    const QByteArray r = replies.first();
    QCOMPARE(r.size(), size);
    QCOMPARE(r.mid(9, 6), QByteArray("\x00\x1A\x2B\x3C\x4D\x5E", 6));
    QCOMPARE(r.mid(19), nameField);
    // One request gives exactly one answer, counted once.
    QCOMPARE(responder->requestsAnswered(), 1);
}

void TestDiscoveryResponder::otherDatagramsAreIgnored_data()
{
    QTest::addColumn<QByteArray>("datagram");
    // Each row is near the request but not equal to it: empty, one byte short, one trailing byte
    // too many, a different last byte, or the request's bytes spelled as hex text.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("3 bytes") << QByteArray("\xFF\x01\x01", 3);
    QTest::newRow("5 bytes") << QByteArray("\xFF\x01\x01\x02\x00", 5);
    QTest::newRow("other 4 bytes") << QByteArray("\xFF\x01\x01\x03", 4);
    QTest::newRow("text") << QByteArray("ff010102");
}

void TestDiscoveryResponder::otherDatagramsAreIgnored()
{
    QFETCH(QByteArray, datagram);
    QSignalSpy heard(responder, &DiscoveryResponder::requestReceived);
    // With expected 0 this returns after the 300 ms tail, and nothing may have arrived or been
    // signalled.
    QVERIFY(exchange(datagram, 0).isEmpty());
    QCOMPARE(heard.size(), 0);
    // The responder still answers a proper request afterwards; datagrams
    // are read in order, so the one before was read and ignored.
    QCOMPARE(exchange(DiscoveryResponder::request()).size(), 1);
    QCOMPARE(heard.size(), 1);
}

void TestDiscoveryResponder::repeatedAndSilent()
{
    responder->setRepeat(2);
    // With a repeat of 2, one request gives two replies that must be identical.
    const QVector<QByteArray> twice = exchange(DiscoveryResponder::request(), 2);
    QCOMPARE(twice.size(), 2);
    QCOMPARE(twice.at(0), twice.at(1));

    responder->setSilent(true);
    QSignalSpy heard(responder, &DiscoveryResponder::requestReceived);
    // A silent responder still signals the request. Waiting for that signal means the empty result
    // proves silence, not a request that had not yet arrived.
    QVERIFY(exchange(DiscoveryResponder::request(), 0, [&heard] { return heard.size() >= 1; }).isEmpty());
    QCOMPARE(heard.size(), 1);
    // The signal carries the sender's address first and its port second, here the client's
    // loopback socket.
    QCOMPARE(heard.first().at(0).value<QHostAddress>(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(heard.first().at(1).value<quint16>(), client->localPort());
}

void TestDiscoveryResponder::bindsTheSearchPort()
{
    // bind() with no arguments must take loopback port 1500, so this test needs that port free on
    // the machine.
    DiscoveryResponder unit;
    QVERIFY2(unit.bind(), qPrintable(unit.errorString()));
    QCOMPARE(unit.localPort(), quint16(1500));
    QCOMPARE(unit.localAddress(), QHostAddress(QHostAddress::LocalHost));
    client->writeDatagram(DiscoveryResponder::request(), QHostAddress::LocalHost, 1500);
    // QTRY_VERIFY polls with its default timeout while running the event loop so the responder can
    // answer.
    QTRY_VERIFY(client->hasPendingDatagrams());
    const QNetworkDatagram reply = client->receiveDatagram();
    // reply() must give exactly the bytes sent, which by default are 36.
    QCOMPARE(reply.data(), unit.reply());
    QCOMPARE(reply.data().size(), 36);
    QCOMPARE(reply.senderPort(), 1500);
}

QTEST_GUILESS_MAIN(TestDiscoveryResponder)
#include "tst_discoveryresponder.moc"
