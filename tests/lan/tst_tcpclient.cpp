#include "links/ctcpclient.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

QStringList g_log;

void CaptureLog(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log << msg;
}

int LogCount(const QString &prefix)
{
    int n = 0;
    for (const QString &line : qAsConst(g_log))
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

QByteArray Frame(uint8_t cmd, const QByteArray &payload, uint16_t sizeField)
{
    QByteArray f;
    f.append(char(cmd));
    f.append(char(0));
    f.append(char(sizeField & 0xFF));
    f.append(char(sizeField >> 8));
    f.append(payload);
    return f;
}

QByteArray Frame(uint8_t cmd, const QByteArray &payload)
{
    return Frame(cmd, payload, uint16_t(payload.size()));
}

QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

struct Received
{
    uint cmd;
    QByteArray payload;
};

// Copies every delivered message: the payload is only valid during delivery.
struct Collector
{
    QList<Received> messages;
    void attach(cTcpClient *link)
    {
        QObject::connect(link, &cTcpClient::MsgReceived, link, [this](uint c, uint8_t *p, uint s) {
            messages.append(Received{c, QByteArray(reinterpret_cast<const char *>(p), int(s))});
        });
    }
};

// The unit's end of a connection, speaking raw bytes.
struct RawPeer
{
    QTcpServer server;
    QTcpSocket *socket = nullptr;

    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    ushort port() const { return server.serverPort(); }

    bool accept()
    {
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 20000))
            return false;
        socket = server.nextPendingConnection();
        return socket != nullptr;
    }

    void send(const QByteArray &bytes)
    {
        socket->write(bytes);
        socket->flush();
    }

    // Waits for exactly n bytes from the link.
    QByteArray read(int n, int timeout = 5000)
    {
        (void)QTest::qWaitFor([&] { return socket->bytesAvailable() >= n; }, timeout);
        return socket->read(n);
    }
};

bool Connect(cTcpClient &link, RawPeer &peer)
{
    if (!peer.server.isListening() && !peer.listen())
        return false;
    link.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    if (!peer.accept())
        return false;
    return QTest::qWaitFor([&] { return link.Connected(); }, 20000);
}

QTimer *ServiceTimer(cTcpClient &link)
{
    const QList<QTimer *> timers = link.findChildren<QTimer *>();
    for (QTimer *t : timers) {
        if (t->interval() == cTcpClient::ServiceInterval)
            return t;
    }
    return nullptr;
}

// Stops the link's service timer: the test writes with TimeOut() itself.
bool StopService(cTcpClient &link)
{
    QTimer *service = ServiceTimer(link);
    if (service)
        service->stop();
    return service;
}

// Waits until the link's service timer has fired n more times: the link has
// had the chance to act on what it holds.
bool WaitForTicks(cTcpClient &link, int n)
{
    QSignalSpy ticks(ServiceTimer(link), &QTimer::timeout);
    while (ticks.count() < n) {
        if (!ticks.wait(20000))
            return false;
    }
    return true;
}

} // namespace

class TestTcpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void construction();
    void connectAndDisconnect();
    void connectionRefused();
    void delayedDisconnect();
    void newConnectionCancelsDelayedDisconnect();
    void flags_data();
    void flags();
    void ticksWhileConnected();

    void framing_data();
    void framing();
    void emptyFrameAndStrayBytes();
    void frameSizeLimits_data();
    void frameSizeLimits();
    void nullPayload_data();
    void nullPayload();
    void queueFull();
    void polledRequestsNotRepeated();
    void fullQueueGivesWayToASet();
    void restartDisconnectCountsFromTheWrite();
    void restartCommandLostWithTheLink();
    void secondRestartCommandKeepsTheFirstDrop();
    void closedOnPurpose_data();
    void closedOnPurpose();
    void dropWhileUnconnected();
    void oneTickPerExchange();
    void waitingFramesParsedBeforeWrite();
    void dropQueued();
    void payloadSurvivesEventLoopInHandler();
    void badHeaderEndsConnection_data();
    void badHeaderEndsConnection();
    void receiveBufferOverflowEndsConnection();
    void heartbeat_data();
    void heartbeat();
    void destroyWhileConnected();

    void emulatorExchange_data();
    void emulatorExchange();
    void emulatorQueuedRequests();
    void emulatorOverlongFrame();
};

void TestTcpClient::initTestCase()
{
    qInstallMessageHandler(CaptureLog);
}

void TestTcpClient::init()
{
    g_log.clear();
}

void TestTcpClient::construction()
{
    cTcpClient link;
    QCOMPARE(link.Hostname(), QStringLiteral("0.0.0.0"));
    QCOMPARE(link.Port(), ushort(20108));
    QCOMPARE(link.property("Hostname").toString(), QStringLiteral("0.0.0.0"));
    QCOMPARE(link.property("Port").toUInt(), 20108u);
    QVERIFY(!link.Connected());
    QVERIFY(!link.ApplicationConnected());
    QVERIFY(!link.BootloaderConnected());
    QCOMPARE(link.findChildren<QTimer *>().size(), 5);
    for (QTimer *t : link.findChildren<QTimer *>())
        QVERIFY(!t->isActive());
}

void TestTcpClient::connectAndDisconnect()
{
    RawPeer peer;
    QVERIFY(peer.listen());
    cTcpClient link;
    QSignalSpy up(&link, &cTcpClient::IsConnected);
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);
    QSignalSpy states(&link, &cTcpClient::StateChange);

    link.connectToHost(QStringLiteral("127.0.0.1"), peer.port());
    QCOMPARE(link.Hostname(), QStringLiteral("127.0.0.1"));
    QCOMPARE(link.Port(), peer.port());
    // Still connecting: messages are dropped.
    uint8_t byte = 1;
    link.TcpStoreMsgInTxBuff(0x32, &byte, 1, false);
    QCOMPARE(link.QueueLength(), 0);

    QVERIFY(peer.accept());
    QTRY_COMPARE(up.count(), 1);
    QVERIFY(link.Connected());
    QVERIFY(LogCount(QStringLiteral("cTcpClient::connectToServer host: ")) == 1);
    QVERIFY(LogCount(QStringLiteral("cTcpClient::onConnected")) == 1);

    link.setApplicationConnected(true);
    link.disconnectFromHost(0);
    QTRY_COMPARE(down.count(), 1);
    QVERIFY(!link.Connected());
    QVERIFY(!link.ApplicationConnected());
    QVERIFY(!link.BootloaderConnected());
    QCOMPARE(up.count(), 1);

    QStringList texts;
    for (const QList<QVariant> &args : qAsConst(states))
        texts << args.at(0).toString();
    QCOMPARE(texts, QStringList({QStringLiteral("Host opzoeken"), QStringLiteral("Verbinden...."),
                                 QStringLiteral("Verbonden"), QStringLiteral("Niet verbonden")}));

    // The peer closing the connection ends it as well.
    QVERIFY(Connect(link, peer));
    QCOMPARE(up.count(), 2);
    link.setBootloaderConnected(true);
    peer.socket->close();
    QTRY_COMPARE(down.count(), 2);
    QVERIFY(!link.Connected());
    QVERIFY(!link.BootloaderConnected());
}

void TestTcpClient::connectionRefused()
{
    // A port that was free a moment ago: nothing listens there.
    ushort port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    cTcpClient link;
    QSignalSpy up(&link, &cTcpClient::IsConnected);
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);
    QSignalSpy error(&link, &cTcpClient::Error);
    link.connectToHost(QStringLiteral("127.0.0.1"), port);
    QTRY_COMPARE(error.count(), 1);
    QVERIFY(!error.at(0).at(0).toString().isEmpty());
    QCOMPARE(up.count(), 0);
    QCOMPARE(down.count(), 0);
    QCOMPARE(LogCount(QStringLiteral(" cTcpClient::onError -> code: ")), 1);
}

void TestTcpClient::delayedDisconnect()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);
    QElapsedTimer clock;
    clock.start();
    link.disconnectFromHost(300);
    QVERIFY(WaitForTicks(link, 3));
    QVERIFY(link.Connected());
    QTRY_COMPARE(down.count(), 1);
    QVERIFY(clock.elapsed() >= 250);
    QCOMPARE(LogCount(QStringLiteral("cTcpClient::disconnectFromHost - delay: ")), 1);
}

// The delayed disconnection was meant for the connection before: it does
// not abort the next one.
void TestTcpClient::newConnectionCancelsDelayedDisconnect()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    link.disconnectFromHost(300);
    QVERIFY(link.DisconnectPending());
    QVERIFY(Connect(link, peer));
    QVERIFY(!link.DisconnectPending());
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);
    // Well past the delay.
    QVERIFY(WaitForTicks(link, 60));
    QVERIFY(link.Connected());
    QVERIFY(peer.socket->state() == QAbstractSocket::ConnectedState);
    QCOMPARE(down.count(), 0);
}

void TestTcpClient::flags_data()
{
    QTest::addColumn<bool>("appBefore");
    QTest::addColumn<bool>("bootBefore");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("appAfter");
    QTest::addColumn<bool>("bootAfter");

    QTest::newRow("app true clears boot") << false << true << "app" << true << true << false;
    QTest::newRow("app false keeps boot") << false << true << "app" << false << false << true;
    QTest::newRow("boot true clears app") << true << false << "boot" << true << false << true;
    QTest::newRow("boot false keeps app") << true << false << "boot" << false << true << false;
}

void TestTcpClient::flags()
{
    QFETCH(bool, appBefore);
    QFETCH(bool, bootBefore);
    QFETCH(QString, setter);
    QFETCH(bool, value);
    QFETCH(bool, appAfter);
    QFETCH(bool, bootAfter);

    cTcpClient link;
    if (appBefore)
        link.setProperty("ApplicationConnected", true);
    if (bootBefore)
        link.setProperty("BootloaderConnected", true);
    link.setProperty(setter == QLatin1String("app") ? "ApplicationConnected" : "BootloaderConnected", value);
    QCOMPARE(link.ApplicationConnected(), appAfter);
    QCOMPARE(link.BootloaderConnected(), bootAfter);
}

void TestTcpClient::ticksWhileConnected()
{
    RawPeer peer;
    cTcpClient link;
    QSignalSpy poll(&link, &cTcpClient::PollingInterval);
    QSignalSpy save(&link, &cTcpClient::SavingInterval);
    QVERIFY(Connect(link, peer));
    QTRY_VERIFY(save.count() >= 2);
    QVERIFY(poll.count() >= 5 * save.count() - 5);
    link.disconnectFromHost(0);
    QTRY_VERIFY(!link.Connected());
    const int polls = poll.count();
    const int saves = save.count();
    QTest::qWait(600);
    QCOMPARE(poll.count(), polls);
    QCOMPARE(save.count(), saves);
}

// One frame cut at every byte, its second part arriving together with the
// next frame.
void TestTcpClient::framing_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("152 (size low byte 0x98)") << 152;
    QTest::newRow("388 (size low byte 0x84)") << 388;
}

void TestTcpClient::framing()
{
    QFETCH(int, size);
    RawPeer peer;
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    QVERIFY(Connect(link, peer));

    const QByteArray payload = Pattern(size, size);
    const QByteArray frame = Frame(0x79, payload);
    const QByteArray next = Frame(0x1E, Pattern(8, 3));
    for (int cut = 1; cut < frame.size(); ++cut) {
        rx.messages.clear();
        peer.send(frame.left(cut));
        QVERIFY(WaitForTicks(link, 2)); // at least one tick sees the partial frame
        QCOMPARE(rx.messages.size(), 0);
        peer.send(frame.mid(cut) + next);
        QTRY_COMPARE(rx.messages.size(), 2);
        QCOMPARE(rx.messages.at(0).cmd, 0x79u);
        QCOMPARE(rx.messages.at(0).payload, payload);
        QCOMPARE(rx.messages.at(1).cmd, 0x1Eu);
        QCOMPARE(rx.messages.at(1).payload, Pattern(8, 3));
    }
    QVERIFY(link.Connected());
}

void TestTcpClient::emptyFrameAndStrayBytes()
{
    RawPeer peer;
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    QVERIFY(Connect(link, peer));

    // Two bytes of a header: logged once, not on every tick until the rest
    // arrives; a further byte that still makes no header is logged again.
    peer.send(QByteArray::fromHex("14"));
    QTRY_COMPARE_WITH_TIMEOUT(LogCount(QStringLiteral("cTcpClient::TimeOut -> invalid size received: ")), 1, 20000);
    QVERIFY(WaitForTicks(link, 5));
    QCOMPARE(LogCount(QStringLiteral("cTcpClient::TimeOut -> invalid size received: ")), 1);
    peer.send(QByteArray::fromHex("00"));
    QTRY_COMPARE_WITH_TIMEOUT(LogCount(QStringLiteral("cTcpClient::TimeOut -> invalid size received: ")), 2, 20000);
    QVERIFY(WaitForTicks(link, 5));
    QCOMPARE(LogCount(QStringLiteral("cTcpClient::TimeOut -> invalid size received: ")), 2);
    QCOMPARE(rx.messages.size(), 0);
    peer.send(QByteArray::fromHex("0000"));
    QTRY_COMPARE(rx.messages.size(), 1);
    QCOMPARE(rx.messages.at(0).cmd, 0x14u);
    QCOMPARE(rx.messages.at(0).payload.size(), 0);
    QVERIFY(link.Connected());
}

void TestTcpClient::frameSizeLimits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("logTail"); // end of the refusal log line

    QTest::newRow("empty") << 0 << true << QString();
    QTest::newRow("1020 fills a 1024-byte frame") << 1020 << true << QString();
    QTest::newRow("1021") << 1021 << false << "1025";
    QTest::newRow("65535") << 65535 << false << "65539";
    QTest::newRow("negative") << -1 << false << "-1";
    QTest::newRow("most negative") << int(INT32_MIN) << false << QString::number(INT32_MIN);
}

void TestTcpClient::frameSizeLimits()
{
    QFETCH(int, size);
    QFETCH(bool, sent);
    QFETCH(QString, logTail);

    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QByteArray payload = Pattern(qMax(size, 0), 5);
    link.TcpStoreMsgInTxBuff(0x15, reinterpret_cast<uint8_t *>(payload.data()), size, true);
    QCOMPARE(link.QueueLength(), sent ? 1 : 0);
    const QString prefix = QStringLiteral("cTcpClient::TcpStoreMsgInTxBuff -> message to long: ");
    if (sent) {
        QCOMPARE(LogCount(prefix), 0);
        const QByteArray got = peer.read(4 + size);
        QCOMPARE(got, Frame(0x15, payload));
    } else {
        QCOMPARE(LogCount(prefix), 1);
        const QString line = g_log.filter(prefix).first();
        QVERIFY2(line.endsWith(logTail), qPrintable(line));
        QVERIFY(WaitForTicks(link, 3));
        QTest::qWait(20);
        QCOMPARE(peer.socket->bytesAvailable(), 0);
    }
}

// A header announcing bytes that never follow would cost the peer its
// framing: a missing payload goes out only when it is empty.
void TestTcpClient::nullPayload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    QTest::newRow("no payload, size 0") << 0 << true;
    QTest::newRow("no payload, size 1") << 1 << false;
    QTest::newRow("no payload, size 1020") << 1020 << false;
}

void TestTcpClient::nullPayload()
{
    QFETCH(int, size);
    QFETCH(bool, sent);
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    link.TcpStoreMsgInTxBuff(0x18, nullptr, size, false);
    QCOMPARE(link.QueueLength(), sent ? 1 : 0);
    const QString prefix = QStringLiteral("cTcpClient::TcpStoreMsgInTxBuff -> no payload for size: ");
    QCOMPARE(LogCount(prefix), sent ? 0 : 1);
    if (sent) {
        QCOMPARE(peer.read(4), Frame(0x18, QByteArray()));
    } else {
        QVERIFY(g_log.filter(prefix).first().endsWith(QString::number(size)));
        // The next message keeps its framing.
        link.TcpStoreMsgInTxBuff(0x17, nullptr, 0, false);
        QCOMPARE(peer.read(4), Frame(0x17, QByteArray()));
        QVERIFY(WaitForTicks(link, 3));
        QTest::qWait(20);
        QCOMPARE(peer.socket->bytesAvailable(), 0);
    }
}

void TestTcpClient::queueFull()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    uint8_t data[2] = {1, 2};
    for (int i = 0; i < cTcpClient::MaxQueuedFrames; ++i)
        link.TcpStoreMsgInTxBuff(uint8_t(i), data, 2, false);
    QCOMPARE(link.QueueLength(), 100);
    QCOMPARE(LogCount(QStringLiteral(" cTcpClient::TcpStoreMsgInTxBuff -> message buffer full")), 0);

    link.TcpStoreMsgInTxBuff(0xEE, data, 2, false);
    QCOMPARE(link.QueueLength(), 100);
    QCOMPARE(LogCount(QStringLiteral(" cTcpClient::TcpStoreMsgInTxBuff -> message buffer full")), 1);

    // The oldest goes out first; the refused one never does.
    QCOMPARE(peer.read(6), Frame(0x00, QByteArray::fromHex("0102")));
    QCOMPARE(link.QueueLength(), 99);
    link.TcpStoreMsgInTxBuff(0xEF, data, 2, false);
    QCOMPARE(link.QueueLength(), 100);
}

// A polled request is not queued while one of its kind is queued or
// awaits its reply; once answered it is asked again.
void TestTcpClient::polledRequestsNotRepeated()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QVERIFY(StopService(link));

    link.StorePolledMsg(0x50, nullptr, 0, false);
    link.StorePolledMsg(0x50, nullptr, 0, false);
    link.StorePolledMsg(0x1E, nullptr, 0, false);
    QCOMPARE(link.QueueLength(), 2);
    QVERIFY(link.TcpPending(0x50));
    link.TimeOut();
    QCOMPARE(peer.read(4), Frame(0x50, QByteArray()));
    // Written, not answered: still pending.
    QVERIFY(link.TcpPending(0x50));
    link.StorePolledMsg(0x50, nullptr, 0, false);
    QCOMPARE(link.QueueLength(), 1);
    // An ordinary frame of the same code is queued regardless.
    link.TcpStoreMsgInTxBuff(0x50, nullptr, 0, true);
    QCOMPARE(link.QueueLength(), 2);

    QSignalSpy arrived(link.findChild<QTcpSocket *>(), &QTcpSocket::readyRead);
    peer.send(Frame(0x50, Pattern(48, 3)));
    QVERIFY(arrived.wait(20000));
    link.TimeOut();
    QCOMPARE(peer.read(4), Frame(0x1E, QByteArray()));
    QVERIFY(link.TcpPending(0x50)); // the ordinary one, still queued
    QVERIFY(!link.TcpPending(0x14));
}

// With the queue full, a set takes the place of a polled request; a polled
// request finds no room.
void TestTcpClient::fullQueueGivesWayToASet()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QVERIFY(StopService(link));
    uint8_t data[2] = {1, 2};
    link.TcpStoreMsgInTxBuff(0x30, data, 2, false);
    link.StorePolledMsg(0x50, nullptr, 0, false);
    for (int i = 2; i < cTcpClient::MaxQueuedFrames; ++i)
        link.TcpStoreMsgInTxBuff(0x31, data, 2, false);
    QCOMPARE(link.QueueLength(), 100);
    link.StorePolledMsg(0x1E, nullptr, 0, false);
    QCOMPARE(LogCount(QStringLiteral(" cTcpClient::TcpStoreMsgInTxBuff -> message buffer full")), 1);
    QVERIFY(!link.TcpPending(0x1E));

    link.TcpStoreMsgInTxBuff(0x14, data, 2, false);
    QCOMPARE(link.QueueLength(), 100);
    QVERIFY(link.TcpPending(0x14));
    QVERIFY(!link.TcpPending(0x50));
    QCOMPARE(LogCount(QStringLiteral(" cTcpClient::TcpStoreMsgInTxBuff -> message buffer full")), 1);
    // Full of ordinary frames: the next one is refused as before.
    link.TcpStoreMsgInTxBuff(0x15, data, 2, false);
    QVERIFY(!link.TcpPending(0x15));
    QCOMPARE(LogCount(QStringLiteral(" cTcpClient::TcpStoreMsgInTxBuff -> message buffer full")), 2);
    link.TimeOut();
    QCOMPARE(peer.read(6), Frame(0x30, QByteArray::fromHex("0102")));
}

// The delayed disconnection after a restart command runs from the moment
// the command is written, however long the frames before it take.
void TestTcpClient::restartDisconnectCountsFromTheWrite()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);
    QSignalSpy lost(&link, &cTcpClient::RestartCommandLost);
    link.TcpStoreMsgInTxBuff(0x1E, nullptr, 0, false);
    link.TcpStoreMsgInTxBuff(0x07, nullptr, 0, false);
    QVERIFY(link.disconnectAfterSent(0x07, 300));
    QVERIFY(link.DisconnectPending());
    QCOMPARE(peer.read(4), Frame(0x1E, QByteArray()));
    // The first frame is answered well after the delay.
    const bool early = QTest::qWaitFor([&] { return down.count() > 0; }, 800);
    QVERIFY(!early);
    QVERIFY(link.Connected());
    // The 0x07 is written once the answer has come in: the clock starts
    // before the answer is sent, so no later than the write. The delay
    // timer is a coarse one, which may fire 5 % early.
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    peer.send(Frame(0x1E, Pattern(8, 1)));
    QCOMPARE(peer.read(4), Frame(0x07, QByteArray()));
    QVERIFY(down.wait(20000));
    QVERIFY2(sinceWrite.elapsed() >= 300 - 300 / 20 - 1, qPrintable(QString::number(sinceWrite.elapsed())));
    QCOMPARE(lost.count(), 0);
    // Nothing queued with that code: nothing armed.
    QVERIFY(Connect(link, peer));
    QVERIFY(!link.disconnectAfterSent(0x05, 300));
    QVERIFY(!link.DisconnectPending());
}

// A link that goes down before it has written the restart command says so;
// one closed on purpose does not.
void TestTcpClient::restartCommandLostWithTheLink()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QSignalSpy lost(&link, &cTcpClient::RestartCommandLost);
    link.TcpStoreMsgInTxBuff(0x1E, nullptr, 0, false);
    link.TcpStoreMsgInTxBuff(0x07, nullptr, 0, false);
    QVERIFY(link.disconnectAfterSent(0x07, 500));
    QCOMPARE(peer.read(4), Frame(0x1E, QByteArray()));
    peer.socket->abort();
    QVERIFY(lost.wait(20000));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toUInt(), 0x07u);
    QVERIFY(!link.DisconnectPending());

    QVERIFY(Connect(link, peer));
    link.TcpStoreMsgInTxBuff(0x1E, nullptr, 0, false);
    link.TcpStoreMsgInTxBuff(0x05, nullptr, 0, false);
    QVERIFY(link.disconnectAfterSent(0x05, 500));
    link.disconnectFromHost(0);
    QVERIFY(!link.Connected());
    QCOMPARE(lost.count(), 1);
}

// A second restart command while the first one's disconnection is pending
// changes nothing: the link is closed after the first, and the second,
// never written, is not reported lost.
void TestTcpClient::secondRestartCommandKeepsTheFirstDrop()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);
    QSignalSpy lost(&link, &cTcpClient::RestartCommandLost);
    link.TcpStoreMsgInTxBuff(0x05, nullptr, 0, false);
    QVERIFY(link.disconnectAfterSent(0x05, 300));
    QCOMPARE(peer.read(4), Frame(0x05, QByteArray()));
    link.TcpStoreMsgInTxBuff(0x05, nullptr, 0, false);
    QVERIFY(link.disconnectAfterSent(0x05, 300));
    QVERIFY(down.wait(20000));
    QVERIFY(link.ClosedOnPurpose());
    QCOMPARE(lost.count(), 0);
    QCOMPARE(LogCount(QStringLiteral("cTcpClient::disconnectFromHost -> 0x05: the delayed disconnection already "
                                     "pending is kept")),
             1);
}

// Whose end of the link closed it: this side (a delayed or immediate
// disconnection, a new connection) or the peer.
void TestTcpClient::closedOnPurpose_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("onPurpose");
    QTest::newRow("delayed disconnection") << 0 << true;
    QTest::newRow("immediate disconnection") << 1 << true;
    QTest::newRow("new connection") << 2 << true;
    QTest::newRow("peer closes") << 3 << false;
    QTest::newRow("peer resets") << 4 << false;
}

void TestTcpClient::closedOnPurpose()
{
    QFETCH(int, how);
    QFETCH(bool, onPurpose);
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QVERIFY(!link.ClosedOnPurpose());
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);
    switch (how) {
    case 0: link.disconnectFromHost(50); break;
    case 1: link.disconnectFromHost(0); break;
    case 2: link.connectToHost(QStringLiteral("127.0.0.1"), peer.port()); break;
    case 3: peer.socket->disconnectFromHost(); break;
    default: peer.socket->abort(); break;
    }
    QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, 20000);
    QCOMPARE(link.ClosedOnPurpose(), onPurpose);
}

void TestTcpClient::dropWhileUnconnected()
{
    cTcpClient link;
    uint8_t data[1] = {0};
    link.TcpStoreMsgInTxBuff(0x14, data, 1, false);
    link.TcpStoreMsgInTxBuff(0x14, data, 5000, false);
    QCOMPARE(link.QueueLength(), 0);
    QVERIFY(g_log.isEmpty());
}

// A reply is parsed before the next frame is written in the same tick, and
// a frame of any code releases the wait.
void TestTcpClient::oneTickPerExchange()
{
    RawPeer peer;
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    QVERIFY(Connect(link, peer));
    QVERIFY(StopService(link));

    link.TcpStoreMsgInTxBuff(0x14, nullptr, 0, true);
    link.TcpStoreMsgInTxBuff(0x17, nullptr, 0, true);
    link.TimeOut();
    QCOMPARE(peer.read(4), Frame(0x14, QByteArray()));
    link.TimeOut(); // still waiting for a reply: nothing written
    QTest::qWait(50);
    QCOMPARE(peer.socket->bytesAvailable(), 0);

    // Not the request's code; the link has read it when its socket told.
    QSignalSpy arrived(link.findChild<QTcpSocket *>(), &QTcpSocket::readyRead);
    peer.send(Frame(0x08, QByteArrayLiteral("log")));
    QVERIFY(arrived.wait(20000));
    QTest::qWait(50);
    QCOMPARE(rx.messages.size(), 0);
    link.TimeOut();
    QCOMPARE(rx.messages.size(), 1);
    QCOMPARE(rx.messages.at(0).cmd, 0x08u);
    QCOMPARE(peer.read(4), Frame(0x17, QByteArray()));
    QCOMPARE(link.QueueLength(), 0);
}

// Every frame already received is parsed before the next one is written, so
// a stray that came with the reply is never read as the answer to the frame
// written after it; MsgSent tells when a frame has been handed to the socket.
void TestTcpClient::waitingFramesParsedBeforeWrite()
{
    RawPeer peer;
    cTcpClient link;
    QStringList events;
    connect(&link, &cTcpClient::MsgReceived, &link,
            [&](uint c, uint8_t *, uint) { events << QStringLiteral("got %1").arg(c, 2, 16, QLatin1Char('0')); });
    connect(&link, &cTcpClient::MsgSent, &link,
            [&](uint c) { events << QStringLiteral("sent %1").arg(c, 2, 16, QLatin1Char('0')); });
    QVERIFY(Connect(link, peer));

    link.TcpStoreMsgInTxBuff(0xB6, nullptr, 0, true);
    link.TcpStoreMsgInTxBuff(0xBC, nullptr, 0, false);
    QCOMPARE(peer.read(4), Frame(0xB6, QByteArray()));
    peer.send(Frame(0xB6, Pattern(40, 1)) + Frame(0xBC, QByteArray(1, '\0')));
    QCOMPARE(peer.read(4), Frame(0xBC, QByteArray()));
    QCOMPARE(events, (QStringList{"sent b6", "got b6", "got bc", "sent bc"}));
}

// Queued frames with a code in the range are dropped, the others keep
// their order.
void TestTcpClient::dropQueued()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QVERIFY(StopService(link));

    const QByteArray packet = Pattern(450, 3);
    for (uint8_t cmd : {uint8_t(0x14), uint8_t(0xBE), uint8_t(0x15), uint8_t(0xC6), uint8_t(0xBC), uint8_t(0xC7)})
        link.TcpStoreMsgInTxBuff(cmd, reinterpret_cast<uint8_t *>(const_cast<char *>(packet.constData())), 8, true);
    QCOMPARE(link.QueueLength(), 6);
    QCOMPARE(link.DropQueued(0xBC, 0xC6), 3);
    QCOMPARE(link.QueueLength(), 3);
    // Ticks by hand: each writes the next frame once the reply has come.
    for (uint8_t cmd : {uint8_t(0x14), uint8_t(0x15), uint8_t(0xC7)}) {
        QTRY_VERIFY((link.TimeOut(), peer.socket->bytesAvailable() >= 12));
        QCOMPARE(peer.socket->read(12), Frame(cmd, packet.left(8)));
        peer.send(Frame(cmd, QByteArray(1, '\0')));
    }
    QCOMPARE(link.QueueLength(), 0);
}

// A handler that runs an event loop (a modal box) while more bytes arrive.
void TestTcpClient::payloadSurvivesEventLoopInHandler()
{
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));

    const QByteArray first = Pattern(388, 1);
    const QByteArray second = Pattern(900, 2);
    QList<Received> seen;
    bool intactAfterLoop = false;
    connect(&link, &cTcpClient::MsgReceived, this, [&](uint c, uint8_t *p, uint s) {
        seen.append(Received{c, QByteArray(reinterpret_cast<const char *>(p), int(s))});
        if (seen.size() == 1) {
            // Enough bytes to make the receive buffer grow several times.
            for (int i = 0; i < 8; ++i)
                peer.send(Frame(0x79, second));
            QTest::qWait(100);
            intactAfterLoop = s == uint(first.size())
                              && QByteArray(reinterpret_cast<const char *>(p), int(s)) == first;
        }
    });
    peer.send(Frame(0x79, first));
    QTRY_COMPARE(seen.size(), 9);
    QVERIFY(intactAfterLoop);
    for (int i = 1; i < 9; ++i)
        QCOMPARE(seen.at(i).payload, second);
    QVERIFY(link.Connected());
}

void TestTcpClient::badHeaderEndsConnection_data()
{
    QTest::addColumn<int>("sizeField");
    QTest::newRow("1021") << 1021;
    QTest::newRow("0x8000") << 0x8000;
    QTest::newRow("0xFFFF") << 0xFFFF;
}

void TestTcpClient::badHeaderEndsConnection()
{
    QFETCH(int, sizeField);
    RawPeer peer;
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    QVERIFY(Connect(link, peer));
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);

    QByteArray bytes = Frame(0x79, QByteArray(), uint16_t(sizeField));
    for (int i = 0; i < 5; ++i)
        bytes += Frame(0x1E, Pattern(8, i));
    peer.send(bytes);
    QTRY_COMPARE(down.count(), 1);
    QVERIFY(!link.Connected());
    QCOMPARE(rx.messages.size(), 0);
    QCOMPARE(LogCount(QStringLiteral("cTcpClient::TimeOut -> received size too large: ")), 1);
    // The peer sees the connection end.
    QTRY_COMPARE(peer.socket->state(), QAbstractSocket::UnconnectedState);
}

void TestTcpClient::receiveBufferOverflowEndsConnection()
{
    RawPeer peer;
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    QVERIFY(Connect(link, peer));
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);

    // 17 full frames at once: far more than one tick per frame can take.
    QByteArray bytes;
    for (int i = 0; i < 17; ++i)
        bytes += Frame(0x79, Pattern(cTcpClient::MaxPayloadSize, i));
    QVERIFY(bytes.size() > cTcpClient::ReceiveBufferLimit);
    peer.send(bytes);
    QTRY_COMPARE(down.count(), 1);
    QCOMPARE(LogCount(QStringLiteral("cTcpClient::onReadyRead -> receive buffer full!")), 1);
    QVERIFY(rx.messages.size() < 17);
    for (const Received &m : qAsConst(rx.messages))
        QCOMPARE(m.payload.size(), cTcpClient::MaxPayloadSize);
}

void TestTcpClient::heartbeat_data()
{
    QTest::addColumn<bool>("partialAnswer");
    QTest::newRow("silent peer") << false;
    QTest::newRow("partial answer") << true;
}

void TestTcpClient::heartbeat()
{
    QFETCH(bool, partialAnswer);
    RawPeer peer;
    cTcpClient link;
    QVERIFY(Connect(link, peer));
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);

    // No write, no heartbeat.
    QTest::qWait(200);
    // From no later than the write: the frame leaves on the link's next tick.
    QElapsedTimer clock;
    clock.start();
    link.TcpStoreMsgInTxBuff(0x17, nullptr, 0, true);
    QCOMPARE(peer.read(4), Frame(0x17, QByteArray()));
    if (partialAnswer) {
        // Part of a frame restarts the heartbeat: the link is dropped 5 s
        // after the last byte, not left connected and mute.
        QTest::qWait(1000);
        peer.send(QByteArray::fromHex("1700"));
        QTest::qWait(2000);
        peer.send(QByteArray::fromHex("05"));
        clock.restart();
        QTest::qWait(4500);
        QCOMPARE(down.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, 3000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 4700 && elapsed < 7000, qPrintable(QString::number(elapsed)));
        QCOMPARE(LogCount(QStringLiteral("cTcpClient::HeatBeatTimeOut()")), 1);
        QVERIFY(!link.Connected());
    } else {
        QTest::qWait(int(qMax<qint64>(0, 4500 - clock.elapsed())));
        QCOMPARE(down.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, 3000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 4700 && elapsed < 7000, qPrintable(QString::number(elapsed)));
        QCOMPARE(LogCount(QStringLiteral("cTcpClient::HeatBeatTimeOut()")), 1);
        QVERIFY(!link.Connected());
    }
}

// The window deletes its form before the link: a link destroyed while
// connected must not call back into its owner.
void TestTcpClient::destroyWhileConnected()
{
    RawPeer peer;
    auto link = std::make_unique<cTcpClient>();
    auto form = std::make_unique<QWidget>();
    QWidget *formPtr = form.get();
    int calls = 0;
    auto handler = [&] {
        ++calls;
        formPtr->setEnabled(false); // a handler touching the (deleted) form
    };
    connect(link.get(), &cTcpClient::IsDisConnected, this, handler);
    connect(link.get(), &cTcpClient::Error, this, handler);
    connect(link.get(), &cTcpClient::StateChange, this, handler);
    QVERIFY(Connect(*link, peer));
    calls = 0;

    link->TcpStoreMsgInTxBuff(0x14, nullptr, 0, true);
    form.reset();
    link.reset();
    QCOMPARE(calls, 0);
    QTRY_COMPARE(peer.socket->state(), QAbstractSocket::UnconnectedState);
}

void TestTcpClient::emulatorExchange_data()
{
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("replySize");
    QTest::addColumn<int>("chunk"); // the unit's writes cut into pieces of this size; 0: whole

    QTest::newRow("parameters") << 0x14 << 360 << 0;
    QTest::newRow("parameters, byte by byte") << 0x14 << 360 << 1;
    QTest::newRow("information") << 0x17 << 152 << 0;
    QTest::newRow("information, 3-byte pieces") << 0x17 << 152 << 3;
    QTest::newRow("network") << 0x46 << 112 << 0;
    QTest::newRow("clock") << 0x1E << 8 << 0;
    QTest::newRow("live values, byte by byte") << 0x50 << 48 << 1;
}

void TestTcpClient::emulatorExchange()
{
    QFETCH(int, cmd);
    QFETCH(int, replySize);
    QFETCH(int, chunk);

    emu::UnitEmulator unit(emu::UnitKind::MkIIApplication);
    emu::TcpServer server(&unit);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    server.setSplitWrites(chunk, 0);
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    link.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    QTRY_VERIFY(link.Connected());

    link.TcpStoreMsgInTxBuff(uint8_t(cmd), nullptr, 0, true);
    QTRY_COMPARE(rx.messages.size(), 1);
    QCOMPARE(rx.messages.at(0).cmd, uint(cmd));
    QCOMPARE(rx.messages.at(0).payload.size(), replySize);
    QCOMPARE(unit.received().size(), 1);
    QCOMPARE(int(unit.received().at(0).cmd), cmd);
}

// Requests queued at once go out one by one, each after the previous reply.
void TestTcpClient::emulatorQueuedRequests()
{
    emu::UnitEmulator unit(emu::UnitKind::MkIIApplication);
    emu::TcpServer server(&unit);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    link.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    QTRY_VERIFY(link.Connected());

    const QList<QPair<int, int>> requests = {{0x14, 360}, {0x17, 152}, {0x46, 112}, {0x1E, 8}, {0x50, 48}};
    for (const auto &r : requests)
        link.TcpStoreMsgInTxBuff(uint8_t(r.first), nullptr, 0, true);
    QCOMPARE(link.QueueLength(), requests.size());
    QTRY_COMPARE(rx.messages.size(), requests.size());
    for (int i = 0; i < requests.size(); ++i) {
        QCOMPARE(rx.messages.at(i).cmd, uint(requests.at(i).first));
        QCOMPARE(rx.messages.at(i).payload.size(), requests.at(i).second);
    }
    QCOMPARE(server.framesReceived(), requests.size());
}

void TestTcpClient::emulatorOverlongFrame()
{
    emu::UnitEmulator unit(emu::UnitKind::MkIIApplication);
    emu::TcpServer server(&unit);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    cTcpClient link;
    Collector rx;
    rx.attach(&link);
    link.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    QTRY_VERIFY(link.Connected());
    QTRY_VERIFY(server.hasClient());
    QSignalSpy down(&link, &cTcpClient::IsDisConnected);

    server.sendFrame(0x79, Pattern(1021, 9));
    server.sendFrame(0x1E, Pattern(8, 1));
    QTRY_COMPARE(down.count(), 1);
    QCOMPARE(rx.messages.size(), 0);
    QTRY_VERIFY(!server.hasClient());
}

QTEST_MAIN(TestTcpClient)
#include "tst_tcpclient.moc"
