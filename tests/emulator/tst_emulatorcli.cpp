// The orvik-unit-emulator front end as a user starts it.

#include <QDate>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

namespace {

// Starts the front end and waits for the line naming what it serves.
struct Running
{
    // A process still running when the struct is destroyed is killed, so a failed check that
    // returns early leaves no emulator behind.
    QProcess process;
    QString output;

    // Standard output is read in 100 ms slices for up to 20 s, until `lines` newline-terminated
    // lines are in. Output accumulates, so served() and contains() see everything read so far. The
    // result is false if the program did not start within 5 s or printed too few lines.
    bool start(const QStringList &args, int lines = 1)
    {
        process.start(QStringLiteral(ORVIK_UNIT_EMULATOR), args);
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && output.count(QLatin1Char('\n')) < lines) {
            process.waitForReadyRead(100);
            output += QString::fromLocal8Bit(process.readAllStandardOutput());
        }
        return output.count(QLatin1Char('\n')) >= lines;
    }

    // The address and port of the "served on" line.
    bool served(QString *address, quint16 *port) const
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("served on (\\S+):(\\d+)")).match(output);
        if (!m.hasMatch())
            return false;
        *address = m.captured(1);
        *port = quint16(m.captured(2).toUInt());
        return true;
    }

    ~Running()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// Sends a 4-byte header: the code, a zero, and a little-endian size of zero. It then reads until
// the header plus the payload length given in bytes 2 and 3 have arrived, and returns only the
// payload. For example, a header of 32 00 06 00 waits for 10 bytes and returns 6. The reply's code
// is not checked, and after 20 s the result is empty.
QByteArray ask(QTcpSocket &socket, int cmd)
{
    socket.write(QByteArray(1, char(cmd)) + QByteArray(3, '\0'));
    QByteArray in;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        socket.waitForReadyRead(100);
        in += socket.readAll();
        if (in.size() >= 4 && in.size() >= 4 + qFromLittleEndian<quint16>(in.constData() + 2))
            return in.mid(4);
    }
    return {};
}

} // namespace

class TestEmulatorCli : public QObject
{
    Q_OBJECT

private slots:
    void servesEachKind_data();
    void servesEachKind();
    void refusesBadOptions_data();
    void refusesBadOptions();
    void answersTheSearchWhenAsked();
};

void TestEmulatorCli::servesEachKind_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("kindText");
    QTest::addColumn<int>("serialSize");
    QTest::addColumn<int>("networkSize");
    // No --kind option means the mkII application. The two sizes are the payload lengths of the
    // serial reply (0x32) and the network reply (0x46) for each kind.
    QTest::newRow("default kind") << QStringList() << "mkII application" << 6 << 112;
    QTest::newRow("firstgen") << QStringList{"--kind", "firstgen"} << "first-generation application" << 6 << 24;
    QTest::newRow("bootloader") << QStringList{"--kind", "bootloader"} << "mkII bootloader" << 9 << 112;
}

void TestEmulatorCli::servesEachKind()
{
    QFETCH(QStringList, args);
    QFETCH(QString, kindText);
    QFETCH(int, serialSize);
    QFETCH(int, networkSize);

    Running emulator;
    // With --port 0 the system picks the port, and the test learns it from the "served on" line.
    QVERIFY2(emulator.start(args + QStringList{"--port", "0"}), qPrintable(emulator.output));
    QVERIFY2(emulator.output.contains(kindText), qPrintable(emulator.output));
    QString address;
    quint16 port = 0;
    QVERIFY2(emulator.served(&address, &port), qPrintable(emulator.output));
    QCOMPARE(address, QStringLiteral("127.0.0.1")); // loopback unless told otherwise
    QVERIFY(port != 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), port);
    QVERIFY(socket.waitForConnected(5000));
    QCOMPARE(ask(socket, 0x32).size(), serialSize);
    const QByteArray net = ask(socket, 0x46);
    QCOMPARE(net.size(), networkSize);
    // Only the 112-byte record is checked for the address at bytes 8 to 23 (NUL-padded) and the
    // port at bytes 6 and 7. The 24-byte first-generation record is left alone.
    if (networkSize == 112) {
        // The network record names where the unit is served.
        QCOMPARE(net.mid(8, 16), QByteArray("127.0.0.1").leftJustified(16, '\0'));
        QCOMPARE(qFromLittleEndian<quint16>(net.constData() + 6), port);
    }
    // The clock starts at the computer's time.
    const QByteArray clock = ask(socket, 0x1E);
    QCOMPARE(clock.size(), 8);
    // The year is at bytes 6 and 7 of the clock reply. A difference of one is allowed so a run
    // across New Year's Eve still passes.
    QVERIFY(qAbs(qFromLittleEndian<quint16>(clock.constData() + 6) - QDate::currentDate().year()) <= 1);
}

void TestEmulatorCli::refusesBadOptions_data()
{
    QTest::addColumn<QStringList>("args");
    // Each row must make the program stop with exit code 2 and write to standard error. The 10 s
    // wait fails the test if it serves instead. Port 70000 is above 65535.
    QTest::newRow("unknown kind") << QStringList{"--kind", "mkiii"};
    QTest::newRow("bad address") << QStringList{"--address", "300.1.1.1"};
    QTest::newRow("bad port") << QStringList{"--port", "70000"};
    QTest::newRow("bad discovery address") << QStringList{"--port", "0", "--discovery", "nowhere"};
    QTest::newRow("negative restart time") << QStringList{"--port", "0", "--restart-time", "-5"};
    QTest::newRow("negative restart delay") << QStringList{"--port", "0", "--restart-after", "-5"};
}

void TestEmulatorCli::refusesBadOptions()
{
    QFETCH(QStringList, args);
    QProcess p;
    p.start(QStringLiteral(ORVIK_UNIT_EMULATOR), args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(!p.readAllStandardError().isEmpty());
}

void TestEmulatorCli::answersTheSearchWhenAsked()
{
    Running emulator;
    QVERIFY2(emulator.start({"--port", "0", "--discovery", "127.0.0.1", "--name", "Orvik_mkII-9"}, 2),
             qPrintable(emulator.output));
    QVERIFY2(emulator.output.contains(QLatin1String("127.0.0.1:1500")), qPrintable(emulator.output));
    QUdpSocket search;
    QVERIFY(search.bind(QHostAddress(QHostAddress::LocalHost), 0));
    search.writeDatagram(QByteArray("\xFF\x01\x01\x02", 4), QHostAddress::LocalHost, 1500);
    QTRY_VERIFY_WITH_TIMEOUT(search.hasPendingDatagrams(), 5000);
    const QByteArray reply = search.receiveDatagram().data();
    QCOMPARE(reply.size(), 36);
    // The 12-character name and its terminating NUL occupy bytes 19 to 31.
    QCOMPARE(reply.mid(19, 13), QByteArray("Orvik_mkII-9\0", 13));
}

QTEST_GUILESS_MAIN(TestEmulatorCli)
#include "tst_emulatorcli.moc"
