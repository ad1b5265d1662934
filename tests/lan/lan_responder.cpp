// Test peer for the device search: answers the LAN search request (or sends
// its answers unasked) on behalf of one or more units. Runs inside a network
// namespace made by the test.
//
//   lan_responder [--port P] [--push HOST:PORT] --unit ip=A,mac=HEX12,name=N[,size=S][,repeat=R] ...
//
// Without --push every request on port P (1500) gets each unit's reply from
// the unit's address; with --push the replies go to HOST:PORT every 50 ms.
// Prints "ready" once it listens.

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One answering unit. Its reply is built once from its spec. Its own socket, bound to the unit's
// address, makes every reply come from that address.
struct Unit
{
    QHostAddress ip;
    QByteArray reply;
    // How many copies of the reply each request gets. Zero or less sends none, and push mode does
    // not use it.
    int repeat = 1;
    std::unique_ptr<QUdpSocket> socket;
};

// Lays out 36 bytes: nine filler bytes, then six MAC bytes at 9..14, four filler bytes at 15..18,
// and up to 17 name bytes at 19..35. A short mac or name leaves zeros. The result is then cut or
// padded with 0x5A to size; for example, size 20 keeps the MAC and the first name byte, and size
// 40 adds four pad bytes.
QByteArray BuildReply(const QByteArray &mac, const QByteArray &name, int size)
{
    QByteArray r(36, '\0');
    for (int i = 0; i < 9; ++i)
        r[i] = char(0xA0 + i); // bytes the program does not read
    for (int i = 0; i < 6 && i < mac.size(); ++i)
        r[9 + i] = mac[i];
    for (int i = 15; i < 19; ++i)
        r[i] = char(0xB0 + i);
    for (int i = 0; i < 17 && i < name.size(); ++i)
        r[19 + i] = name[i];
    if (size < r.size())
        r.truncate(size);
    while (r.size() < size)
        r.append(char(0x5A));
    return r;
}

bool ParseUnit(const QString &spec, Unit *unit)
{
    // Defaults stand for any key the spec leaves out. ip has none, so a spec without a valid ip
    // fails.
    QByteArray mac = QByteArray::fromHex("001a2b3c4d5e");
    QByteArray name = "Orvik_mkII";
    int size = 36;
    for (const QString &field : spec.split(QLatin1Char(','))) {
        // Only the first '=' splits a field. A field without '=', or with an unknown key, rejects
        // the whole spec. A size or repeat that is not a number reads as 0.
        const int eq = field.indexOf(QLatin1Char('='));
        if (eq < 0)
            return false;
        const QString key = field.left(eq);
        const QString value = field.mid(eq + 1);
        if (key == QLatin1String("ip"))
            unit->ip = QHostAddress(value);
        else if (key == QLatin1String("mac"))
            mac = QByteArray::fromHex(value.toLatin1());
        else if (key == QLatin1String("name"))
            name = value.toLatin1();
        else if (key == QLatin1String("size"))
            size = value.toInt();
        else if (key == QLatin1String("repeat"))
            unit->repeat = value.toInt();
        else
            return false;
    }
    // The reply is built even when the ip check then fails; main exits with 2 in that case.
    unit->reply = BuildReply(mac, name, size);
    return !unit->ip.isNull();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    quint16 port = 1500;
    QHostAddress pushHost;
    quint16 pushPort = 0;
    std::vector<std::unique_ptr<Unit>> units;
    // Options are read in pairs, and a trailing lone argument is ignored. An unknown option or bad
    // spec exits with 2, and a failed bind exits with 3.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--port")) {
            port = quint16(args[i + 1].toUInt());
        } else if (args[i] == QLatin1String("--push")) {
            const QStringList hp = args[i + 1].split(QLatin1Char(':'));
            if (hp.size() != 2)
                return 2;
            pushHost = QHostAddress(hp[0]);
            pushPort = quint16(hp[1].toUInt());
        } else if (args[i] == QLatin1String("--unit")) {
            auto unit = std::make_unique<Unit>();
            if (!ParseUnit(args[i + 1], unit.get()))
                return 2;
            unit->socket = std::make_unique<QUdpSocket>();
            // Port 0 lets the system choose a port. The bind fails if no interface in the
            // namespace holds the address.
            if (!unit->socket->bind(unit->ip, 0))
                return 3;
            units.push_back(std::move(unit));
        } else {
            return 2;
        }
    }

    QUdpSocket listener;
    QTimer pushTimer;
    if (pushHost.isNull()) {
        if (!listener.bind(QHostAddress::AnyIPv4, port))
            return 3;
        QObject::connect(&listener, &QUdpSocket::readyRead, [&] {
            while (listener.hasPendingDatagrams()) {
                const QNetworkDatagram request = listener.receiveDatagram();
                // Only this exact request is answered. Each unit sends to the sender's address and
                // port, repeat times.
                if (request.data() != QByteArray::fromHex("ff010102"))
                    continue;
                for (const auto &unit : units) {
                    for (int r = 0; r < unit->repeat; ++r)
                        unit->socket->writeDatagram(unit->reply, request.senderAddress(),
                                                    quint16(request.senderPort()));
                }
            }
        });
    } else {
        // Sends one copy per unit on each tick, and nothing is listened to.
        QObject::connect(&pushTimer, &QTimer::timeout, [&] {
            for (const auto &unit : units)
                unit->socket->writeDatagram(unit->reply, pushHost, pushPort);
        });
        pushTimer.start(50);
    }
    // Printed only after every bind, so the test can wait for it. The flush matters because a
    // piped stdout is buffered.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
