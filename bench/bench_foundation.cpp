#include "controller/crc8.h"
#include "controller/unitrecords.h"

#include <benchmark/benchmark.h>

#include <cstring>

// CRC-8 over a whole parameter record, as a settings file save computes it.
static void BM_Crc8ParamRecord(benchmark::State &state)
{
    typeParamData param;
    uint8_t *bytes = RecordBytes(param);
    for (std::size_t i = 0; i < sizeof param; ++i)
        bytes[i] = static_cast<uint8_t>(i * 151 + 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes);
        uint8_t crc = Crc8(bytes, sizeof param);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sizeof param));
}
BENCHMARK(BM_Crc8ParamRecord);
