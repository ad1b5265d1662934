// History graph: loading one full day and redrawing it.

#include "widgets/qsoundpressuregraph.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Every field not set here stays zero; all displays get the same values.
SampleDayHeader dayHeader()
{
    SampleDayHeader h;
    std::memset(&h, 0, sizeof h);
    h.day = 5;
    h.month = 3;
    h.year = 2024;
    for (auto &d : h.displays) {
        d.leqTime = 5;
        d.response = 255;
    }
    return h;
}

std::vector<SampleHourBlock> dayBlocks()
{
    // One block per hour of the day, with levels that vary by minute and hour so the curves are
    // not flat. For example, display 1 at hour 0, minute 6 gives 60 + 42 % 40 = 62; display 1
    // stays in 60..99, display 2 in 55..94, display 3 in 50..89, average A in 65..84 and average C
    // in 70..89.
    std::vector<SampleHourBlock> blocks(HoursPerDay);
    for (int hour = 0; hour < HoursPerDay; ++hour) {
        SampleHourBlock &b = blocks[size_t(hour)];
        std::memset(&b, 0, sizeof b);
        b.hour = uint8_t(hour);
        for (int i = 0; i < MinutesPerHour; ++i) {
            b.display1Levels[i] = uint8_t(60 + (i * 7 + hour) % 40);
            b.display2Levels[i] = uint8_t(55 + (i * 5 + hour) % 40);
            b.display3Levels[i] = uint8_t(50 + (i * 3 + hour) % 40);
            b.averageALevels[i] = uint8_t(65 + (i + hour) % 20);
            b.averageCLevels[i] = uint8_t(70 + (i + hour) % 20);
        }
        b.display1Limit = 95;
        b.display2Limit = 90;
        b.display3Limit = 85;
    }
    return blocks;
}

// The controller's sequence: clear, header, then each hour block with a redraw.
void BM_GraphLoadFullDay(benchmark::State &state)
{
    QSoundPressureGraph graph;
    // A fixed size gives every replot the same area to draw.
    graph.resize(1000, 600);
    const SampleDayHeader header = dayHeader();
    const std::vector<SampleHourBlock> blocks = dayBlocks();
    for (auto _ : state) {
        // Each iteration restarts from clearGraph, so every iteration runs the same sequence of
        // calls.
        graph.clearGraph();
        graph.setSampleDayHeader(&header);
        for (const SampleHourBlock &b : blocks) {
            graph.addSampleHour(&b);
            graph.replot();
        }
    }
    // Items are hour blocks, HoursPerDay per iteration, so the reported rate is hour blocks per
    // second.
    state.SetItemsProcessed(state.iterations() * HoursPerDay);
}
BENCHMARK(BM_GraphLoadFullDay)->Unit(benchmark::kMillisecond);

// Copying the 24 blocks into the eight curves alone, without drawing.
void BM_GraphAddHoursNoReplot(benchmark::State &state)
{
    QSoundPressureGraph graph;
    const std::vector<SampleHourBlock> blocks = dayBlocks();
    // The graph is never cleared here, so later iterations add blocks to a graph that already
    // holds earlier ones.
    for (auto _ : state) {
        for (const SampleHourBlock &b : blocks)
            graph.addSampleHour(&b);
    }
    state.SetItemsProcessed(state.iterations() * HoursPerDay);
}
BENCHMARK(BM_GraphAddHoursNoReplot)->Unit(benchmark::kMillisecond);

// One redraw of a full day: eight curves of 1440 points.
void BM_GraphReplotFullDay(benchmark::State &state)
{
    QSoundPressureGraph graph;
    graph.resize(1000, 600);
    const SampleDayHeader header = dayHeader();
    // The graph is filled once before the timed loop, so only replot is measured.
    graph.setSampleDayHeader(&header);
    for (const SampleHourBlock &b : dayBlocks())
        graph.addSampleHour(&b);
    for (auto _ : state)
        graph.replot();
}
BENCHMARK(BM_GraphReplotFullDay)->Unit(benchmark::kMillisecond);

} // namespace
