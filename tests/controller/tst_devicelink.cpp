/*
 * Checks the controller's link decisions as plain functions, with no window or device. Each data
 * row gives seven flag characters, which linkFrom turns into a DeviceLink. That link is then run
 * through routeFor, connectionBranch and connectionStatusText, and the resulting branch through
 * connectionRequests, with the results compared to the row. logLines and
 * serialReplyFromApplication are checked on their own. No state is shared between test functions.
 */
#include "controller/devicelink.h"
#include "protocol/devicecommand.h"

#include <QtTest>

// QTest data columns and QFETCH can only hold types known to the meta-type system, so both enums
// are declared here.
Q_DECLARE_METATYPE(RouteTarget)
Q_DECLARE_METATYPE(ConnectionBranch)

namespace {

// Bits in the order UsbApp, UsbAppMkII, UsbBoot, UsbBootMkII, Tcp, TcpAppMkII, TcpBootMkII.
DeviceLink linkFrom(const char *bits)
{
    DeviceLink l;
    // The array order must match the bit string's order: character i sets member i.
    bool *members[] = {&l.UsbApp, &l.UsbAppMkII, &l.UsbBoot, &l.UsbBootMkII, &l.Tcp, &l.TcpAppMkII, &l.TcpBootMkII};
    // Only '1' sets a member true; any other character sets it false. The loop stops at the first
    // NUL, so "101" sets only UsbApp, UsbAppMkII and UsbBoot and leaves the rest as the
    // default-built link holds them.
    for (int i = 0; i < 7 && bits[i]; ++i)
        *members[i] = bits[i] == '1';
    return l;
}

} // namespace

class TestDeviceLink : public QObject
{
    Q_OBJECT

private slots:
    void routing_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<RouteTarget>("target");
        // The rows pin down the precedence: TCP over every USB flag, mkII app over first-gen app,
        // first-gen app over both boots, and mkII boot over first-gen boot. A link with only
        // first-gen boot is dropped silently, and an empty link is dropped with a log.
        QTest::newRow("none") << "0000000" << RouteTarget::DropLogged;
        QTest::newRow("first-gen boot only: silent") << "0010000" << RouteTarget::DropSilent;
        QTest::newRow("mkII boot") << "0001000" << RouteTarget::UsbBootMkII;
        QTest::newRow("mkII boot over first-gen boot") << "0011000" << RouteTarget::UsbBootMkII;
        QTest::newRow("first-gen app") << "1000000" << RouteTarget::UsbApp;
        QTest::newRow("first-gen app over both boots") << "1011000" << RouteTarget::UsbApp;
        QTest::newRow("mkII app") << "0100000" << RouteTarget::UsbAppMkII;
        QTest::newRow("mkII app over first-gen app") << "1100000" << RouteTarget::UsbAppMkII;
        QTest::newRow("tcp unidentified") << "0000100" << RouteTarget::Tcp;
        QTest::newRow("tcp over every usb link") << "1111110" << RouteTarget::Tcp;
        // "1000101" has UsbApp, Tcp and TcpBootMkII set. Tcp alone decides the route, so the USB
        // app is not chosen.
        QTest::newRow("tcp boot over usb app") << "1000101" << RouteTarget::Tcp;
        // The identification flags alone do not make a connection.
        QTest::newRow("stale tcp flags") << "0000011" << RouteTarget::DropLogged;
    }
    void routing()
    {
        QFETCH(QString, bits);
        QFETCH(RouteTarget, target);
        QCOMPARE(routeFor(linkFrom(bits.toLatin1().constData())), target);
    }

    void branch_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<ConnectionBranch>("branch");
        QTest::addColumn<QString>("text");
        // The branch order differs from the routing order. Here first-gen boot beats both apps
        // ("1110000" gives UsbBoot), and first-gen app beats mkII app ("1100000" gives UsbApp).
        QTest::newRow("none") << "0000000" << ConnectionBranch::None << "Orvik disconnected";
        QTest::newRow("tcp unidentified") << "0000100" << ConnectionBranch::TcpUnidentified
                                          << "Orvik: connected [TCP - ...]";
        QTest::newRow("tcp app") << "0000110" << ConnectionBranch::TcpApp
                                 << "Orvik mkII: connected [TCP IP: 10.1.2.3 - Application]";
        QTest::newRow("tcp boot") << "0000101" << ConnectionBranch::TcpBoot
                                  << "Orvik mkII: connected [TCP IP: 10.1.2.3 - Bootloader]";
        // With both TCP identification flags set ("0000111"), the application flag decides the
        // branch.
        QTest::newRow("tcp app wins over boot flag") << "0000111" << ConnectionBranch::TcpApp
                                                     << "Orvik mkII: connected [TCP IP: 10.1.2.3 - Application]";
        QTest::newRow("tcp over usb app") << "1100110" << ConnectionBranch::TcpApp
                                          << "Orvik mkII: connected [TCP IP: 10.1.2.3 - Application]";
        QTest::newRow("usb boot") << "0010000" << ConnectionBranch::UsbBoot << "Orvik: connected [USB - Bootloader]";
        QTest::newRow("usb boot over apps") << "1110000" << ConnectionBranch::UsbBoot
                                            << "Orvik: connected [USB - Bootloader]";
        QTest::newRow("usb boot mkII") << "0001000" << ConnectionBranch::UsbBootMkII
                                       << "Orvik mkII: connected [USB - Bootloader]";
        QTest::newRow("usb boot mkII over apps") << "1101000" << ConnectionBranch::UsbBootMkII
                                                 << "Orvik mkII: connected [USB - Bootloader]";
        QTest::newRow("usb app") << "1000000" << ConnectionBranch::UsbApp << "Orvik: connected [USB - Application]";
        QTest::newRow("first-gen app over mkII app") << "1100000" << ConnectionBranch::UsbApp
                                                     << "Orvik: connected [USB - Application]";
        QTest::newRow("usb app mkII") << "0100000" << ConnectionBranch::UsbAppMkII
                                      << "Orvik mkII: connected [USB - Application]";
    }
    void branch()
    {
        QFETCH(QString, bits);
        QFETCH(ConnectionBranch, branch);
        QFETCH(QString, text);
        const ConnectionBranch b = connectionBranch(linkFrom(bits.toLatin1().constData()));
        QCOMPARE(b, branch);
        // The address is passed for every row, but only the identified TCP branches show it in the
        // status text.
        QCOMPARE(connectionStatusText(b, QStringLiteral("10.1.2.3")), text);
    }

    void requests_data()
    {
        QTest::addColumn<ConnectionBranch>("branch");
        QTest::addColumn<QString>("expected"); // code, "w" for wait
        // Each request is written as its command code in two-digit lowercase hex, with "w" added
        // when the request waits. Requests are separated by spaces, and an empty string means the
        // branch sends nothing.
        QTest::newRow("tcp app") << ConnectionBranch::TcpApp << "14w 17w f2w f1w b5w b6w b4w fdw 46 35";
        QTest::newRow("tcp boot") << ConnectionBranch::TcpBoot << "f2w f1w b5w b6w b4w fdw 46";
        QTest::newRow("usb boot mkII") << ConnectionBranch::UsbBootMkII << "f2w f1w b5w b6w b4w fdw 46";
        QTest::newRow("tcp unidentified") << ConnectionBranch::TcpUnidentified << "32";
        QTest::newRow("usb boot") << ConnectionBranch::UsbBoot << "";
        QTest::newRow("none") << ConnectionBranch::None << "";
        QTest::newRow("usb app") << ConnectionBranch::UsbApp << "14w 17w f2w f1w 32w 35 51w 33w";
        QTest::newRow("usb app mkII") << ConnectionBranch::UsbAppMkII << "14w 17w f2w f1w b5w b6w b4w fdw 46 32 35";
    }
    void requests()
    {
        QFETCH(ConnectionBranch, branch);
        QFETCH(QString, expected);
        QStringList got;
        for (const LinkRequest &r : connectionRequests(branch))
            got << QString::asprintf("%02x", r.cmd) + (r.wait ? QStringLiteral("w") : QString());
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
    }

    void logLines()
    {
        // "0100110" sets UsbAppMkII, Tcp and TcpAppMkII. There is one line per flag, in linkFrom's
        // order, so index 1, 4 and 5 read true. The two USB boot lines, index 2 and 3, are not
        // checked.
        const QStringList lines = linkFrom("0100110").logLines();
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.at(0), QStringLiteral("MainWindow::ConnectionChange() -> USB app      : false"));
        QCOMPARE(lines.at(1), QStringLiteral("MainWindow::ConnectionChange() -> USB app  mkII: true"));
        QCOMPARE(lines.at(4), QStringLiteral("MainWindow::ConnectionChange() -> TCP          : true"));
        QCOMPARE(lines.at(5), QStringLiteral("MainWindow::ConnectionChange() -> TCP app mkII : true"));
        QCOMPARE(lines.at(6), QStringLiteral("MainWindow::ConnectionChange() -> TCP boot mkII: false"));
    }

    void serialLengthTellsPeer_data()
    {
        QTest::addColumn<uint>("size");
        QTest::addColumn<bool>("application");
        // Lengths on both sides of the two accepted sizes (5, 7, 9), plus 0, 1 and 16, must all
        // count as not coming from the application.
        for (uint s : {0u, 1u, 5u, 7u, 9u, 16u})
            QTest::addRow("%u bytes", s) << s << false;
        QTest::newRow("6 bytes") << 6u << true;
        QTest::newRow("8 bytes") << 8u << true;
    }
    void serialLengthTellsPeer()
    {
        QFETCH(uint, size);
        QFETCH(bool, application);
        QCOMPARE(serialReplyFromApplication(size), application);
    }
};

QTEST_GUILESS_MAIN(TestDeviceLink)
#include "tst_devicelink.moc"
