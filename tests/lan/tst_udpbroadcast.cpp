/*
 * Integration tests for the UdpBroadcast device search dialog over real UDP traffic. initTestCase
 * moves the process into a network namespace of its own and, with the ip tool, builds veth pairs
 * into two further namespaces. Each test then starts responder processes inside those namespaces
 * through StartResponder, and cleanup kills them after every test. The tests drive the dialog
 * through its DeviceName, SearchDelay and PollEnabled properties and use SearchTimeOut as the end
 * of a search pass. They then inspect FoundDevices, the chooser combo box, the socket states and
 * connectToServer. Tests that need the networks check m_ready first; if no namespace can be made,
 * the whole case is skipped.
 */
#include "links/udpbroadcast.h"

#include "ui_udpbroadcast.h"

#include <QComboBox>
#include <QLabel>
#include <QNetworkInterface>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <sched.h>
#include <unistd.h>

#include <memory>
#include <vector>

// The search runs on two small networks built for the test: this process's
// own network namespace holds one end of two veth pairs, two further
// namespaces hold the other ends and the answering units.
//
//   here                          namespace A
//   olanA 10.213.1.1/24 (+ .3) -- olanA1 10.213.1.2/24, 10.213.1.4/24
//   here                          namespace B
//   olanB 10.213.2.1/24        -- olanB1 10.213.2.2/24, default route via .1
//   olanC 10.213.3.1/24, down  -- olanC1 (here as well)

namespace {

// These addresses belong to the namespace ends in the diagram above. kUnitA2 is the second address
// on namespace A's end.
const QString kUnitA = QStringLiteral("10.213.1.2");
const QString kUnitA2 = QStringLiteral("10.213.1.4");
const QString kUnitB = QStringLiteral("10.213.2.2");
const QString kHereA = QStringLiteral("10.213.1.1");
// Waits are built from this value: five passes for a pass to finish, and one pass plus 200 ms to
// show that nothing fires.
constexpr int kPass = 400; // search pass length in the tests, ms

// Runs ip with args for at most 10 s. It returns true only for a normal exit with code 0. On a
// timeout it returns false and leaves *errors untouched.
bool Run(const QStringList &args, QString *errors = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000))
        return false;
    if (errors)
        *errors = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One simulated unit, handed to the responder as a spec string. Per the tests, size is the length
// of its reply datagram and repeat is how many times it answers.
struct Unit
{
    QString ip;
    // Twelve hex digits with no separators. The dialog lists the MAC as dash-separated pairs,
    // 00-1a-2b-3c-4d-5e.
    QString mac = QStringLiteral("001a2b3c4d5e");
    QString name = QStringLiteral("Orvik_mkII-2");
    int size = 36;
    int repeat = 1;

    QString spec() const
    {
        // The three-argument arg fills %1 to %3 in one step. The two later calls each fill the
        // lowest placeholder that is left, %4 and then %5.
        return QStringLiteral("ip=%1,mac=%2,name=%3,size=%4,repeat=%5")
            .arg(ip, mac, name)
            .arg(size)
            .arg(repeat);
    }
};

} // namespace

class TestUdpBroadcast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void form();
    void construction();
    void errorInfoAndCancel();
    void broadcastRotation();
    void replies_data();
    void replies();
    void duplicateAnswers();
    void replyFromOutsideSubnetIgnored();
    void passRules();
    void connectChosen();
    void connectWithEmptyChooser();
    void wifiPathStaysQuiet();

private:
    bool StartResponder(const QString &ns, const QList<Unit> &units, const QString &push = QString());
    // Runs one pass on a fresh dialog and returns the IPs found.
    QStringList OnePass(UdpBroadcast &dialog);

    // These namespace names stay empty until each namespace has been made, so cleanupTestCase
    // deletes only namespaces that exist.
    QString m_nsA;
    QString m_nsB;
    // Set only at the very end of initTestCase. A test that needs the networks fails at once if
    // setup stopped part way.
    bool m_ready = false;
    // Owns every responder started by the current test; cleanup kills them all and empties the
    // list.
    std::vector<std::unique_ptr<QProcess>> m_responders;
};

void TestUdpBroadcast::initTestCase()
{
    // A network namespace of this process alone, inside the test run's one,
    // so other tests' searches never meet these units.
    if (unshare(CLONE_NEWNET) != 0)
        qWarning("unshare(CLONE_NEWNET) failed; using the test run's namespace");
    // A new network namespace starts with loopback down.
    QVERIFY(Run({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));

    // The process id is in the namespace names, so two test runs never use the same names.
    const QString tag = QStringLiteral("orvik-lan-%1").arg(getpid());
    m_nsA = tag + QStringLiteral("-a");
    QString errors;
    // Without a first namespace the whole case is skipped. Clearing the name stops cleanupTestCase
    // from deleting a namespace that was never made.
    if (!Run({QStringLiteral("netns"), QStringLiteral("add"), m_nsA}, &errors)) {
        m_nsA.clear();
        QSKIP(qPrintable(QStringLiteral("cannot make a network namespace: ") + errors));
    }
    m_nsB = tag + QStringLiteral("-b");
    QVERIFY2(Run({QStringLiteral("netns"), QStringLiteral("add"), m_nsB}, &errors), qPrintable(errors));

    const QList<QStringList> steps = {
        {"link", "add", "olanA", "type", "veth", "peer", "name", "olanA1", "netns", m_nsA},
        {"link", "add", "olanB", "type", "veth", "peer", "name", "olanB1", "netns", m_nsB},
        {"addr", "add", "10.213.1.1/24", "dev", "olanA"},
        {"addr", "add", "10.213.1.3/24", "dev", "olanA"},
        {"addr", "add", "10.213.2.1/24", "dev", "olanB"},
        {"link", "set", "olanA", "up"},
        {"link", "set", "olanB", "up"},
        {"-n", m_nsA, "link", "set", "lo", "up"},
        {"-n", m_nsA, "addr", "add", "10.213.1.2/24", "dev", "olanA1"},
        {"-n", m_nsA, "addr", "add", "10.213.1.4/24", "dev", "olanA1"},
        {"-n", m_nsA, "link", "set", "olanA1", "up"},
        {"-n", m_nsB, "link", "set", "lo", "up"},
        {"-n", m_nsB, "addr", "add", "10.213.2.2/24", "dev", "olanB1"},
        {"-n", m_nsB, "link", "set", "olanB1", "up"},
        {"-n", m_nsB, "route", "add", "default", "via", "10.213.2.1"},
        // A network whose interface is down: never searched.
        {"link", "add", "olanC", "type", "veth", "peer", "name", "olanC1"},
        {"addr", "add", "10.213.3.1/24", "dev", "olanC"},
    };
    // Every step must succeed. The failure message names the ip command that failed and its
    // stderr.
    for (const QStringList &step : steps)
        QVERIFY2(Run(step, &errors), qPrintable(step.join(' ') + ": " + errors));

    // Both links carry traffic once their ends see each other.
    QVERIFY(QTest::qWaitFor([] {
        int running = 0;
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
            if ((i.name() == QLatin1String("olanA") || i.name() == QLatin1String("olanB"))
                && (i.flags() & QNetworkInterface::IsRunning))
                ++running;
        }
        return running == 2;
    }, 5000));
    m_ready = true;
}

void TestUdpBroadcast::cleanupTestCase()
{
    // Responders are killed first, while their namespaces still exist.
    cleanup();
    if (!m_nsA.isEmpty())
        Run({QStringLiteral("netns"), QStringLiteral("delete"), m_nsA});
    if (!m_nsB.isEmpty())
        Run({QStringLiteral("netns"), QStringLiteral("delete"), m_nsB});
}

// Runs after each test function, so the next test starts with no unit answering.
void TestUdpBroadcast::cleanup()
{
    for (auto &p : m_responders) {
        p->kill();
        p->waitForFinished(5000);
    }
    m_responders.clear();
}

// Starts LAN_RESPONDER_PATH inside namespace ns via ip netns exec, with an optional --push target
// and one --unit per unit. It returns true only if the first line the responder prints is "ready".
bool TestUdpBroadcast::StartResponder(const QString &ns, const QList<Unit> &units, const QString &push)
{
    QStringList args = {QStringLiteral("netns"), QStringLiteral("exec"), ns,
                        QStringLiteral(LAN_RESPONDER_PATH)};
    if (!push.isEmpty())
        args << QStringLiteral("--push") << push;
    for (const Unit &u : units)
        args << QStringLiteral("--unit") << u.spec();
    auto p = std::make_unique<QProcess>();
    // The responder's stderr goes to the test log; stdout is kept for reading the ready line.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral("ip"), args);
    if (!p->waitForStarted(5000))
        return false;
    // The wait also ends when the process exits, so a responder that fails stops the 20 s wait
    // early.
    const bool ready = QTest::qWaitFor([&] { return p->canReadLine() || p->state() != QProcess::Running; }, 20000)
                       && p->readLine().trimmed() == "ready";
    // The process is kept even when it is not ready, so cleanup still kills it.
    m_responders.push_back(std::move(p));
    return ready;
}

// Starts one pass with SearchDevice and waits up to five pass lengths for SearchTimeOut. On a
// timeout it returns a marker string that makes the caller's comparison fail; otherwise it returns
// the found IPs in list order.
QStringList TestUdpBroadcast::OnePass(UdpBroadcast &dialog)
{
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    dialog.SearchDevice();
    if (!done.wait(kPass * 5))
        return {QStringLiteral("no SearchTimeOut")};
    QStringList ips;
    for (const FoundDevice &d : dialog.FoundDevices())
        ips << d.IP;
    return ips;
}

// Builds the generated form on a plain QDialog, without UdpBroadcast, and checks the texts, sizes
// and policies it sets.
void TestUdpBroadcast::form()
{
    QDialog dialog;
    Ui_UdpBroadcast ui;
    ui.setupUi(&dialog);
    QCOMPARE(dialog.objectName(), QStringLiteral("UdpBroadcast"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(400, 150));
    QCOMPARE(ui.labelInfo->text(), QStringLiteral("ERROR MESSAGE TCP"));
    QCOMPARE(ui.labelConnectIp->text(), QStringLiteral("Connect to host:"));
    QCOMPARE(ui.pushButtonConnect->text(), QStringLiteral("Connect"));
    QCOMPARE(ui.pushButtonCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(ui.comboBoxFoundDevices->count(), 0);
    QCOMPARE(ui.groupBox->title(), QString());
    QCOMPARE(ui.pushButtonConnect->minimumWidth(), 100);
    QCOMPARE(ui.pushButtonCancel->maximumHeight(), 20);
    QCOMPARE(ui.comboBoxFoundDevices->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    QCOMPARE(ui.comboBoxFoundDevices->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(!dialog.styleSheet().isEmpty());
}

// The constructor replaces the form's title and info text and sets the property defaults. It also
// makes two UDP sockets, while wifiPathStaysQuiet expects only one to be bound.
void TestUdpBroadcast::construction()
{
    UdpBroadcast dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("IoT devices found"));
    QVERIFY(dialog.isModal());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelInfo"))->text(), QString());
    QCOMPARE(dialog.property("DeviceName").toString(), QStringLiteral("none"));
    QCOMPARE(dialog.property("SearchDelay").toInt(), 1000);
    QCOMPARE(dialog.property("PollEnabled").toBool(), false);
    QCOMPARE(dialog.property("LanInstalled").toBool(), true);
    QCOMPARE(dialog.property("WifiInstalled").toBool(), false);
    QCOMPARE(dialog.property("DevicesFound").toInt(), 0);
    QCOMPARE(dialog.findChildren<QUdpSocket *>().size(), 2);
}

void TestUdpBroadcast::errorInfoAndCancel()
{
    UdpBroadcast dialog;
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("labelInfo"));
    // setErrorInfo adds the "Error: " prefix and shows the dialog. Cancel hides it again and
    // clears the label.
    dialog.setErrorInfo(QStringLiteral("Connection refused"));
    QCOMPARE(label->text(), QStringLiteral("Error: Connection refused"));
    QVERIFY(dialog.isVisible());
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(label->text(), QString());
}

// The passes take the networks in turn (the two address entries of olanA
// share one broadcast address, loopback cannot broadcast, olanC is down), then one pass
// without a network, then the list is built again.
void TestUdpBroadcast::broadcastRotation()
{
    QVERIFY(m_ready);
    Unit a;
    a.ip = kUnitA;
    Unit b;
    b.ip = kUnitB;
    b.mac = QStringLiteral("001a2b3c4d60");
    QVERIFY(StartResponder(m_nsA, {a}));
    QVERIFY(StartResponder(m_nsB, {b}));

    UdpBroadcast dialog;
    dialog.setDeviceName(QStringLiteral("Orvik_mkII"));
    dialog.setSearchDelay(kPass);
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    // Switching polling on starts the first pass; the spy already exists, so that pass's
    // SearchTimeOut is caught.
    dialog.setPollEnabled(true); // first pass
    QVERIFY(done.wait(kPass * 5));
    QStringList first;
    for (const FoundDevice &d : dialog.FoundDevices())
        first << d.IP;
    // Each pass is joined into one string, so a pass that found nothing becomes an empty string,
    // matching QString() in expected.
    QStringList passes = {first.join(',')};
    for (int i = 0; i < 4; ++i)
        passes << OnePass(dialog).join(',');

    // The first pass plus four more give five entries: A, B, the pass with no network, then A and
    // B again.
    const QStringList expected = {kUnitA, kUnitB, QString(), kUnitA, kUnitB};
    QCOMPARE(passes, expected);
}

// Rows vary the reply datagram's length and the name it carries. Only 36-byte replies whose name
// contains DeviceName, with the same case, anywhere in it are accepted. A 17-character name still
// matches; an 18-character DeviceName against it does not.
void TestUdpBroadcast::replies_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("36 bytes") << 36 << "Orvik_mkII-2" << "Orvik_mkII" << true;
    QTest::newRow("35 bytes") << 35 << "Orvik_mkII-2" << "Orvik_mkII" << false;
    QTest::newRow("37 bytes") << 37 << "Orvik_mkII-2" << "Orvik_mkII" << false;
    QTest::newRow("request size") << 4 << "" << "" << false;
    QTest::newRow("large datagram") << 1400 << "Orvik_mkII-2" << "Orvik_mkII" << false;
    QTest::newRow("lower-case name") << 36 << "orvik_mkii" << "Orvik_mkII" << false;
    QTest::newRow("17 characters, no NUL") << 36 << "Orvik_mkII-ABCDEF" << "Orvik_mkII-ABCDEF" << true;
    QTest::newRow("name ends with the datagram") << 36 << "Orvik_mkII-ABCDEF" << "Orvik_mkII-ABCDEFG" << false;
    QTest::newRow("name inside") << 36 << "X-Orvik_mkII" << "Orvik_mkII" << true;
}

void TestUdpBroadcast::replies()
{
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(QString, deviceName);
    QFETCH(bool, accepted);
    QVERIFY(m_ready);

    Unit a;
    a.ip = kUnitA;
    a.name = name;
    a.size = size;
    QVERIFY(StartResponder(m_nsA, {a}));

    UdpBroadcast dialog;
    dialog.setDeviceName(deviceName);
    dialog.setSearchDelay(kPass);
    dialog.setPollEnabled(true);
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    QVERIFY(done.wait(kPass * 5));

    auto *chooser = dialog.findChild<QComboBox *>(QStringLiteral("comboBoxFoundDevices"));
    // A rejected reply leaves both the found list and the chooser empty.
    if (!accepted) {
        QCOMPARE(dialog.DevicesFound(), 0);
        QCOMPARE(chooser->count(), 0);
        return;
    }
    QCOMPARE(dialog.DevicesFound(), 1);
    const FoundDevice d = dialog.FoundDevices().first();
    QCOMPARE(d.IP, kUnitA);
    QCOMPARE(d.MAC, QStringLiteral("00-1a-2b-3c-4d-5e"));
    QCOMPARE(d.DevType, QStringLiteral("LAN"));
    QCOMPARE(chooser->count(), 1);
    // The item text holds the type, IP and MAC; the item data holds the IP used later for
    // connecting.
    QCOMPARE(chooser->itemText(0), QStringLiteral("LAN -  IP: 10.213.1.2, MAC: 00-1a-2b-3c-4d-5e"));
    QCOMPARE(chooser->itemData(0).toString(), kUnitA);
}

// A unit answering three times, and a second address answering with the
// same MAC, are listed once, under the first answer.
void TestUdpBroadcast::duplicateAnswers()
{
    QVERIFY(m_ready);
    Unit a;
    a.ip = kUnitA;
    a.repeat = 3;
    a.mac = QStringLiteral("aabbccddeeff");
    Unit same;
    same.ip = kUnitA2;
    same.mac = a.mac;
    Unit other;
    other.ip = kUnitA2;
    other.mac = QStringLiteral("aabbccddee00");
    // All three units answer from one responder in namespace A. same and other share kUnitA2 but
    // differ in MAC, which shows that duplicates are matched by MAC, not by IP.
    QVERIFY(StartResponder(m_nsA, {a, same, other}));

    UdpBroadcast dialog;
    dialog.setDeviceName(QStringLiteral("Orvik_mkII"));
    dialog.setSearchDelay(kPass);
    dialog.setPollEnabled(true);
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    QVERIFY(done.wait(kPass * 5));
    // a's three answers and same's answer become one entry; other is the second entry.
    QCOMPARE(dialog.DevicesFound(), 2);
    QCOMPARE(dialog.FoundDevices().at(0).IP, kUnitA);
    QCOMPARE(dialog.FoundDevices().at(0).MAC, QStringLiteral("aa-bb-cc-dd-ee-ff"));
    QCOMPARE(dialog.FoundDevices().at(1).MAC, QStringLiteral("aa-bb-cc-dd-ee-00"));
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("comboBoxFoundDevices"))->count(), 2);
}

// Namespace B keeps sending valid answers to this side's address on network
// A: they are ignored while network A is searched and taken while B is.
void TestUdpBroadcast::replyFromOutsideSubnetIgnored()
{
    QVERIFY(m_ready);
    Unit b;
    b.ip = kUnitB;
    // Besides answering broadcasts, this responder keeps sending its answer to port 1500 of this
    // side's address on network A.
    QVERIFY(StartResponder(m_nsB, {b}, kHereA + QStringLiteral(":1500")));

    UdpBroadcast dialog;
    dialog.setDeviceName(QStringLiteral("Orvik_mkII"));
    dialog.setSearchDelay(kPass);
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    dialog.setPollEnabled(true); // searches network A
    QVERIFY(done.wait(kPass * 5));
    QCOMPARE(dialog.DevicesFound(), 0);
    // In the pass over network B, unit B is accepted.
    QCOMPARE(OnePass(dialog), QStringList{kUnitB}); // searches network B
}

// PollEnabled starts a pass only when it changes to true; a pass in progress
// is not restarted; switching off stops the pass.
void TestUdpBroadcast::passRules()
{
    QVERIFY(m_ready);
    Unit a;
    a.ip = kUnitA;
    QVERIFY(StartResponder(m_nsA, {a}));

    UdpBroadcast dialog;
    dialog.setDeviceName(QStringLiteral("Orvik_mkII"));
    dialog.setSearchDelay(kPass);
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    dialog.SearchDevice(); // searching is off: nothing happens
    // More than one pass length passes with polling off, so any pass would have ended by now.
    QTest::qWait(kPass + 200);
    QCOMPARE(done.count(), 0);
    QCOMPARE(dialog.DevicesFound(), 0);

    dialog.setPollEnabled(true);
    // The unit answers within one pass length; DevicesFound is polled until it does.
    QTRY_COMPARE_WITH_TIMEOUT(dialog.DevicesFound(), 1, kPass);
    // Polling is already on, so this starts nothing; SearchDevice during a running pass does not
    // restart it.
    dialog.setPollEnabled(true);
    dialog.SearchDevice();
    QCOMPARE(dialog.DevicesFound(), 1); // not cleared by a new pass
    QVERIFY(done.wait(kPass * 5));
    QTest::qWait(kPass + 200);
    // Exactly one SearchTimeOut: neither call started a second pass.
    QCOMPARE(done.count(), 1);

    // Switching off in the middle of a pass: no SearchTimeOut.
    dialog.SearchDevice();
    QTest::qWait(kPass / 4);
    // Polling is switched off a quarter of the way into the pass.
    dialog.setPollEnabled(false);
    QTest::qWait(kPass + 200);
    QCOMPARE(done.count(), 1);

    // A lost TCP connection starts the next pass while searching is on.
    dialog.SearchDeviceOnDisconnected();
    QTest::qWait(kPass + 200);
    QCOMPARE(done.count(), 1);
    // The second SearchTimeOut comes from the pass that switching polling on starts.
    // SearchDeviceOnDisconnected then starts the third.
    dialog.setPollEnabled(true);
    QVERIFY(done.wait(kPass * 5));
    dialog.SearchDeviceOnDisconnected();
    QVERIFY(done.wait(kPass * 5));
    QCOMPARE(done.count(), 3);
}

// With two units found, choosing the second chooser entry and clicking Connect emits
// connectToServer once, with that entry's IP and port 20108, and clears the error label.
void TestUdpBroadcast::connectChosen()
{
    QVERIFY(m_ready);
    Unit first;
    first.ip = kUnitA;
    Unit second;
    second.ip = kUnitA2;
    second.mac = QStringLiteral("001a2b3c4d5f");
    QVERIFY(StartResponder(m_nsA, {first, second}));

    UdpBroadcast dialog;
    dialog.setDeviceName(QStringLiteral("Orvik_mkII"));
    dialog.setSearchDelay(kPass);
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    dialog.setPollEnabled(true);
    QVERIFY(done.wait(kPass * 5));
    QCOMPARE(dialog.DevicesFound(), 2);

    auto *chooser = dialog.findChild<QComboBox *>(QStringLiteral("comboBoxFoundDevices"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("labelInfo"));
    QSignalSpy connectTo(&dialog, &UdpBroadcast::connectToServer);
    // The error is set before the click to show that Connect clears it.
    dialog.setErrorInfo(QStringLiteral("earlier error"));
    chooser->setCurrentIndex(1);
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonConnect")), Qt::LeftButton);
    QCOMPARE(connectTo.count(), 1);
    QCOMPARE(connectTo.at(0).at(0).toString(), dialog.FoundDevices().at(1).IP);
    // The same IP sits at index 1 of both FoundDevices and the chooser, so the chooser rows follow
    // FoundDevices order.
    QCOMPARE(connectTo.at(0).at(0).toString(), chooser->itemData(1).toString());
    QCOMPARE(connectTo.at(0).at(1).value<ushort>(), ushort(20108));
    QCOMPARE(label->text(), QString());
    QVERIFY(dialog.isVisible()); // the controller hides it once connected
}

// No search runs here, so the chooser is empty: Connect emits nothing but still clears the label.
void TestUdpBroadcast::connectWithEmptyChooser()
{
    UdpBroadcast dialog;
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("labelInfo"));
    QSignalSpy connectTo(&dialog, &UdpBroadcast::connectToServer);
    dialog.setErrorInfo(QStringLiteral("earlier error"));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("pushButtonConnect")), Qt::LeftButton);
    QCOMPARE(connectTo.count(), 0);
    QCOMPARE(label->text(), QString());
}

// With the WiFi path off (the default) only the LAN request goes out.
void TestUdpBroadcast::wifiPathStaysQuiet()
{
    QVERIFY(m_ready);
    Unit a;
    a.ip = kUnitA;
    QVERIFY(StartResponder(m_nsA, {a}));
    UdpBroadcast dialog;
    dialog.setDeviceName(QStringLiteral("Orvik_mkII"));
    dialog.setSearchDelay(kPass);
    QSignalSpy done(&dialog, &UdpBroadcast::SearchTimeOut);
    dialog.setPollEnabled(true);
    QVERIFY(done.wait(kPass * 5));
    QCOMPARE(dialog.DevicesFound(), 1);
    // Of the two sockets made in the constructor, only one is bound after a pass.
    const QList<QUdpSocket *> sockets = dialog.findChildren<QUdpSocket *>();
    int bound = 0;
    for (QUdpSocket *s : sockets)
        bound += s->state() == QAbstractSocket::BoundState ? 1 : 0;
    QCOMPARE(bound, 1);
}

QTEST_MAIN(TestUdpBroadcast)
#include "tst_udpbroadcast.moc"
