// The emulated unit on a LAN the test makes: a second network namespace
// joined to the test's own by a veth pair (10.231.77.1 here, 10.231.77.2 there).

#include "tools/emulator/discoveryresponder.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/netnsscope.h"
#include "tools/emulator/unitemulator.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <unistd.h>

namespace {

// Runs the ip tool. It fails on a 10 s timeout, a crash or a non-zero exit, and then puts the
// command line and its standard error into `error` when one is given.
bool run(const QStringList &args, QString *error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace

class TestEmulatorNetns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchAnsweredAcrossTheLan();
    void tcpServedAcrossTheLan();
    void badNamespaceIsReported();

private:
    // `made` records that the namespace exists, so cleanupTestCase deletes only a namespace this
    // run created.
    QString ns;
    QString hostIf;
    bool made = false;
};

void TestEmulatorNetns::initTestCase()
{
    // The names come from the process id so parallel runs cannot clash. Pid 4242 gives
    // "orvikemu4242", "oe4242a" and "oe4242b", short enough for Linux's 15-character interface
    // names.
    const QString tag = QString::number(::getpid());
    ns = QStringLiteral("orvikemu") + tag;
    hostIf = QStringLiteral("oe") + tag + QStringLiteral("a");
    const QString unitIf = QStringLiteral("oe") + tag + QStringLiteral("b");
    QString error;
    QVERIFY2(run({"netns", "add", ns}, &error), qPrintable(error));
    // `made` is set as soon as the namespace exists, before the steps that can still fail.
    made = true;
    QVERIFY2(run({"link", "add", hostIf, "type", "veth", "peer", "name", unitIf}, &error), qPrintable(error));
    // Once one end of the pair is inside the namespace, deleting the namespace also removes that
    // end and with it the whole veth pair. That is why cleanup has only one step.
    QVERIFY2(run({"link", "set", unitIf, "netns", ns}, &error), qPrintable(error));
    QVERIFY2(run({"addr", "add", "10.231.77.1/24", "brd", "10.231.77.255", "dev", hostIf}, &error), qPrintable(error));
    QVERIFY2(run({"link", "set", hostIf, "up"}, &error), qPrintable(error));
    QVERIFY2(run({"-n", ns, "addr", "add", "10.231.77.2/24", "brd", "10.231.77.255", "dev", unitIf}, &error),
             qPrintable(error));
    QVERIFY2(run({"-n", ns, "link", "set", unitIf, "up"}, &error), qPrintable(error));
    // Loopback inside the namespace starts down and is brought up too.
    QVERIFY2(run({"-n", ns, "link", "set", "lo", "up"}, &error), qPrintable(error));
}

void TestEmulatorNetns::cleanupTestCase()
{
    if (made)
        run({"netns", "del", ns});
}

void TestEmulatorNetns::searchAnsweredAcrossTheLan()
{
    emu::DiscoveryResponder responder;
    responder.setName("Orvik_mkII-7");
    {
        // The bind happens inside the scope so the responder's socket is created in the unit's
        // namespace. A socket keeps the namespace it was made in, while the search socket created
        // after the block lives in the test's own.
        emu::NetnsScope inside(QStringLiteral("/run/netns/") + ns);
        QVERIFY2(inside.ok(), qPrintable(inside.errorString()));
        QVERIFY2(responder.bind(QHostAddress(QHostAddress::AnyIPv4)), qPrintable(responder.errorString()));
    }
    QUdpSocket search;
    // Binding to any IPv4 address lets the socket receive the reply on the veth address
    // 10.231.77.1.
    QVERIFY(search.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    // Both to the subnet's broadcast address and to the unit's own address.
    for (const char *to : {"10.231.77.255", "10.231.77.2"}) {
        // writeDatagram returns the number of bytes sent, and 4 is the length of the request.
        QVERIFY(search.writeDatagram(emu::DiscoveryResponder::request(), QHostAddress(QString::fromLatin1(to)), 1500)
                == 4);
        QTRY_VERIFY_WITH_TIMEOUT(search.hasPendingDatagrams(), 5000);
        const QNetworkDatagram reply = search.receiveDatagram();
        // Even for the broadcast, the reply must come from the unit's own address.
        QCOMPARE(reply.senderAddress(), QHostAddress(QStringLiteral("10.231.77.2")));
        QCOMPARE(reply.data().size(), 36);
        QCOMPARE(reply.data().mid(19, 12), QByteArray("Orvik_mkII-7"));
    }
    // One answer per destination: broadcast and unicast.
    QCOMPARE(responder.requestsAnswered(), 2);
}

void TestEmulatorNetns::tcpServedAcrossTheLan()
{
    emu::UnitEmulator unit;
    emu::TcpServer server(&unit);
    {
        emu::NetnsScope inside(QStringLiteral("/run/netns/") + ns);
        QVERIFY2(inside.ok(), qPrintable(inside.errorString()));
        // The server listens on the unit's veth address with port 0. serverPort() supplies the
        // chosen port after the scope ends.
        QVERIFY2(server.listen(QHostAddress(QStringLiteral("10.231.77.2")), 0), qPrintable(server.errorString()));
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QStringLiteral("10.231.77.2")), server.serverPort());
    QVERIFY2(socket.waitForConnected(5000), qPrintable(socket.errorString()));
    QCOMPARE(socket.localAddress(), QHostAddress(QStringLiteral("10.231.77.1"))); // across the veth pair
    socket.write(QByteArray("\x32\x00\x00\x00", 4));
    // The expected bytes are a 4-byte header (code, zero, size 6 little-endian) plus the 6-byte
    // serial.
    QTRY_COMPARE_WITH_TIMEOUT(socket.bytesAvailable(), qint64(4 + 6), 5000);
    QCOMPARE(socket.readAll(), QByteArray("\x32\x00\x06\x00", 4) + unit.serialNumber());
}

void TestEmulatorNetns::badNamespaceIsReported()
{
    // The path does not exist, so ok() must be false and the error must name the path.
    emu::NetnsScope missing(QStringLiteral("/run/netns/orvik-no-such-namespace"));
    QVERIFY(!missing.ok());
    QVERIFY(missing.errorString().contains(QLatin1String("orvik-no-such-namespace")));
}

QTEST_GUILESS_MAIN(TestEmulatorNetns)
#include "tst_emulatornetns.moc"
