// orvik-unit-emulator: serves one emulated unit over TCP, for trying the
// configurator by hand. It only answers what it is sent.

#include "tools/emulator/discoveryresponder.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <QTextStream>

#include <cstring>

namespace {

QString kindName(emu::UnitKind kind)
{
    switch (kind) {
    case emu::UnitKind::FirstGenApplication: return QStringLiteral("first-generation application");
    case emu::UnitKind::MkIIApplication: return QStringLiteral("mkII application");
    case emu::UnitKind::MkIIBootloader: return QStringLiteral("mkII bootloader");
    }
    return QString();
}

QString hex(const QByteArray &bytes)
{
    return bytes.size() <= 24 ? QString::fromLatin1(bytes.toHex(' '))
                              : QString::fromLatin1(bytes.left(24).toHex(' ')) + QStringLiteral(" ...");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvik-unit-emulator"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves one emulated unit over TCP."));
    parser.addHelpOption();
    const QCommandLineOption addressOpt(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port (0: any free port)."),
                                     QStringLiteral("port"), QStringLiteral("20108"));
    const QCommandLineOption kindOpt(QStringLiteral("kind"), QStringLiteral("firstgen, mkii or bootloader."),
                                     QStringLiteral("kind"), QStringLiteral("mkii"));
    const QCommandLineOption discoveryOpt(QStringLiteral("discovery"),
                                          QStringLiteral("Answer the LAN search on UDP port 1500 of this address "
                                                         "(0.0.0.0 or a broadcast address to hear broadcasts)."),
                                          QStringLiteral("address"));
    const QCommandLineOption discoveryPortOpt(QStringLiteral("discovery-port"),
                                              QStringLiteral("UDP port of the LAN search."), QStringLiteral("port"),
                                              QStringLiteral("1500"));
    const QCommandLineOption nameOpt(QStringLiteral("name"), QStringLiteral("Unit name in the search reply."),
                                     QStringLiteral("name"), QStringLiteral("Orvik_mkII-1"));
    const QCommandLineOption restartOpt(QStringLiteral("restart-time"),
                                        QStringLiteral("Milliseconds a restarting unit stays away before it listens "
                                                       "again (0: the port stays open)."),
                                        QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption restartAfterOpt(QStringLiteral("restart-after"),
                                             QStringLiteral("Milliseconds the unit runs on as it is after a restart "
                                                            "command before it restarts (0: at once)."),
                                             QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption replyDelayOpt(QStringLiteral("reply-delay"),
                                           QStringLiteral("Milliseconds before every reply (a remote unit)."),
                                           QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption dropOpt(QStringLiteral("drop-on-set"),
                                     QStringLiteral("Failure mode: after a set command answer nothing and drop the "
                                                    "link this many milliseconds later."),
                                     QStringLiteral("ms"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"), QStringLiteral("Print every message."));
    parser.addOptions({addressOpt, portOpt, kindOpt, discoveryOpt, discoveryPortOpt, nameOpt, restartOpt,
                       restartAfterOpt, replyDelayOpt, dropOpt, verboseOpt});
    parser.process(app);

    const QHostAddress address(parser.value(addressOpt));
    if (address.isNull()) {
        err << "orvik-unit-emulator: not an address: " << parser.value(addressOpt) << Qt::endl;
        return 2;
    }
    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        err << "orvik-unit-emulator: not a port: " << parser.value(portOpt) << Qt::endl;
        return 2;
    }
    emu::UnitKind kind;
    const QString kindText = parser.value(kindOpt);
    if (kindText == QLatin1String("firstgen"))
        kind = emu::UnitKind::FirstGenApplication;
    else if (kindText == QLatin1String("mkii"))
        kind = emu::UnitKind::MkIIApplication;
    else if (kindText == QLatin1String("bootloader"))
        kind = emu::UnitKind::MkIIBootloader;
    else {
        err << "orvik-unit-emulator: unknown kind: " << kindText << " (firstgen, mkii or bootloader)" << Qt::endl;
        return 2;
    }
    const int restartTime = parser.value(restartOpt).toInt(&ok);
    if (!ok || restartTime < 0) {
        err << "orvik-unit-emulator: not a restart time: " << parser.value(restartOpt) << Qt::endl;
        return 2;
    }
    const int restartAfter = parser.value(restartAfterOpt).toInt(&ok);
    if (!ok || restartAfter < 0) {
        err << "orvik-unit-emulator: not a restart delay: " << parser.value(restartAfterOpt) << Qt::endl;
        return 2;
    }
    const int replyDelay = parser.value(replyDelayOpt).toInt(&ok);
    if (!ok || replyDelay < 0) {
        err << "orvik-unit-emulator: not a reply delay: " << parser.value(replyDelayOpt) << Qt::endl;
        return 2;
    }
    const int dropAfterSet = parser.isSet(dropOpt) ? parser.value(dropOpt).toInt(&ok) : -1;
    if (parser.isSet(dropOpt) && (!ok || dropAfterSet < 0)) {
        err << "orvik-unit-emulator: not a drop time: " << parser.value(dropOpt) << Qt::endl;
        return 2;
    }

    emu::UnitEmulator unit(kind);
    unit.setRecordReceived(false);
    unit.setRestartAfter(restartAfter);
    // The unit's clock starts at the computer's local time, and its log
    // holds the two days before today and today up to the current hour.
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray clock(emu::size::TimeDate, '\0');
    clock[emu::timedate::Second] = char(now.time().second());
    clock[emu::timedate::Minute] = char(now.time().minute());
    clock[emu::timedate::Hour] = char(now.time().hour());
    clock[emu::timedate::Day] = char(now.date().day());
    clock[emu::timedate::Weekday] = char(now.date().dayOfWeek());
    clock[emu::timedate::Month] = char(now.date().month());
    clock[emu::timedate::Year] = char(now.date().year() & 0xFF);
    clock[emu::timedate::Year + 1] = char(now.date().year() >> 8);
    unit.setTimeDate(clock);
    unit.setClockRunning(true);
    QVector<int> allHours, untilNow;
    for (int h = 0; h < 24; ++h) {
        allHours.append(h);
        if (h <= now.time().hour())
            untilNow.append(h);
    }
    unit.setHistoryDays({unit.makeHistoryDay(now.date().addDays(-2), allHours),
                         unit.makeHistoryDay(now.date().addDays(-1), allHours),
                         unit.makeHistoryDay(now.date(), untilNow)});

    // Live levels move a little each second.
    QTimer liveTimer;
    int liveStep = 0;
    const QByteArray liveBase = unit.liveValues();
    QObject::connect(&liveTimer, &QTimer::timeout, [&] {
        QByteArray live = liveBase;
        ++liveStep;
        for (int k = 0; k < 3; ++k) {
            const int at = k * emu::live::DisplayStride + emu::live::Level;
            live[at] = char(uint8_t(live[at]) + (liveStep * (k + 3)) % 7 - 3);
        }
        // The VU value moves by liveStep mod 9 − 4, within −4..+4, again counted from the base
        // value.
        live[emu::live::VuValue] = char(uint8_t(live[emu::live::VuValue]) + liveStep % 9 - 4);
        unit.setLiveValues(live);
    });
    liveTimer.start(1000);
    // The server hands each message it receives to this unit and sends back the replies. The
    // restart and delay settings below go to the server, not to the unit, because they shape the
    // link rather than the answers.
    emu::TcpServer server(&unit);
    // A restart drops the link; the unit listens again once it is up.
    server.setCloseOnRestart(true);
    // With the default of 1000 the server stays away for a second after each restart; 0 leaves the
    // port open the whole time.
    server.setRestartDowntime(restartTime);
    server.setReplyDelay(replyDelay);
    // A port of 0 asks the system for any free port. The port actually used is read back from
    // serverPort() afterwards. Failing to listen exits with 1, unlike bad arguments, which exit
    // with 2.
    if (!server.listen(address, quint16(port))) {
        err << "orvik-unit-emulator: cannot listen on " << address.toString() << ":" << port << ": "
            << server.errorString() << Qt::endl;
        return 1;
    }

    // The network record shows where the unit is served.
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        // The record is only rewritten for an IPv4 address; with an IPv6 address the unit keeps
        // its default network record.
        QByteArray net = unit.network();
        const QByteArray ip = address.toString().toLatin1();
        // The 16-byte text field is cleared first and at most 15 characters are copied, so the
        // text always ends in at least one NUL.
        std::memset(net.data() + emu::netconf::IpAddress, 0, 16);
        std::memcpy(net.data() + emu::netconf::IpAddress, ip.constData(), size_t(qMin(ip.size(), 15)));
        // The port is stored low byte first, the same order the emulator's other 16-bit fields
        // use.
        net[emu::netconf::Port] = char(server.serverPort() & 0xFF);
        net[emu::netconf::Port + 1] = char(server.serverPort() >> 8);
        unit.setNetwork(net);
    }

    // The server's own address and port are printed, so a port of 0 shows the port that was
    // actually chosen.
    out << "orvik-unit-emulator: " << kindName(kind) << " served on " << server.serverAddress().toString() << ":"
        << server.serverPort() << Qt::endl;

    // The responder exists even without --discovery so the verbose connection below has an object
    // to attach to; it is only bound when the option is given.
    emu::DiscoveryResponder responder;
    if (parser.isSet(discoveryOpt)) {
        const QHostAddress bindAddress(parser.value(discoveryOpt));
        // --discovery-port is only parsed and checked once --discovery is set; it takes the same
        // 0..65535 range as --port.
        const uint discoveryPort = parser.value(discoveryPortOpt).toUInt(&ok);
        if (bindAddress.isNull() || !ok || discoveryPort > 65535) {
            err << "orvik-unit-emulator: bad discovery address or port" << Qt::endl;
            return 2;
        }
        responder.setName(parser.value(nameOpt).toLatin1());
        // The search reply carries the unit's own MAC octets, so the search result and the unit's
        // network record agree.
        responder.setMac(unit.macOctets());
        if (!responder.bind(bindAddress, quint16(discoveryPort))) {
            err << "orvik-unit-emulator: cannot bind the search responder to " << bindAddress.toString() << ":"
                << discoveryPort << ": " << responder.errorString() << Qt::endl;
            return 1;
        }
        out << "orvik-unit-emulator: answering the LAN search on " << responder.localAddress().toString() << ":"
            << responder.localPort() << " as \"" << QString::fromLatin1(responder.name()) << "\", MAC "
            << QString::fromLatin1(unit.macOctets().toHex('-')) << Qt::endl;
    }

    // A negative dropAfterSet means --drop-on-set was not given. 0 is allowed and drops the link
    // on the next turn of the event loop.
    if (dropAfterSet >= 0) {
        QObject::connect(&server, &emu::TcpServer::messageReceived, [&](const emu::Message &m) {
            if (m.cmd != emu::code::SetParameters && m.cmd != emu::code::SetInformation
                && m.cmd != emu::code::SetEthParameters)
                return;
            // The server is made silent at once, so the set command itself gets no answer. Each
            // further set command starts another timer of its own.
            server.setSilent(true);
            // The server is the timer's context object, and the reference captures stay valid
            // because every local here lives until app.exec() returns. After the abort the server
            // answers again, ready for the next connection.
            QTimer::singleShot(dropAfterSet, &server, [&] {
                out << "dropping the link after a set command" << Qt::endl;
                server.abortClient();
                server.setSilent(false);
            });
        });
    }

    QObject::connect(&server, &emu::TcpServer::clientConnected, [&] {
        out << "configurator connected" << Qt::endl;
    });
    QObject::connect(&server, &emu::TcpServer::clientDisconnected, [&] {
        out << "configurator disconnected" << Qt::endl;
    });
    QObject::connect(&unit, &emu::UnitEmulator::restarted, [&](emu::UnitKind now) {
        out << "unit restarted: " << kindName(now) << Qt::endl;
    });
    // In verbose mode each incoming message prints as its command in two hex digits, its payload
    // size and up to 24 payload bytes. For example, command 5 with a 3-byte payload prints as "<-
    // 0x05 [3]" followed by the bytes.
    if (parser.isSet(verboseOpt)) {
        QObject::connect(&server, &emu::TcpServer::messageReceived, [&](const emu::Message &m) {
            out << QStringLiteral("<- 0x%1 [%2] %3")
                       .arg(m.cmd, 2, 16, QLatin1Char('0'))
                       .arg(m.payload.size())
                       .arg(hex(m.payload))
                << Qt::endl;
        });
        QObject::connect(&responder, &emu::DiscoveryResponder::requestReceived,
                         [&](const QHostAddress &from, quint16 fromPort) {
                             out << "search request from " << from.toString() << ":" << fromPort << Qt::endl;
                         });
    }
    // Everything from here on happens inside the event loop: the live timer, connections, replies,
    // restarts and searches.
    return app.exec();
}
