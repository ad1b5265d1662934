// The window finds a unit by the LAN search and connects to it: the unit
// emulator runs in a network namespace of its own behind a veth pair that
// this test makes inside the test run's namespace.

#include "controller/mainwindow.h"
#include "tests/controller/windowtest.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace windowtest;

namespace {

// Name of the veth end that stays in the test run's own namespace and receives HostAddress.
const char *const HostEnd = "owin0";
// Name of the peer end, which is created directly inside m_ns and carries UnitAddress.
const char *const UnitEnd = "owin1";
// Carries its /24 prefix because it is passed straight to `ip addr add`.
const char *const HostAddress = "10.231.7.1/24";
// Kept without a prefix because the emulator's --address takes it bare; the /24 is appended where
// it is assigned to UnitEnd.
const char *const UnitAddress = "10.231.7.2";

} // namespace

// Qt Test runs the private slots in declaration order, and the later slots use the window that
// findsAndConnectsTheOnlyUnit creates, so they cannot run alone.
class TestWindowDiscovery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Namespace name, made unique per test process so parallel runs do not collide.
    QString m_ns;
    std::unique_ptr<QProcess> m_unit;
    // Accumulates every stdout chunk read from the emulator so far, so the counts below cover the
    // whole run.
    QString m_unitOutput;
    std::unique_ptr<MainWindow> m_window;

    QString statusText() const { return widget<QLabel>(m_window.get(), "labelConnectText")->text(); }
    // Appends rather than replaces, because readAllStandardOutput drains the buffer and earlier
    // lines would be lost.
    void readUnit() { m_unitOutput += QString::fromLocal8Bit(m_unit->readAllStandardOutput()); }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        // With pid 4321 the namespace is "orvikwin4321".
        m_ns = QStringLiteral("orvikwin%1").arg(QCoreApplication::applicationPid());
        QString errors;
        QVERIFY2(ip({"netns", "add", m_ns}, &errors), qPrintable(errors));
        // The peer end is moved into m_ns as part of creation, so the host side never sees
        // UnitEnd.
        QVERIFY2(ip({"link", "add", HostEnd, "type", "veth", "peer", "name", UnitEnd, "netns", m_ns}, &errors),
                 qPrintable(errors));
        QVERIFY2(ip({"addr", "add", HostAddress, "dev", HostEnd}, &errors), qPrintable(errors));
        QVERIFY2(ip({"link", "set", HostEnd, "up"}, &errors), qPrintable(errors));
        QVERIFY2(ip({"netns", "exec", m_ns, "ip", "addr", "add", QString::fromLatin1(UnitAddress) + "/24", "dev",
                     UnitEnd},
                    &errors),
                 qPrintable(errors));
        QVERIFY2(ip({"netns", "exec", m_ns, "ip", "link", "set", UnitEnd, "up"}, &errors), qPrintable(errors));
        // A freshly created network namespace has its loopback down, so it is brought up
        // explicitly.
        QVERIFY2(ip({"netns", "exec", m_ns, "ip", "link", "set", "lo", "up"}, &errors), qPrintable(errors));

        m_unit.reset(new QProcess);
        m_unit->setProcessChannelMode(QProcess::SeparateChannels);
        // Launched through `ip netns exec` so the emulator binds inside m_ns and is reachable only
        // over the veth pair.
        m_unit->start(QStringLiteral("ip"), {"netns", "exec", m_ns, QStringLiteral(ORVIK_EMULATOR_PATH), "--address",
                                             UnitAddress, "--discovery", "0.0.0.0", "--kind", "mkii"});
        QVERIFY(m_unit->waitForStarted(5000));
        // Waits for the emulator's ready line, because a window created earlier could search
        // before anyone answers.
        QVERIFY(QTest::qWaitFor(
            [&] {
                readUnit();
                return m_unitOutput.contains(QLatin1String("answering the LAN search"));
            },
            LongWait));
    }

    void cleanupTestCase()
    {
        // The window goes first so it can close its link while the unit is still running.
        m_window.reset();
        if (m_unit) {
            m_unit->kill();
            m_unit->waitForFinished(5000);
        }
        // Return values are ignored so teardown continues even when setup stopped partway;
        // deleting one veth end also removes its peer.
        ip({"link", "delete", HostEnd});
        ip({"netns", "delete", m_ns});
    }

    void findsAndConnectsTheOnlyUnit()
    {
        // An empty settings file, so the window has no stored unit and must rely on the LAN
        // search.
        writeIni(m_dir, QByteArray());
        m_window.reset(new MainWindow);
        // Up to 20 s for search, connect and the status text to settle.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(),
                                  QStringLiteral("Orvik mkII: connected [TCP IP: 10.231.7.2 - Application]"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(logged(QStringLiteral("MainWindow::DeviceSearchTimeOut -> device: 1 , IP:   \"10.231.7.2\"")));
        readUnit();
        // Exactly one connection: the search must not produce a second link.
        QCOMPARE(m_unitOutput.count(QLatin1String("configurator connected")), 1);
    }

    // A search while connected that finds the same unit keeps the link.
    void searchWhileConnectedKeepsTheLink()
    {
        QVERIFY(m_window);
        // Cleared so the filter below matches only lines from this search.
        logLines().clear();
        widget<QPushButton>(m_window.get(), "pushButtonSearchDevice")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!logLines().filter(QStringLiteral("DeviceSearchTimeOut -> device:")).isEmpty(), LongWait);
        // Extra time for any reconnect or disconnect to show up in the emulator output before the
        // counts are taken.
        QTest::qWait(2500);
        readUnit();
        QCOMPARE(m_unitOutput.count(QLatin1String("configurator connected")), 1);
        QCOMPARE(m_unitOutput.count(QLatin1String("configurator disconnected")), 0);
        QCOMPARE(statusText(), QStringLiteral("Orvik mkII: connected [TCP IP: 10.231.7.2 - Application]"));
    }

    void closingWhileConnected()
    {
        // Destroying the window must close its TCP link, which the emulator reports as a
        // disconnect.
        m_window.reset();
        QVERIFY(QTest::qWaitFor(
            [&] {
                readUnit();
                return m_unitOutput.contains(QLatin1String("configurator disconnected"));
            },
            LongWait));
    }
};

WINDOWTEST_MAIN(TestWindowDiscovery)
#include "tst_window_discovery.moc"
