// A unit that answers slowly (emulated, over TCP or the USB stand-in, with
// its replies delayed): the requests the window repeats on its timers never
// pile up in the link, so live values and edits follow the unit's reply
// time.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "tests/controller/unitonlink.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";

// Polls `done` every millisecond (the window runs meanwhile) until it holds
// or `timeoutMs` have passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(1);
    }
    return true;
}

// ORVIK_LIVE_SPAN_S=N stays N s on the live page in every row.
int liveSpanMs(int rowMs)
{
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("ORVIK_LIVE_SPAN_S", &ok);
    return ok && s > 0 ? s * 1000 : rowMs;
}

QByteArray u16(int v)
{
    const uint16_t x = uint16_t(v);
    return QByteArray(reinterpret_cast<const char *>(&x), 2);
}

} // namespace

class TestWindowSlowUnit : public QObject, protected UnitOnLink
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;
    bool m_usb = false;
    int m_maxQueue = 0; // the most the link held at any polling tick

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(m_window.get(), name);
    }

    void connectUnit(bool usb, int replyDelayMs)
    {
        m_usb = usb;
        connectSlowWindow(m_window, m_dir, usb, UnitAddress, replyDelayMs);
        if (QTest::currentTestFailed())
            return;
        // The queue is looked at on every tick of the window's polling.
        m_maxQueue = 0;
        auto *poll = new QTimer(m_window.get());
        connect(poll, &QTimer::timeout, this,
                [this] { m_maxQueue = qMax(m_maxQueue, m_window->linkQueueLength()); });
        poll->start(100);
    }

    // Exchanges with the unit so far: every frame over TCP (each waits for
    // the next frame back); over USB only the live-value requests wait for
    // their reply, the rest are released by the unit's acknowledgement.
    int received() const
    {
        return m_usb ? countOf(delivered(), emu::code::GetLiveValues) : delivered().size();
    }

    int bufferFullLines() const
    {
        int n = 0;
        for (const QString &line : logLines())
            n += line.contains(QLatin1String("message buffer full"));
        return n;
    }

    // Stays on the live page for `spanMs`; the unit changes its top level
    // meanwhile, and the window shows it.
    void stayOnLivePage(int spanMs, int replyDelayMs)
    {
        m_window->ShowPageMenuControl(0);
        QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetLiveValues) > 0, LongWait);
        auto *top = w<QLCDNumber>("lcdNumberTopDisplay");
        int level = 60;
        QElapsedTimer span;
        span.start();
        int changes = 0;
        while (span.elapsed() < spanMs || changes < 2) {
            ++level;
            QByteArray live = unit()->liveValues();
            live[emu::live::Level] = char(level);
            live[emu::live::ErrorFlag] = 0;
            const int before = received();
            unit()->setLiveValues(live);
            // Shown within two exchanges: the unit has taken at most two
            // more requests when the value appears, and perhaps the one the
            // link writes right after the reply it came with.
            QVERIFY2(waitUntil([&] { return top->intValue() == level; }, 4 * replyDelayMs + LongWait),
                     qPrintable(QStringLiteral("level %1 not shown").arg(level)));
            const int exchanges = received() - before;
            QVERIFY2(exchanges <= 3, qPrintable(QStringLiteral("level shown after %1 exchanges").arg(exchanges)));
            ++changes;
        }
        QCOMPARE(bufferFullLines(), 0);
    }

    // 44 into spinBoxSanctionDelay, Enter: the unit holds it within the
    // saving tick that sends it and three exchanges.
    void editHeldSoon(int replyDelayMs)
    {
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        focusControl(m_window.get(), delay);
        const int target = delay->value() == 44 ? 45 : 44;
        delay->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(delay, QString::number(target));
        const int before = received();
        QTest::keyClick(delay, Qt::Key_Return);
        const QByteArray held = u16(target << 4);
        QVERIFY(waitUntil(
            [&] { return unit()->parameters().mid(emu::param::SanctionDelay, 2) == held; },
            LongWait + 6 * replyDelayMs));
        const int exchanges = received() - before;
        // The saving tick comes within 500 ms; what it sends is ahead of at
        // most three exchanges then.
        const int bound = (500 + replyDelayMs - 1) / replyDelayMs + 3;
        QVERIFY2(exchanges <= bound, qPrintable(QStringLiteral("held after %1 exchanges, bound %2")
                                                    .arg(exchanges)
                                                    .arg(bound)));
        QCOMPARE(delay->value(), target);
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        hidstub::reset();
    }

    void cleanup()
    {
        m_window.reset();
        releaseUnits();
    }

    // On the live page for a while, then an edit on the configuration page.
    // The queue is looked at every 100 ms; the span is long enough for the
    // queue to have grown past any bound on the old code.
    void liveValuesAndEditFollowTheReplyTime_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("replyDelay");
        QTest::addColumn<int>("spanMs");
        QTest::newRow("tcp 150 ms") << false << 150 << 6000;
        QTest::newRow("tcp 400 ms") << false << 400 << 8000;
        QTest::newRow("tcp 1000 ms") << false << 1000 << 12000;
        QTest::newRow("usb 150 ms") << true << 150 << 6000;
        QTest::newRow("usb 400 ms") << true << 400 << 8000;
        QTest::newRow("usb 1000 ms") << true << 1000 << 12000;
    }
    void liveValuesAndEditFollowTheReplyTime()
    {
        QFETCH(bool, usb);
        QFETCH(int, replyDelay);
        QFETCH(int, spanMs);
        connectUnit(usb, replyDelay);
        if (QTest::currentTestFailed())
            return;
        stayOnLivePage(liveSpanMs(spanMs), replyDelay);
        if (QTest::currentTestFailed())
            return;
        editHeldSoon(replyDelay);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(bufferFullLines(), 0);
        // A few frames (or one message's reports) at most, at every tick.
        QVERIFY2(m_maxQueue <= (usb ? 10 : 4), qPrintable(QString::number(m_maxQueue)));
    }

    // Reboot over a link answering 700 ms late, with polled requests on
    // their way: the unit receives the command before the link is closed.
    void rebootReachesASlowUnit()
    {
        connectUnit(false, 700);
        if (QTest::currentTestFailed())
            return;
        m_server->setCloseOnRestart(true);
        m_window->ShowPageMenuControl(0);
        QVERIFY(waitUntil([this] { return countOf(delivered(), emu::code::GetLiveValues) >= 3; }, LongWait));
        QSignalSpy restarted(unit(), &emu::UnitEmulator::restarted);
        w<QPushButton>("pushButtonReboot")->click();
        QVERIFY(restarted.wait(LongWait));
        QCOMPARE(countOf(delivered(), emu::code::Reboot), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->hasClient(), LongWait);
        QCOMPARE(bufferFullLines(), 0);
    }

    // A unit at 3.9 s a reply (just within the link's 5 s heartbeat) gets
    // an edit within a few exchanges too.
    void editReachesAVerySlowUnit()
    {
        connectUnit(false, 3900);
        if (QTest::currentTestFailed())
            return;
        m_window->ShowPageMenuControl(0);
        // Long enough for the old queue to fill: three exchanges.
        QVERIFY(waitUntil([this] { return countOf(delivered(), emu::code::GetLiveValues) >= 2; }, 3 * 3900 + LongWait));
        editHeldSoon(3900);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(bufferFullLines(), 0);
        QVERIFY2(m_maxQueue <= 4, qPrintable(QString::number(m_maxQueue)));
    }
};

WINDOWTEST_MAIN(TestWindowSlowUnit)
#include "tst_window_slowunit.moc"
