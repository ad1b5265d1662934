// Request/reply exchanges per second over loopback between the TCP link and
// the emulated unit. The link's 10 ms service tick bounds this at about 100
// exchanges per second.

#include "bench/benchsupport.h"
#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

using bench::spinUntil;

struct Session
{
    bench::QuietLog quiet; // the link's debug lines would swamp the report

    emu::UnitEmulator unit{emu::UnitKind::MkIIApplication};
    emu::TcpServer server{&unit};
    cTcpClient link;
    int replies = 0;
    int chained = 0; // requests still to be sent from the reply handler

    bool open()
    {
        QObject::connect(&link, &cTcpClient::MsgReceived, &link, [this](uint cmd, uint8_t *, uint) {
            ++replies;
            if (chained > 0) {
                --chained;
                link.TcpStoreMsgInTxBuff(uint8_t(cmd), nullptr, 0, true);
            }
        });
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        link.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        return spinUntil([this] { return link.Connected(); }, 5000);
    }
};

// One request at a time, queued between ticks: it waits for the next tick to
// be written, so an exchange takes two ticks.
void BM_TcpExchangeIdle(benchmark::State &state)
{
    Session s;
    if (!s.open()) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const uint8_t cmd = uint8_t(state.range(0));
    for (auto _ : state) {
        const int target = s.replies + 1;
        s.link.TcpStoreMsgInTxBuff(cmd, nullptr, 0, true);
        if (!spinUntil([&] { return s.replies >= target || !s.link.Connected(); }, 10000) || !s.link.Connected()) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// 0x1E: clock (8-byte reply); 0x14: parameters (360-byte reply).
BENCHMARK(BM_TcpExchangeIdle)->Arg(0x1E)->Arg(0x14)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each next request sent from the reply handler, as the controller does: the
// reply is parsed and the next request written in the same tick.
void BM_TcpExchangeChained(benchmark::State &state)
{
    Session s;
    if (!s.open()) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const int chain = int(state.range(0));
    for (auto _ : state) {
        const int target = s.replies + chain;
        s.chained = chain - 1;
        s.link.TcpStoreMsgInTxBuff(0x1E, nullptr, 0, true);
        if (!spinUntil([&] { return s.replies >= target || !s.link.Connected(); }, 30000) || !s.link.Connected()) {
            state.SkipWithError("replies missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * chain);
}
BENCHMARK(BM_TcpExchangeChained)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// A burst of queued requests, as after a connection: the link still writes
// one frame per reply.
void BM_TcpQueuedExchanges(benchmark::State &state)
{
    Session s;
    if (!s.open()) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const int burst = int(state.range(0));
    for (auto _ : state) {
        const int target = s.replies + burst;
        for (int i = 0; i < burst; ++i)
            s.link.TcpStoreMsgInTxBuff(0x1E, nullptr, 0, true);
        if (!spinUntil([&] { return s.replies >= target || !s.link.Connected(); }, 30000) || !s.link.Connected()) {
            state.SkipWithError("replies missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_TcpQueuedExchanges)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// Through the whole window: an edit (sanction delay stepped up, Enter) made
// on the configuration page right after the live page, until the unit holds
// it, with the unit answering `range(0)` ms late. queue_max: the most frames
// the link held meanwhile. Runs inside tools/netns.sh (the window searches
// the LAN).
void BM_TcpEditToUnit(benchmark::State &state)
{
    QTemporaryDir dir;
    if (!bench::prepareListedUnitWindow(state, dir, "127.0.0.4"))
        return;
    const bench::QuietLog quiet;
    {
        emu::UnitEmulator unit(emu::UnitKind::MkIIApplication);
        emu::TcpServer server(&unit);
        if (!server.listen(QHostAddress(QStringLiteral("127.0.0.4")), cTcpClient::DefaultPort)) {
            state.SkipWithError("cannot listen on 127.0.0.4");
            MainWindow::setIniPathOverride(QString());
            return;
        }
        auto window = std::make_unique<MainWindow>();
        window->show();
        emit window->findChild<QComboBox *>(QStringLiteral("comboBoxIpList"))->activated(0);
        if (!spinUntil([&] { return window->records().param.received() && window->records().net.received(); },
                       20000)) {
            state.SkipWithError("the unit's records did not arrive");
            MainWindow::setIniPathOverride(QString());
            return;
        }
        server.setReplyDelay(int(state.range(0)));
        auto *delay = window->findChild<QSpinBox *>(QStringLiteral("spinBoxSanctionDelay"));
        auto *pages = window->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetControls"));
        int editPage = 0;
        while (editPage < pages->count() && !pages->widget(editPage)->isAncestorOf(delay))
            ++editPage;
        int queueMax = 0;
        for (auto _ : state) {
            state.PauseTiming();
            window->ShowPageMenuControl(0);
            spinUntil([&] {
                queueMax = qMax(queueMax, window->linkQueueLength());
                return false;
            }, 2000);
            window->ShowPageMenuControl(editPage);
            const int target = delay->value() >= delay->maximum() ? delay->minimum() : delay->value() + 1;
            state.ResumeTiming();
            QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(delay, &up);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(delay, &enter);
            const uint16_t held = uint16_t(target << 4);
            const bool taken = spinUntil([&] {
                queueMax = qMax(queueMax, window->linkQueueLength());
                uint16_t v = 0;
                std::memcpy(&v, unit.parameters().constData() + emu::param::SanctionDelay, 2);
                return v == held;
            }, 60000);
            if (!taken) {
                state.SkipWithError("the unit did not get the edit");
                break;
            }
        }
        state.counters["queue_max"] = double(queueMax);
        window.reset();
    }
    MainWindow::setIniPathOverride(QString());
}
BENCHMARK(BM_TcpEditToUnit)->Arg(0)->Arg(150)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
