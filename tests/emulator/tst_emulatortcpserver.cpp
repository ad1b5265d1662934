// The emulator's TCP server on loopback, driven by a plain QTcpSocket.

#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using emu::Message;
using emu::TcpServer;
using emu::UnitEmulator;
using emu::UnitKind;

namespace {

// A frame is the code, a zero byte, the payload size in little-endian order, then the payload. For
// example, frame(0x29, one byte 0x50) gives 29 00 01 00 50. Sizes above 65535 lose their high
// bits.
QByteArray frame(int cmd, const QByteArray &payload)
{
    QByteArray f;
    f.append(char(cmd));
    f.append('\0');
    f.append(char(payload.size() & 0xFF));
    f.append(char(payload.size() >> 8));
    return f + payload;
}

// A cmd of -1 marks the empty Frame that next() returns on timeout.
struct Frame
{
    int cmd = -1;
    QByteArray payload;
};

// A configurator stand-in: a socket and a frame parser of its own.
class Client
{
public:
    // Waits up to 5 s to connect and stores the outcome in `connected`. Incoming bytes land in
    // `buffer` only while an event loop runs (qWait, QTRY_*), and `reads` counts how many
    // readyRead signals delivered them.
    explicit Client(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(5000);
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            ++reads;
            buffer += socket.readAll();
        });
    }

    // flush pushes the bytes out at once, so each single-byte send in framesSplitAndCoalesced
    // leaves as its own write.
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // The next complete frame, waiting up to 20 s.
    Frame next()
    {
        // The frame at the head of `buffer` is taken once its header and full payload are present,
        // and only those bytes are removed so later frames stay queued. qWait lets readyRead keep
        // filling the buffer.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (buffer.size() >= 4) {
                const int size = qFromLittleEndian<quint16>(buffer.constData() + 2);
                if (buffer.size() >= 4 + size) {
                    // The cast through uint8_t keeps codes above 0x7F positive.
                    Frame f{uint8_t(buffer[0]), buffer.mid(4, size)};
                    buffer.remove(0, 4 + size);
                    return f;
                }
            }
            QTest::qWait(5);
        }
        return {};
    }

    Frame ask(int cmd, const QByteArray &payload = {})
    {
        send(frame(cmd, payload));
        return next();
    }

    QTcpSocket socket;
    QByteArray buffer;
    int reads = 0;
    bool connected = false;
};

} // namespace

class TestEmulatorTcpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void setThenGetOverTcp();
    void framesSplitAndCoalesced();
    void withheldReplyLeavesSilence();
    void unsolicitedIsForwarded();
    void dropClosesConnection();
    void restartClosesConnection();
    void restartClosesThePortForAWhile();
    void newConnectionReplacesOld();
    void rawBytesAndOversizedFrames();
    void splitWrites();
    void delayedReplies();

private:
    UnitEmulator *unit = nullptr;
    TcpServer *server = nullptr;
};

void TestEmulatorTcpServer::init()
{
    // Every test function starts from a fresh mkII application unit served on a free loopback
    // port.
    unit = new UnitEmulator(UnitKind::MkIIApplication);
    server = new TcpServer(unit);
    QVERIFY2(server->listen(QHostAddress::LocalHost, 0), qPrintable(server->errorString()));
    QVERIFY(server->serverPort() != 0);
}

void TestEmulatorTcpServer::cleanup()
{
    // The server is deleted before the unit it was built on.
    delete server;
    delete unit;
    server = nullptr;
    unit = nullptr;
}

void TestEmulatorTcpServer::roundTrip_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("size");
    // Each row gives a code and the payload size of the unit's reply to an empty request with that
    // code.
    QTest::newRow("parameters") << 0x14 << 360;
    QTest::newRow("information") << 0x17 << 152;
    QTest::newRow("network") << 0x46 << 112;
    QTest::newRow("clock") << 0x1E << 8;
    QTest::newRow("live values") << 0x50 << 48;
    QTest::newRow("serial") << 0x32 << 6;
    QTest::newRow("spi info") << 0xFD << 104;
    QTest::newRow("app info") << 0xF2 << 40;
}

void TestEmulatorTcpServer::roundTrip()
{
    QFETCH(int, cmd);
    QFETCH(int, size);
    Client client(server->serverPort());
    QVERIFY(client.connected);
    // Waiting for hasClient ensures the server has accepted the connection before the request goes
    // out.
    QTRY_VERIFY(server->hasClient());
    client.send(frame(cmd, {}));
    QTRY_VERIFY_WITH_TIMEOUT(client.buffer.size() >= 4 + size, 5000);
    // Header: code, 0x00, size little-endian.
    QCOMPARE(int(uint8_t(client.buffer[0])), cmd);
    QCOMPARE(int(client.buffer[1]), 0);
    // For example, a size of 360 is 0x0168, so the header carries 0x68 and then 0x01.
    QCOMPARE(int(uint8_t(client.buffer[2])), size & 0xFF);
    QCOMPARE(int(uint8_t(client.buffer[3])), size >> 8);
    QCOMPARE(client.buffer.size(), 4 + size);
    // The unit records each message it receives, one entry here.
    QCOMPARE(unit->received().size(), 1);
    QCOMPARE(int(unit->received().first().cmd), cmd);
}

void TestEmulatorTcpServer::setThenGetOverTcp()
{
    Client client(server->serverPort());
    QByteArray params = unit->parameters();
    // Two bytes of the parameter block are changed. Sending the block with 0x15 must give a
    // one-byte zero status, and reading it back with 0x14 must return the changed block.
    params[19] = char(70);
    params[20] = char(80);
    const Frame status = client.ask(0x15, params);
    QCOMPARE(status.cmd, 0x15);
    QCOMPARE(status.payload, QByteArray(1, '\0'));
    const Frame get = client.ask(0x14);
    QCOMPARE(get.cmd, 0x14);
    QCOMPARE(get.payload, params);
}

void TestEmulatorTcpServer::framesSplitAndCoalesced()
{
    Client client(server->serverPort());
    // Two frames in one write, then one frame byte by byte.
    client.send(frame(0x1E, {}) + frame(0x17, {}));
    const QByteArray split = frame(0x29, QByteArray(1, char(0x50)));
    for (char c : split) {
        client.send(QByteArray(1, c));
        QTest::qWait(10);
    }
    QCOMPARE(client.next().cmd, 0x1E);
    const Frame info = client.next();
    QCOMPARE(info.cmd, 0x17);
    QCOMPARE(info.payload.size(), 152);
    const Frame led = client.next();
    QCOMPARE(led.cmd, 0x29);
    QCOMPARE(led.payload, QByteArray(1, '\0'));
    QCOMPARE(unit->received().size(), 3);
    QCOMPARE(unit->received().at(2).payload, QByteArray(1, char(0x50)));
    // All three frames are counted and no partial bytes are left waiting.
    QCOMPARE(server->framesReceived(), 3);
    QVERIFY(server->pendingInput().isEmpty());

    // A header with an empty payload is a whole message.
    QCOMPARE(client.ask(0x14).payload.size(), 360);
}

void TestEmulatorTcpServer::withheldReplyLeavesSilence()
{
    Client client(server->serverPort());
    // Only the first 0x14 request goes unanswered. The 200 ms wait below gives a late reply time
    // to show up, and the ask after it must be answered.
    unit->withholdReplies(0x14, 1);
    client.send(frame(0x14, {}));
    QTRY_COMPARE(unit->received().size(), 1);
    QTest::qWait(200);
    QVERIFY(client.buffer.isEmpty());
    QCOMPARE(client.ask(0x14).payload.size(), 360);

    // A silent server still reads and hands on every frame.
    QSignalSpy heard(server, &TcpServer::messageReceived);
    server->setSilent(true);
    client.send(frame(0x17, {}) + frame(0x1E, {}));
    QTRY_COMPARE(heard.size(), 2);
    // The signal carries each Message, and the second one must be the 0x1E frame.
    QCOMPARE(int(heard.at(1).at(0).value<Message>().cmd), 0x1E);
    QTest::qWait(200);
    QVERIFY(client.buffer.isEmpty());
    server->setSilent(false);
    QCOMPARE(client.ask(0x17).payload.size(), 152);
}

void TestEmulatorTcpServer::unsolicitedIsForwarded()
{
    Client client(server->serverPort());
    QTRY_VERIFY(server->hasClient());
    // An unsolicited message from the unit reaches the connected client as an ordinary frame.
    unit->sendUnsolicited(0x08, "unit log");
    const Frame f = client.next();
    QCOMPARE(f.cmd, 0x08);
    QCOMPARE(f.payload, QByteArray("unit log"));
}

void TestEmulatorTcpServer::dropClosesConnection()
{
    Client client(server->serverPort());
    QSignalSpy gone(&client.socket, &QTcpSocket::disconnected);
    QSignalSpy serverGone(server, &TcpServer::clientDisconnected);
    // The first ask proves the connection is served before the drop is armed.
    QCOMPARE(client.ask(0x1E).cmd, 0x1E);
    // A 0x14 request now closes the connection without any reply, and the server reports the
    // client gone.
    unit->dropOnCommand(0x14);
    client.send(frame(0x14, {}));
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
    QTRY_COMPARE(serverGone.size(), 1);
    QVERIFY(!server->hasClient());
    QVERIFY(client.buffer.isEmpty());

    // The next configurator is served again.
    Client again(server->serverPort());
    QCOMPARE(again.ask(0x14).payload.size(), 360);
    QSignalSpy goneAgain(&again.socket, &QTcpSocket::disconnected);
    // dropConnection closes the current connection at once, with no request needed.
    unit->dropConnection();
    QTRY_COMPARE_WITH_TIMEOUT(goneAgain.size(), 1, 5000);
}

void TestEmulatorTcpServer::restartClosesConnection()
{
    // With close-on-restart set, the 0x07 request makes the unit become a bootloader and drops the
    // connection. A new connection then gets the bootloader's 9-byte serial.
    server->setCloseOnRestart(true);
    Client client(server->serverPort());
    QSignalSpy gone(&client.socket, &QTcpSocket::disconnected);
    client.send(frame(0x07, {}));
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
    QCOMPARE(unit->kind(), UnitKind::MkIIBootloader);
    Client boot(server->serverPort());
    QCOMPARE(boot.ask(0x32).payload.size(), 9);
}

// A restarting unit refuses connections until it listens again, at the
// same address and port: after its downtime, or when told to.
void TestEmulatorTcpServer::restartClosesThePortForAWhile()
{
    // The port is kept because the server stops listening during the restart.
    const quint16 port = server->serverPort();
    auto refused = [port] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        // Counts as refused only when the connection attempt fails with a refusal, not when it
        // merely times out.
        return !probe.waitForConnected(5000) && probe.error() == QAbstractSocket::ConnectionRefusedError;
    };
    server->setRestartDowntime(2000);
    {
        Client client(port);
        QSignalSpy gone(&client.socket, &QTcpSocket::disconnected);
        client.send(frame(0x07, {}));
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
    }
    QVERIFY(refused());
    // Within 20 s, once the 2000 ms downtime has passed, the same port accepts again, now serving
    // the bootloader.
    QTRY_VERIFY_WITH_TIMEOUT(!refused(), 20000);
    Client boot(port);
    QCOMPARE(boot.ask(0x32).payload.size(), 9);

    // A downtime of -1 means the port does not reopen by itself.
    server->setRestartDowntime(-1);
    QSignalSpy gone(&boot.socket, &QTcpSocket::disconnected);
    // After this request the unit restarts and drops the connection. The check below shows it then
    // serves the application's 6-byte serial.
    boot.send(frame(0x05, {}));
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
    // Without a downtime the port stays closed until listenAgain().
    QVERIFY(!QTest::qWaitFor([&] { return !refused(); }, 600));
    QVERIFY(server->listenAgain());
    Client app(port);
    QCOMPARE(app.ask(0x32).payload.size(), 6);
}

void TestEmulatorTcpServer::newConnectionReplacesOld()
{
    Client first(server->serverPort());
    QTRY_VERIFY(server->hasClient());
    QSignalSpy firstGone(&first.socket, &QTcpSocket::disconnected);
    QSignalSpy serverGone(server, &TcpServer::clientDisconnected);
    Client second(server->serverPort());
    // A second connection closes the first, and the server reports exactly one departure.
    QTRY_COMPARE_WITH_TIMEOUT(firstGone.size(), 1, 5000);
    QCOMPARE(serverGone.size(), 1);
    QCOMPARE(second.ask(0x1E).payload.size(), 8);
    QVERIFY(server->hasClient());
}

void TestEmulatorTcpServer::rawBytesAndOversizedFrames()
{
    Client client(server->serverPort());
    QTRY_VERIFY(server->hasClient());
    // writeRaw sends bytes as given, with no framing. Here that is half a header.
    server->writeRaw(QByteArray("\x14\x00", 2));
    QTRY_COMPARE(client.buffer, QByteArray("\x14\x00", 2));
    client.buffer.clear();
    // A 1021-byte payload has size 0x03FD, giving the header 79 00 FD 03 and 1025 bytes in total.
    server->sendFrame(0x79, QByteArray(1021, '\x33'));
    QTRY_COMPARE_WITH_TIMEOUT(client.buffer.size(), 1025, 5000);
    QCOMPARE(client.buffer.left(4), QByteArray("\x79\x00\xFD\x03", 4));
    client.buffer.clear();
    // A header claiming 65535 bytes with no payload behind it reaches the client as just those 4
    // bytes.
    server->writeRaw(QByteArray("\x79\x00\xFF\xFF", 4));
    QTRY_COMPARE(client.buffer.size(), 4);
}

void TestEmulatorTcpServer::splitWrites()
{
    // With split writes on, the reply to 0x14 must still arrive intact but over at least two
    // readyRead signals. setSplitWrites(0) below turns this off again.
    server->setSplitWrites(100, 20);
    Client client(server->serverPort());
    const Frame f = client.ask(0x14);
    QCOMPARE(f.payload, unit->parameters());
    QVERIFY2(client.reads >= 2, qPrintable(QString::number(client.reads)));
    server->setSplitWrites(0);
    QCOMPARE(client.ask(0x17).payload.size(), 152);
}

void TestEmulatorTcpServer::delayedReplies()
{
    // With a 600 ms reply delay, both requests have reached the unit but, 100 ms later, no reply
    // has been written yet.
    server->setReplyDelay(600);
    Client client(server->serverPort());
    client.send(frame(0x1E, {}) + frame(0x17, {}));
    QTRY_COMPARE(unit->received().size(), 2);
    QTest::qWait(100);
    QVERIFY(client.buffer.isEmpty());
    // An unsolicited message waits its turn behind the delayed replies.
    unit->sendUnsolicited(0x08, "later");
    QCOMPARE(client.next().cmd, 0x1E);
    QCOMPARE(client.next().cmd, 0x17);
    QCOMPARE(client.next().cmd, 0x08);
}

QTEST_GUILESS_MAIN(TestEmulatorTcpServer)
#include "tst_emulatortcpserver.moc"
