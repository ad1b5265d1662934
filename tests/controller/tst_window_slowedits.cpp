// Edits against a unit that answers late (emulated, over TCP or the USB
// stand-in, its replies delayed): a factory reset is not undone by the
// records it replaced, and no reply merged with an edit makes the window
// send or show a record that breaks the rules its controls keep (threshold
// pairs, time-slot order).

#include "controller/mainwindow.h"
#include "controller/recordrules.h"
#include "links/ctcplineedit.h"
#include "tests/controller/unitonlink.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";

QByteArray u16(int v)
{
    const uint16_t x = uint16_t(v);
    return QByteArray(reinterpret_cast<const char *>(&x), 2);
}

QByteArray u32(uint32_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); }

// The rules a set command's record breaks (none for other commands).
QStringList breaks(const emu::Message &m)
{
    typeParamData p;
    if (m.cmd != emu::code::SetParameters || !RecordFromPayload(p, m.payload))
        return {};
    return RecordRuleBreaks(p);
}

constexpr int GrYe1 = emu::param::Displays + emu::param::DispThresholdGrYe;
constexpr int YeRd1 = emu::param::Displays + emu::param::DispThresholdYeRd;
constexpr int MondaySlot1 = emu::param::SlotTime;
constexpr int MondaySlot2 = emu::param::SlotTime + 4;

// Rows for each link and reply delay (of `delays`); with `flag`, a bool
// column of that name as well, its rows named `off` and `on`.
void addDelayRows(const char *flag = nullptr, const char *off = "", const char *on = "",
                  const QVector<int> &delays = {150, 400, 1000})
{
    QTest::addColumn<bool>("usb");
    QTest::addColumn<int>("replyDelay");
    if (flag)
        QTest::addColumn<bool>(flag);
    for (bool f : {false, true}) {
        if (f && !flag)
            break;
        for (bool usb : {false, true}) {
            for (int ms : delays) {
                QTestData &row = QTest::addRow("%s%s%s %d ms", flag ? (f ? on : off) : "", flag ? " " : "",
                                               usb ? "usb" : "tcp", ms)
                                 << usb << ms;
                if (flag)
                    row << f;
            }
        }
    }
}

} // namespace

class TestWindowSlowEdits : public QObject, protected UnitOnLink
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(m_window.get(), name);
    }

    // Boxes shown without a user, every question answered with Ok.
    static void answerOk()
    {
        MainWindow::Dialogs dialogs;
        dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &) {};
        dialogs.confirm = [](QWidget *, const QString &, const QString &) { return true; };
        MainWindow::setDialogs(dialogs);
    }

    void connectUnit(bool usb, int replyDelayMs)
    {
        answerOk();
        connectSlowWindow(m_window, m_dir, usb, UnitAddress, replyDelayMs);
    }

    // Types `keys` into the control and leaves it with Tab.
    void typeAndLeave(const char *name, const QString &keys)
    {
        QWidget *c = w(name);
        focusSelected(m_window.get(), c);
        QTest::keyClicks(QApplication::focusWidget(), keys);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(!c->hasFocus());
    }

    // The saving tick has sent the parameter and network records: their
    // read-backs are on their way.
    bool bothSent() const
    {
        const auto &r = m_window->records();
        return !r.param.received() && !r.net.received();
    }

    bool idle() const
    {
        const auto &r = m_window->records();
        return r.param.received() && !r.param.differs() && r.net.received() && !r.net.differs();
    }

    // Index of the first message with `cmd` in what the unit received, -1 if none.
    int indexOf(uint8_t cmd, int from = 0) const
    {
        const QVector<emu::Message> all = delivered();
        for (int i = from; i < all.size(); ++i) {
            if (all.at(i).cmd == cmd)
                return i;
        }
        return -1;
    }

    QString setsFrom(int from) const
    {
        return setCommandsIn(delivered().mid(from));
    }

    // Clicks "Start Test" on the LED test `count` times: frames the link
    // writes, one reply each, ahead of what follows.
    void queueLedTests(int count)
    {
        auto *led = w<QPushButton>("pushButtonLedTest");
        for (int i = 0; i < count; ++i)
            led->click();
    }

    // Connects the window to a unit that answers `replyDelayMs` late from
    // the start, and returns once its parameter record is in: the rest of
    // the start-up requests are still on their way.
    void connectJustNow(bool usb, int replyDelayMs)
    {
        answerOk();
        openWindow(m_window, m_dir, usb, UnitAddress, replyDelayMs);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(!discoveryDialog() || !discoveryDialog()->isVisible(), LongWait);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), LongWait));
    }

    // The parameter record with the sanction delay at `seconds`, the check
    // byte left out.
    static QByteArray withDelay(QByteArray p, int seconds)
    {
        p.replace(emu::param::SanctionDelay, 2, u16(seconds << 4));
        return p.left(emu::param::Crc);
    }

    void noSetBreaksARule()
    {
        for (const emu::Message &m : delivered())
            QVERIFY2(breaks(m).isEmpty(), qPrintable(breaks(m).join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<emu::Message>();
        hidstub::reset();
    }

    void cleanup()
    {
        m_window.reset();
        releaseUnits();
        MainWindow::setDialogs({});
    }

    // The theatre mode and the address changed (sent, read-backs on their
    // way), then the sanction delay and the gateway edited, then "Restore
    // factory default" confirmed before the read-backs land: the unit ends
    // at its defaults, and from the confirmation until the records are read
    // again no set of them leaves the window.
    void factoryResetNotUndoneByWhatItReplaced_data() { addDelayRows(); }
    void factoryResetNotUndoneByWhatItReplaced()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        const emu::UnitEmulator fresh(emu::UnitKind::MkIIApplication);

        w<QComboBox>("comboBoxTheaterMode")->setCurrentIndex(1);
        typeAndLeave("lineEditIpAddress", QStringLiteral("192.168.1.30"));
        QTRY_VERIFY_WITH_TIMEOUT(bothSent(), LongWait);
        typeAndLeave("spinBoxSanctionDelay", QStringLiteral("45"));
        typeAndLeave("lineEditGatewayAddress", QStringLiteral("192.168.1.2"));
        QVERIFY(bothSent()); // the read-backs are still on their way
        w<QPushButton>("pushButtonDefaultParameters")->click();
        QVERIFY(bothSent());

        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdFactoryEthParameters: succesfull restored")),
                                 LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait + 8 * replyDelay);
        // Anything still queued has reached the unit.
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        const int reset = indexOf(emu::code::FactoryParameters);
        QVERIFY(reset >= 0);
        QCOMPARE(setsFrom(reset), QString());
        QCOMPARE(unit()->parameters(), fresh.parameters());
        QCOMPARE(unit()->network(), fresh.network());
        QCOMPARE(w<QComboBox>("comboBoxTheaterMode")->currentIndex(), 0);
        QCOMPARE(w<QSpinBox>("spinBoxSanctionDelay")->value(), 30);
        QCOMPARE(w<QLineEdit>("lineEditIpAddress")->text(), QStringLiteral("192.168.001.020"));
        QCOMPARE(w<QLineEdit>("lineEditGatewayAddress")->text(), QStringLiteral("192.168.001.001"));
    }

    // A reset with nothing in flight ends at the defaults; an edit made
    // while the reset's read is on its way reaches the unit after that read.
    void plainResetThenAnEditDuringItsRead_data() { addDelayRows(); }
    void plainResetThenAnEditDuringItsRead()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        const emu::UnitEmulator fresh(emu::UnitKind::MkIIApplication);
        // The unit away from its defaults, shown by the window.
        QByteArray p = unit()->parameters();
        p[emu::param::TheaterMode] = char(2);
        p.replace(emu::param::SanctionTime, 2, u16(100 << 4));
        unit()->setParameters(p);
        QByteArray n = unit()->network();
        n.replace(emu::netconf::IpAddress, 16, QByteArray("192.168.1.40").leftJustified(16, '\0'));
        unit()->setNetwork(n);
        unit()->sendUnsolicited(emu::code::GetParameters, unit()->parameters());
        unit()->sendUnsolicited(emu::code::GetEthParameters, unit()->network());
        QTRY_COMPARE_WITH_TIMEOUT(w<QSpinBox>("spinBoxSanctionTime")->value(), 100, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(w<QLineEdit>("lineEditIpAddress")->text(), QStringLiteral("192.168.001.040"),
                                  LongWait);
        QVERIFY(idle());

        w<QPushButton>("pushButtonDefaultParameters")->click();
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdFactoryParameters: succesfull restored")),
                                 LongWait);
        QVERIFY(!m_window->records().param.received()); // its read on its way
        typeAndLeave("spinBoxSanctionDelay", QStringLiteral("45"));

        QTRY_COMPARE_WITH_TIMEOUT(unit()->parameters().mid(emu::param::SanctionDelay, 2), u16(45 << 4),
                                  LongWait + 8 * replyDelay);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        // One set, behind the read after the reset.
        const int reset = indexOf(emu::code::FactoryParameters);
        const int read = indexOf(emu::code::GetParameters, reset);
        const int set = indexOf(emu::code::SetParameters);
        QVERIFY(reset >= 0 && read > reset);
        QVERIFY2(set > read, qPrintable(requestSequence(delivered())));
        QCOMPARE(countOf(delivered(), emu::code::SetParameters), 1);
        QByteArray expected = fresh.parameters();
        expected.replace(emu::param::SanctionDelay, 2, u16(45 << 4));
        QCOMPARE(unit()->parameters().left(emu::param::Crc), expected.left(emu::param::Crc));
        QCOMPARE(unit()->network(), fresh.network());
        QCOMPARE(w<QComboBox>("comboBoxTheaterMode")->currentIndex(), 0);
        QCOMPARE(w<QSpinBox>("spinBoxSanctionTime")->value(), 60);
        QCOMPARE(w<QSpinBox>("spinBoxSanctionDelay")->value(), 45);
        QCOMPARE(w<QLineEdit>("lineEditIpAddress")->text(), QStringLiteral("192.168.001.020"));
    }

    // Edits made while a reset's read is on its way that end where the
    // window stood at the confirmation: a value changed and put back, a
    // microphone serial number entered on the day of the last serial change.
    // They are edits all the same: the unit ends at its defaults but for
    // them.
    void editsBackToTheHeldValueOutliveTheReset_data() { addDelayRows(nullptr, "", "", {400, 1000}); }
    void editsBackToTheHeldValueOutliveTheReset()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        enterServiceMode(m_window.get());
        const emu::UnitEmulator fresh(emu::UnitKind::MkIIApplication);
        const uint32_t today = BcdDate::fromQDate(QDate::currentDate()).word();
        QByteArray p = unit()->parameters();
        p.replace(emu::param::SanctionTime, 2, u16(100 << 4));
        unit()->setParameters(p);
        QByteArray info = unit()->information();
        info.replace(emu::info::SerialChangeDate, 4, QByteArray(reinterpret_cast<const char *>(&today), 4));
        unit()->setInformation(info);
        unit()->sendUnsolicited(emu::code::GetParameters, unit()->parameters());
        unit()->sendUnsolicited(emu::code::GetInformation, unit()->information());
        QTRY_COMPARE_WITH_TIMEOUT(w<QSpinBox>("spinBoxSanctionTime")->value(), 100, LongWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->records().info.working.serialChangeDate, today, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait);

        w<QPushButton>("pushButtonDefaultParameters")->click();
        typeAndLeave("spinBoxSanctionTime", QStringLiteral("101"));
        typeAndLeave("spinBoxSanctionTime", QStringLiteral("100"));
        typeAndLeave("lineEditSetSerialNumberMic", QStringLiteral("1234567"));
        // The edits fell in the hold.
        QVERIFY(m_window->records().param.resetHeld());
        QVERIFY(m_window->records().info.resetHeld());

        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdFactoryInformation: succesfull restored")),
                                 LongWait + 8 * replyDelay);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->records().param.resetHeld() && !m_window->records().info.resetHeld(),
                                 LongWait + 8 * replyDelay);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait + 8 * replyDelay);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        QCOMPARE(unit()->parameters().mid(emu::param::SanctionTime, 2), u16(100 << 4));
        QByteArray expected = fresh.parameters();
        expected.replace(emu::param::SanctionTime, 2, u16(100 << 4));
        QCOMPARE(unit()->parameters().left(emu::param::Crc), expected.left(emu::param::Crc));
        QCOMPARE(unit()->information().mid(emu::info::SerialChangeDate, 4),
                 QByteArray(reinterpret_cast<const char *>(&today), 4));
        QCOMPARE(w<QSpinBox>("spinBoxSanctionTime")->value(), 100);
    }

    // An edit taken by the saving tick, then a record from before it (a late
    // reply, or one the unit sends on its own) that lands before the set and
    // its get are on the wire: it is no read-back of the set. The edit stays
    // in the working record and on its control, and a close right then still
    // brings it to the unit.
    void recordBeforeTheSetIsWrittenIsNoReadBack_data() { addDelayRows("network", "parameters", "network"); }
    void recordBeforeTheSetIsWrittenIsNoReadBack()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        QFETCH(bool, network);
        connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        const auto &r = m_window->records();
        const QByteArray oldParam = unit()->parameters();
        const QByteArray oldNet = unit()->network();
        // Taken as from before the set.
        const QString processed =
            network ? QStringLiteral("ProcessMsg-> CmdGetEthParameters: a record from before the set on its way, not taken")
                    : QStringLiteral("ProcessMsg-> CmdGetParameters: a record from before the set on its way, not taken");
        if (network)
            typeAndLeave("lineEditGatewayAddress", QStringLiteral("192.168.1.2"));
        else
            typeAndLeave("spinBoxSanctionDelay", QStringLiteral("45"));
        QTRY_VERIFY_WITH_TIMEOUT(network ? !r.net.received() : !r.param.received(), LongWait);
        const int before = logLines().filter(processed).size();
        if (network)
            unit()->sendUnsolicited(emu::code::GetEthParameters, oldNet);
        else
            unit()->sendUnsolicited(emu::code::GetParameters, oldParam);
        QTRY_VERIFY_WITH_TIMEOUT(logLines().filter(processed).size() > before, LongWait);

        if (network) {
            QCOMPARE(w<QLineEdit>("lineEditGatewayAddress")->text(), QStringLiteral("192.168.001.002"));
            QVERIFY(r.net.awaitingReadBack());
        } else {
            QCOMPARE(int(r.param.working.sanctionDelay), 45 << 4);
            QCOMPARE(w<QSpinBox>("spinBoxSanctionDelay")->value(), 45);
            QVERIFY(r.param.awaitingReadBack());
        }
        logLines().clear();
        QVERIFY(m_window->close());
        QVERIFY2(logLines().filter(QStringLiteral("closeEvent->")).isEmpty(),
                 qPrintable(logLines().join(QLatin1Char('\n'))));
        if (network) {
            QCOMPARE(unit()->network().mid(emu::netconf::Gateway, 16),
                     QByteArray("192.168.1.2").leftJustified(16, '\0'));
            QCOMPARE(unit()->parameters(), oldParam);
        } else {
            QCOMPARE(unit()->parameters().mid(emu::param::SanctionDelay, 2), u16(45 << 4));
            QCOMPARE(unit()->network(), oldNet);
        }
    }

    // The theatre mode and the address changed and taken by the saving tick
    // while other frames are queued ahead of them (LED tests, or the
    // start-up requests of a unit just connected), "Restore factory
    // default" confirmed, then the sanction delay typed: every bound counts
    // from a write, and no reply from before the reset counts as its read.
    // The unit ends at its defaults but for the delay, and the window shows
    // what it holds.
    void resetBehindQueuedFrames_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("replyDelay");
        QTest::addColumn<int>("ahead");
        for (bool usb : {false, true}) {
            for (int ms : {400, 1000}) {
                for (int ahead : {0, 3, 8}) {
                    const QByteArray what = ahead ? QByteArray::number(ahead) + " LED tests ahead"
                                                  : QByteArray("just connected");
                    QTest::addRow("%s %d ms, %s", usb ? "usb" : "tcp", ms, what.constData()) << usb << ms << ahead;
                }
            }
        }
    }
    void resetBehindQueuedFrames()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        QFETCH(int, ahead);
        if (ahead == 0)
            connectJustNow(usb, replyDelay);
        else
            connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        const emu::UnitEmulator fresh(emu::UnitKind::MkIIApplication);
        queueLedTests(ahead);

        // Just connected, the network record may still be on its way: the
        // theatre mode alone is changed.
        w<QComboBox>("comboBoxTheaterMode")->setCurrentIndex(1);
        if (ahead > 0)
            typeAndLeave("lineEditIpAddress", QStringLiteral("192.168.1.30"));
        QTRY_VERIFY_WITH_TIMEOUT(ahead > 0 ? bothSent() : !m_window->records().param.received(), LongWait);
        w<QPushButton>("pushButtonDefaultParameters")->click();
        typeAndLeave("spinBoxSanctionDelay", QStringLiteral("45"));

        const int frames = ahead + 16;
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdFactoryEthParameters: succesfull restored")),
                                 LongWait + frames * replyDelay);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait + frames * replyDelay);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));

        const QByteArray expected = withDelay(fresh.parameters(), 45);
        const int reset = indexOf(emu::code::FactoryParameters);
        QVERIFY(reset >= 0);
        const QVector<emu::Message> after = delivered().mid(reset);
        for (const emu::Message &m : after) {
            QVERIFY2(m.cmd != emu::code::SetEthParameters, qPrintable(setsFrom(reset)));
            if (m.cmd == emu::code::SetParameters)
                QCOMPARE(m.payload.left(emu::param::Crc), expected);
        }
        QCOMPARE(unit()->parameters().left(emu::param::Crc), expected);
        QCOMPARE(unit()->network(), fresh.network());
        QCOMPARE(w<QComboBox>("comboBoxTheaterMode")->currentIndex(), 0);
        QCOMPARE(w<QSpinBox>("spinBoxSanctionDelay")->value(), 45);
        QCOMPARE(w<QLineEdit>("lineEditIpAddress")->text(), QStringLiteral("192.168.001.020"));
        QVERIFY2(logLines().filter(QStringLiteral("gave way")).isEmpty(), qPrintable(logLines().join('\n')));
    }

    // The unit changes its sanction time on its own while an edit of the
    // delay is queued behind eight LED tests, past the read-back bound of a
    // set not yet written; later the Leq time is edited. Once the window has
    // shown the unit's value, no later set brings the old one back: a window
    // that showed 100 leaves the unit at 100 (the set taken before the
    // change may still carry the old value, and then the window shows that).
    void unitsOwnChangeOutlivesLaterSets_data() { addDelayRows(nullptr, "", "", {400, 1000}); }
    void unitsOwnChangeOutlivesLaterSets()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        auto *time = w<QSpinBox>("spinBoxSanctionTime");
        QCOMPARE(time->value(), 60);
        bool shown100 = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { shown100 |= time->value() == 100; });
        watch.start(5);

        queueLedTests(8);
        typeAndLeave("spinBoxSanctionDelay", QStringLiteral("45"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->records().param.received(), LongWait);
        // The unit's change comes a while after the take.
        QTest::qWait(3500);
        QByteArray p = unit()->parameters();
        p.replace(emu::param::SanctionTime, 2, u16(100 << 4));
        unit()->setParameters(p);
        unit()->sendUnsolicited(emu::code::GetParameters, unit()->parameters());
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait + 12 * replyDelay);
        typeAndLeave("spinBoxLeq_1", QStringLiteral("20"));
        QTRY_COMPARE_WITH_TIMEOUT(int(uint8_t(unit()->parameters().at(emu::param::Displays + emu::param::DispLeqTime))),
                                  20, LongWait + 10 * replyDelay);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait + 10 * replyDelay);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));

        const int unitTime = SanctionSecondsFromStored(
            uint16_t(uint8_t(unit()->parameters().at(emu::param::SanctionTime))
                     | uint8_t(unit()->parameters().at(emu::param::SanctionTime + 1)) << 8));
        QCOMPARE(time->value(), unitTime);
        if (shown100)
            QCOMPARE(unitTime, 100);
        QCOMPARE(unit()->parameters().mid(emu::param::SanctionDelay, 2), u16(45 << 4));
    }

    // The unit's reply to the connection's first read of its parameters is
    // lost (over USB, where the link stays up): the read is asked again
    // 3 s after its write, and the window shows the unit's record.
    void firstReadLostIsAskedAgain_data()
    {
        QTest::addColumn<int>("replyDelay");
        for (int ms : {0, 400, 1000})
            QTest::addRow("usb %d ms", ms) << ms;
    }
    void firstReadLostIsAskedAgain()
    {
        QFETCH(int, replyDelay);
        answerOk();
        openWindow(m_window, m_dir, true, UnitAddress, replyDelay, [](emu::UnitEmulator *u) {
            QByteArray p = u->parameters();
            p.replace(emu::param::SanctionDelay, 2, u16(45 << 4));
            QVERIFY(u->setParameters(p));
            u->withholdReplies(emu::code::GetParameters, 1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("SavingTimer-> CmdGetParameters: no answer from the unit "
                                                       "within 3000 ms of the last write, asked again")),
                                 LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QCOMPARE(w<QSpinBox>("spinBoxSanctionDelay")->value(), 45);
        QCOMPARE(countOf(unit()->received(), emu::code::GetParameters), 2);
    }

    // The sanction delay typed and read back; "Restore factory default"
    // confirmed and done, the unit's read after it lost; a second reset
    // confirmed then and refused; the Leq time edited after. The refusal
    // never brings back the delay the first reset replaced: the unit ends
    // at its defaults but for the Leq time, and the window shows them. Over
    // USB, where a lost reply leaves the link up.
    void secondResetRefusedAfterALostRead_data()
    {
        QTest::addColumn<int>("replyDelay");
        for (int ms : {0, 150, 400})
            QTest::addRow("usb %d ms", ms) << ms;
    }
    void secondResetRefusedAfterALostRead()
    {
        QFETCH(int, replyDelay);
        connectUnit(true, replyDelay);
        if (QTest::currentTestFailed())
            return;
        const emu::UnitEmulator fresh(emu::UnitKind::MkIIApplication);
        typeAndLeave("spinBoxSanctionDelay", QStringLiteral("45"));
        QTRY_COMPARE_WITH_TIMEOUT(unit()->parameters().mid(emu::param::SanctionDelay, 2), u16(45 << 4), LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait);

        unit()->withholdReplies(emu::code::GetParameters, 1);
        auto *reset = w<QPushButton>("pushButtonDefaultParameters");
        reset->click();
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdFactoryParameters: succesfull restored")),
                                 LongWait);
        unit()->setStatusReply(emu::code::FactoryParameters, emu::status::ChecksumFault);
        reset->click();
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ProcessMsg-> CmdFactoryParameters: error 1")), LongWait);
        unit()->setStatusReply(emu::code::FactoryParameters, emu::status::Ok);
        typeAndLeave("spinBoxLeq_1", QStringLiteral("20"));

        QByteArray expected = fresh.parameters();
        expected[emu::param::Displays + emu::param::DispLeqTime] = char(20);
        QTRY_COMPARE_WITH_TIMEOUT(unit()->parameters().left(emu::param::Crc), expected.left(emu::param::Crc),
                                  LongWait + 16 * replyDelay);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        QCOMPARE(unit()->parameters().left(emu::param::Crc), expected.left(emu::param::Crc));
        QCOMPARE(w<QSpinBox>("spinBoxSanctionDelay")->value(), 30);
        QCOMPARE(w<QSpinBox>("spinBoxLeq_1")->value(), 20);
        const int first = indexOf(emu::code::FactoryParameters);
        for (const emu::Message &m : delivered().mid(first)) {
            if (m.cmd == emu::code::SetParameters)
                QCOMPARE(m.payload.mid(emu::param::SanctionDelay, 2), u16(30 << 4));
        }
    }

    // Monday's slots held out of order by the unit (slot 3 before slot 2):
    // an edit that breaks no rule the unit's record keeps is sent, and the
    // unit and the editor hold the typed time; nothing gives way.
    void dayHeldOutOfOrderCanBeEdited_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("unitDay"); // Monday's three starts
        QTest::addColumn<int>("slot");
        QTest::addColumn<QTime>("minimum");
        QTest::addColumn<QTime>("maximum");
        QTest::addColumn<QTime>("typed");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            const QString midnight = QStringLiteral("08:00 18:00 00:00");
            const QString late = QStringLiteral("08:00 23:59 23:00");
            QTest::addRow("%s 08:00 18:00 00:00, slot 2 to 19:00", link)
                << usb << midnight << 1 << QTime(8, 1) << QTime(23, 59) << QTime(19, 0);
            QTest::addRow("%s 08:00 18:00 00:00, slot 2 to 17:00", link)
                << usb << midnight << 1 << QTime(8, 1) << QTime(23, 59) << QTime(17, 0);
            QTest::addRow("%s 08:00 23:59 23:00, slot 3 to 22:00", link)
                << usb << late << 2 << QTime(0, 0) << QTime(23, 59) << QTime(22, 0);
        }
    }
    void dayHeldOutOfOrderCanBeEdited()
    {
        QFETCH(bool, usb);
        QFETCH(QString, unitDay);
        QFETCH(int, slot);
        QFETCH(QTime, minimum);
        QFETCH(QTime, maximum);
        QFETCH(QTime, typed);
        connectUnit(usb, 150);
        if (QTest::currentTestFailed())
            return;
        QByteArray p = unit()->parameters();
        const QStringList starts = unitDay.split(QLatin1Char(' '));
        for (int k = 0; k < 3; ++k) {
            const QTime t = QTime::fromString(starts.at(k), QStringLiteral("HH:mm"));
            p.replace(MondaySlot1 + 4 * k, 4, u32(emu::UnitEmulator::bcdTime(t.hour(), t.minute(), 0)));
        }
        unit()->setParameters(p);
        unit()->sendUnsolicited(emu::code::GetParameters, unit()->parameters());
        auto *selector = w<QComboBox>("comboBoxSelectTimeSlot");
        auto *monday = w<TimeSlotTimeEdit>("timeEditor_1");
        QTRY_COMPARE_WITH_TIMEOUT(RecordToByteArray(m_window->records().param.working), unit()->parameters(), LongWait);
        showPageOf(m_window.get(), monday);
        selector->setCurrentIndex(slot);
        QCOMPARE(monday->minimumTime(), minimum);
        QCOMPARE(monday->maximumTime().toString(QStringLiteral("HH:mm")), maximum.toString(QStringLiteral("HH:mm")));
        logLines().clear();

        // Typed as a user does: the hour, Tab, the minutes, Tab.
        focusSelected(m_window.get(), monday);
        QTest::keyClicks(monday, typed.toString(QStringLiteral("HH")));
        QTest::keyClick(monday, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), typed.toString(QStringLiteral("mm")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(!monday->hasFocus());

        const QByteArray held = u32(emu::UnitEmulator::bcdTime(typed.hour(), typed.minute(), 0));
        QTRY_COMPARE_WITH_TIMEOUT(unit()->parameters().mid(MondaySlot1 + 4 * slot, 4), held, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        QCOMPARE(unit()->parameters().mid(MondaySlot1 + 4 * slot, 4), held);
        QCOMPARE(selector->currentIndex(), slot);
        QCOMPARE(monday->time(), typed);
        QVERIFY2(logLines().filter(QStringLiteral("gave way")).isEmpty(), qPrintable(logLines().join('\n')));
    }

    // The unit refuses a set that moved the upper field of a pair up; the
    // lower one is then moved above the unit's upper value (allowed by the
    // refused value) while the read-back is awaited. The read-back merged
    // with that edit would cross the pair: the edit gives way to the unit's
    // value, the log says so, the controls show the record, and no set
    // leaving the window crosses the pair.
    void mergedEditNeverCrossesAPair_data() { addDelayRows("timeSlots", "thresholds", "time slots"); }
    void mergedEditNeverCrossesAPair()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        QFETCH(bool, timeSlots);
        connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        const QByteArray before = unit()->parameters();
        auto *grYe = w<ThresholdSlider>("horizontalSliderGrYe_1");
        auto *yeRd = w<ThresholdSlider>("horizontalSliderYeRd_1");
        auto *slot = w<QComboBox>("comboBoxSelectTimeSlot");
        auto *monday = w<TimeSlotTimeEdit>("timeEditor_1");
        QCOMPARE(grYe->value(), 85);
        QCOMPARE(yeRd->value(), 95);

        unit()->setStatusReply(emu::code::SetParameters, emu::status::ChecksumFault);
        if (timeSlots) {
            // Monday: time slot 2 from 18:00 to 20:00 (refused), then slot 1
            // from 08:00 to 19:00 (its limit 19:59 from the refused 20:00).
            showPageOf(m_window.get(), monday);
            slot->setCurrentIndex(1);
            monday->setTime(QTime(20, 0));
            QTest::mouseRelease(monday, Qt::LeftButton);
        } else {
            showPageOf(m_window.get(), yeRd);
            yeRd->setValue(110);
            QTest::mouseRelease(yeRd, Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 1, LongWait);
        unit()->setStatusReply(emu::code::SetParameters, emu::status::Ok);
        QVERIFY(!m_window->records().param.received()); // the read-back on its way
        if (timeSlots) {
            slot->setCurrentIndex(0);
            monday->setTime(QTime(19, 0));
            QCOMPARE(monday->time(), QTime(19, 0));
            QTest::mouseRelease(monday, Qt::LeftButton);
        } else {
            QCOMPARE(int(grYe->Limit()), 109);
            grYe->setValue(100);
            QTest::mouseRelease(grYe, Qt::LeftButton);
            QCOMPARE(m_window->records().param.working.displays[0].thresholdGrYe, 100);
        }
        QVERIFY(!m_window->records().param.received());

        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait + 4 * replyDelay);
        // The result line tells the user.
        const QString told = timeSlots ? QStringLiteral("Monday time slot 1 start 19:00 not taken: it would cross "
                                                        "Monday time slot 2 start 18:00. The unit keeps 08:00.")
                                       : QStringLiteral("display 1 green/yellow threshold 100 not taken: it would "
                                                        "cross display 1 yellow/red threshold 95. The unit keeps 85.");
        QTRY_COMPARE(w<QLabel>("labelResultText")->text(), told);
        QVERIFY(w<QLabel>("labelResultText")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(idle(), LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        noSetBreaksARule();
        QVERIFY(RecordRuleBreaks(m_window->records().param.working).isEmpty());
        const QString gaveWay = timeSlots ? QStringLiteral("edit of Monday time slot 1 start (19:00:00) gave way")
                                      : QStringLiteral("edit of display 1 green/yellow threshold (100) gave way");
        QVERIFY2(!logLines().filter(gaveWay).isEmpty(), qPrintable(logLines().join(QLatin1Char('\n'))));
        // The unit kept what it held; the window shows it.
        QCOMPARE(unit()->parameters(), before);
        if (timeSlots) {
            QCOMPARE(unit()->parameters().mid(MondaySlot1, 4), u32(emu::UnitEmulator::bcdTime(8, 0, 0)));
            QCOMPARE(unit()->parameters().mid(MondaySlot2, 4), u32(emu::UnitEmulator::bcdTime(18, 0, 0)));
            QCOMPARE(monday->time(), QTime(8, 0));
            QCOMPARE(monday->maximumTime(), QTime(17, 59));
        } else {
            QCOMPARE(int(uint8_t(unit()->parameters().at(GrYe1))), 85);
            QCOMPARE(int(uint8_t(unit()->parameters().at(YeRd1))), 95);
            QCOMPARE(grYe->value(), 85);
            QCOMPARE(w<QSpinBox>("spinBoxGrYe_1")->value(), 85);
            QCOMPARE(yeRd->value(), 95);
            QCOMPARE(w<QSpinBox>("spinBoxYeRd_1")->value(), 95);
            QCOMPARE(int(grYe->Limit()), 94);
            QCOMPARE(int(yeRd->Limit()), 86);
        }
    }
};

WINDOWTEST_MAIN(TestWindowSlowEdits)
#include "tst_window_slowedits.moc"
