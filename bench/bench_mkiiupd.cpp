// mkII firmware updater: preparing a 256 KiB image from Intel HEX (read,
// block moved, patched, prepared-image file written), the CPU cost of
// staging it (64 pages of nine packets answered at once), and the time an
// installer waits for the whole staging through the real links against the
// emulated bootloader: over USB (73 reports a page at the 1 ms tick) and
// over TCP (nine frames a page at the 10 ms tick).

#include "bench/benchsupport.h"
#include "firmware/cfwupdater.h"
#include "links/cbootloadermkii.h"
#include "links/ctcpclient.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QVector>

namespace {

using bench::spinUntil;

constexpr uint32_t Bootloader = 0x08040000;
constexpr int ImagePages = int((Bootloader - 0x08000000) / cFwUpdater::PageSize);

constexpr int Reports(uint32_t bytes)
{
    return int((bytes + UsbTransport::ChunkSize - 1) / UsbTransport::ChunkSize);
}
// 73: the 512-byte first packet in 9 reports, eight 450-byte packets in 8 each.
constexpr int ReportsPerPage = Reports(cFwUpdater::Packet0Size)
                               + (cFwUpdater::PacketsPerPage - 1) * Reports(cFwUpdater::PacketNSize);

const bench::HexImageFile &ImageFile()
{
    // Smaller than the space below the bootloader, so OpenFile also moves
    // the information block up to it.
    static bench::HexImageFile file(0x21000, 2);
    return file;
}

// An updater for the unit's bootloader address, with the log silenced and
// the prepared-image file written beside the HEX file.
struct UpdaterScope
{
    bench::QuietLog quiet;
    bench::WorkingDirectory cwd{ImageFile().dir.path()};
    cFwUpdater updater;

    UpdaterScope() { updater.setBootloaderAddress(Bootloader); }
};

void BM_MkIIOpenFile(benchmark::State &state)
{
    if (!ImageFile().ready(state))
        return;
    UpdaterScope scope;
    for (auto _ : state) {
        if (!scope.updater.OpenFile(ImageFile().hexPath)) {
            state.SkipWithError("OpenFile failed");
            return;
        }
    }
}
BENCHMARK(BM_MkIIOpenFile)->Unit(benchmark::kMillisecond);

// Open, then stage every page; each packet is answered with status 0 as
// soon as the previous one is done, as a link would deliver the replies.
void BM_MkIIOpenAndStage(benchmark::State &state)
{
    if (!ImageFile().ready(state))
        return;
    UpdaterScope scope;
    cFwUpdater &updater = scope.updater;
    QVector<uint8_t> queue;
    queue.reserve(16);
    int64_t bytes = 0;
    QObject::connect(&updater, &cFwUpdater::SendFwPacket, [&](uint8_t cmd, uint8_t *, int size, bool) {
        queue.append(cmd);
        bytes += size;
    });
    const uint8_t ok = 0;
    for (auto _ : state) {
        if (!updater.OpenFile(ImageFile().hexPath)) {
            state.SkipWithError("OpenFile failed");
            return;
        }
        updater.StartSpiUpdate();
        while (!queue.isEmpty()) {
            const uint8_t cmd = queue.takeFirst();
            if (cmd >= 0xBE && cmd <= 0xC6)
                updater.SpiPacketReply(cmd, &ok, 1);
        }
        updater.StopUpdate();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MkIIOpenAndStage)->Unit(benchmark::kMillisecond);

// The updater wired to a link as the controller wires them: every packet
// into the link's queue, every packet reply back to the updater. One
// iteration is one whole staging, from StartSpiUpdate until the last page
// is acknowledged and the checksum is asked for.
template <typename Link, typename Store>
void StageThroughLink(benchmark::State &state, Link &link, Store store, const emu::UnitEmulator &unit)
{
    if (!ImageFile().ready(state))
        return;
    UpdaterScope scope;
    cFwUpdater &updater = scope.updater;
    bool staged = false;
    bool checksumAnswered = false;
    bool failed = false;
    QObject::connect(&updater, &cFwUpdater::SendFwPacket, [&](uint8_t cmd, uint8_t *data, int size, bool wait) {
        store(cmd, data, size, wait);
        staged = staged || cmd == 0xBC;
    });
    QObject::connect(&updater, &cFwUpdater::UpdateFinished, [&](quint32 errors) { failed = failed || errors != 0; });
    QObject::connect(&link, &Link::MsgReceived, &updater, [&](uint cmd, uint8_t *data, uint size) {
        if (cmd >= 0xBE && cmd <= 0xC6)
            updater.SpiPacketReply(uint8_t(cmd), data, size);
        checksumAnswered = checksumAnswered || cmd == 0xBC;
    });

    for (auto _ : state) {
        if (!updater.OpenFile(ImageFile().hexPath)) {
            state.SkipWithError("OpenFile failed");
            return;
        }
        staged = checksumAnswered = failed = false;
        QElapsedTimer clock;
        clock.start();
        updater.StartSpiUpdate();
        if (!spinUntil([&] { return staged || failed || !link.Connected(); }, 120000) || failed || !staged) {
            state.SkipWithError("the staging did not finish");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The link's queue drains before the next staging starts.
        spinUntil([&] { return checksumAnswered; }, 10000);
        updater.StopUpdate();
    }
    if (unit.stagedPageCount(updater.ImageNo()) != ImagePages)
        state.SkipWithError("the unit did not hold every page");
    state.counters["pages"] = ImagePages;
    state.counters["KiB"] = ImagePages * cFwUpdater::PageSize / 1024.0;
}

void BM_MkIIStaging256KiBUsb(benchmark::State &state)
{
    bench::StandInUsbLink<cBootloaderMKII> usb(emu::UnitKind::MkIIBootloader, 0x0E9B);
    if (!usb.opened) {
        state.SkipWithError("no connection");
        return;
    }
    cBootloaderMKII &link = usb.link;
    const auto store = [&link](uint8_t cmd, const uint8_t *data, int size, bool wait) {
        link.UsbStoreMsgInTxBuff(cmd, data, size, wait);
    };
    StageThroughLink(state, link, store, *hidstub::emulator(usb.id));
    state.counters["tick_bound_s"] = ImagePages * ReportsPerPage * UsbTransport::ConnectedInterval / 1000.0;
}
BENCHMARK(BM_MkIIStaging256KiBUsb)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MkIIStaging256KiBTcp(benchmark::State &state)
{
    const bench::QuietLog quiet;
    emu::UnitEmulator unit(emu::UnitKind::MkIIBootloader);
    emu::TcpServer server(&unit);
    cTcpClient link;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    link.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!spinUntil([&] { return link.Connected(); }, 5000)) {
        state.SkipWithError("cannot connect to the emulator");
        return;
    }
    const auto store = [&link](uint8_t cmd, uint8_t *data, int size, bool wait) {
        link.TcpStoreMsgInTxBuff(cmd, data, size, wait);
    };
    StageThroughLink(state, link, store, unit);
    state.counters["tick_bound_s"] = ImagePages * cFwUpdater::PacketsPerPage * cTcpClient::ServiceInterval / 1000.0;
}
BENCHMARK(BM_MkIIStaging256KiBTcp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
