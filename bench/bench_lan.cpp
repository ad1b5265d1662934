// Request/reply exchanges per second over loopback between the TCP link and
// the emulated unit. The link's 10 ms service tick bounds this at about 100
// exchanges per second.

#include "bench/benchsupport.h"
#include "links/ctcpclient.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <benchmark/benchmark.h>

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

} // namespace
