// First-generation bootloader: reading and preparing a whole application
// image (0xE0000 bytes) from Intel HEX, and the CPU cost of programming it
// against the emulated bootloader behind the hidapi stand-in. A page (one
// command and 256 data reports) is written inside one service tick of
// 100 ms, so its cost must stay far below that.

#include "bench/benchsupport.h"
#include "firmware/cbootloader.h"
#include "tools/emulator/firstgenbootloader.h"
#include "tools/hidstub/hidstub.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int AppSize = 0xE0000;

bench::HexImageFile &ImageFile()
{
    static bench::HexImageFile file(AppSize, 3);
    return file;
}

void BM_FirstGenOpenFile(benchmark::State &state)
{
    const bench::HexImageFile &file = ImageFile();
    if (!file.ready(state))
        return;
    const bench::QuietLog quiet;
    cBootloader boot;
    for (auto _ : state) {
        const bool ok = boot.OpenFile(file.hexPath);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("OpenFile refused the image");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * AppSize);
}
BENCHMARK(BM_FirstGenOpenFile)->Unit(benchmark::kMillisecond);

// From the start of the exchange to the checksum request: 56 pages erased
// and written, one reply per tick. Items are pages.
void BM_FirstGenProgramming(benchmark::State &state)
{
    const bench::HexImageFile &file = ImageFile();
    if (!file.ready(state))
        return;
    const bench::QuietLog quiet;
    for (auto _ : state) {
        state.PauseTiming();
        hidstub::reset();
        hidstub::DeviceInfo info;
        info.vendorId = cBootloader::VendorId;
        info.productId = cBootloader::ProductId;
        info.serial = QStringLiteral("BL000001");
        const int id = hidstub::addDevice(info, emu::UnitKind::FirstGenApplication);
        emu::FirstGenBootloader model;
        model.withholdReplies(emu::FirstGenBootloader::Checksum);
        hidstub::setRawHandler(id, [&model](const QByteArray &w) { return model.handleReport(w); });
        auto boot = std::make_unique<cBootloader>();
        if (!boot->OpenFile(file.hexPath)) {
            state.SkipWithError("OpenFile refused the image");
            break;
        }
        boot->StartUpdate();
        boot->TimeOut(); // opens the device
        state.ResumeTiming();

        int ticks = 0;
        while (model.writtenPages().size() < AppSize / 0x4000 && ticks < 1000) {
            boot->TimeOut();
            ++ticks;
        }

        state.PauseTiming();
        if (model.writtenPages().size() != AppSize / 0x4000)
            state.SkipWithError("programming did not finish");
        hidstub::setRawHandler(id, nullptr);
        boot.reset();
        hidstub::reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (AppSize / 0x4000));
}
BENCHMARK(BM_FirstGenProgramming)->Unit(benchmark::kMillisecond);

} // namespace
