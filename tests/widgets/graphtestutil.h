#pragma once

// Hour blocks with a distinct value for every field, hour and minute.

#include "widgets/sampledata.h"

#include <cstring>

namespace graphtest {

// Expected value of a curve at minute i of hour h for the blocks below.
inline double expected(int series, int h, int i)
{
    switch (series) {
    case LimitDisplay1:
    case LimitDisplay2:
    case LimitDisplay3:
        return uint8_t(200 + series + 2 * h);
    default:
        return uint8_t(series * 31 + i + h);
    }
}

inline SampleHourBlock block(int hour)
{
    SampleHourBlock b;
    std::memset(&b, 0xEE, sizeof b);   // bytes the graph must not read
    b.hour = uint8_t(hour);
    const int h = hour;
    for (int i = 0; i < MinutesPerHour; ++i) {
        b.display1Levels[i] = uint8_t(expected(Display1, h, i));
        b.display2Levels[i] = uint8_t(expected(Display2, h, i));
        b.display3Levels[i] = uint8_t(expected(Display3, h, i));
        b.averageALevels[i] = uint8_t(expected(AverageA, h, i));
        b.averageCLevels[i] = uint8_t(expected(AverageC, h, i));
    }
    b.display1Limit = uint8_t(expected(LimitDisplay1, h, 0));
    b.display2Limit = uint8_t(expected(LimitDisplay2, h, 0));
    b.display3Limit = uint8_t(expected(LimitDisplay3, h, 0));
    return b;
}

inline SampleDayHeader header(int year, int month, int day)
{
    SampleDayHeader hd;
    std::memset(&hd, 0, sizeof hd);
    hd.day = uint8_t(day);
    hd.month = uint8_t(month);
    hd.year = uint16_t(year);
    hd.dataMarker = 0x55;
    for (auto &d : hd.displays) {
        d.weighting = 0;
        d.leqTime = 5;
        d.response = 255;
    }
    return hd;
}

} // namespace graphtest
