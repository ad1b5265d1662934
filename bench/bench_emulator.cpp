// Cost of the unit emulator's message handling, which every link test and
// benchmark pays on each exchange.

#include "tools/emulator/unitemulator.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

namespace {

// Times a parameter read alone, with the emulator's record-received flag cleared as in every
// benchmark here.
void BM_EmulatorGetParameters(benchmark::State &state)
{
    emu::UnitEmulator unit;
    unit.setRecordReceived(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(unit.handleMessage(emu::code::GetParameters, {}));
}
BENCHMARK(BM_EmulatorGetParameters);

void BM_EmulatorSetThenGetParameters(benchmark::State &state)
{
    emu::UnitEmulator unit;
    unit.setRecordReceived(false);
    // The emulator's own parameter record is sent back in each set, so every set carries a record
    // of the emulator's own making.
    const QByteArray record = unit.parameters();
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit.handleMessage(emu::code::SetParameters, record));
        benchmark::DoNotOptimize(unit.handleMessage(emu::code::GetParameters, {}));
    }
}
BENCHMARK(BM_EmulatorSetThenGetParameters);

// One whole day: header and 24 hour blocks, one request each.
void BM_EmulatorHistoryDay(benchmark::State &state)
{
    emu::UnitEmulator unit;
    unit.setRecordReceived(false);
    QByteArray key(4, '\0');
    // The day key is written in little-endian byte order into a four-byte buffer.
    qToLittleEndian<quint32>(0x00260407, key.data());
    for (auto _ : state) {
        unit.handleMessage(emu::code::GetSampleDay, key);
        unit.handleMessage(emu::code::GraphLegend, {});
        for (int h = 0; h < 25; ++h)
            benchmark::DoNotOptimize(unit.handleMessage(emu::code::GraphSamples, {}));
    }
}
BENCHMARK(BM_EmulatorHistoryDay);

// One 4 KB SPI page staged in nine packets.
void BM_EmulatorStageSpiPage(benchmark::State &state)
{
    emu::UnitEmulator unit(emu::UnitKind::MkIIBootloader);
    unit.setRecordReceived(false);
    // The first packet is 512 bytes: four little-endian 32-bit words at offsets 0, 4, 8 and 12,
    // then filler.
    QByteArray first(512, '\x11');
    qToLittleEndian<quint32>(0x190000, first.data());
    qToLittleEndian<quint32>(1, first.data() + 4);
    qToLittleEndian<quint32>(0, first.data() + 8);
    qToLittleEndian<quint32>(1, first.data() + 12);
    const QByteArray part(450, '\x22');
    for (auto _ : state) {
        unit.handleMessage(emu::code::FwDataPacket0, first);
        // Packets 1 to 8 use the eight command codes that follow FwDataPacket0, 450 bytes each.
        // The 496 bytes after the 16-byte header plus 8 × 450 give the 4096 counted below.
        for (int n = 1; n <= 8; ++n)
            benchmark::DoNotOptimize(unit.handleMessage(uint8_t(emu::code::FwDataPacket0 + n), part));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
}
BENCHMARK(BM_EmulatorStageSpiPage);

} // namespace
