#pragma once

#include "controller/unitrecords.h"

#include <QString>

#include <cstdint>

// Earliest start of time slot 1 and latest start of time slot 3.
constexpr uint32_t SlotEarliestStart = 0x00000100u; // 00:01:00
constexpr uint32_t SlotLatestStart = 0x00235900u;   // 23:59:00

// The BcdTime aTime moved by `correction` minutes, wrapping around midnight;
// every bit outside the digit fields is returned unchanged.
uint32_t CorrectTimeStamp(uint32_t aTime, int32_t correction);

// Limits of a weekday's start-time editor for time slot `slot` (0..2).
struct SlotTimeLimits
{
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    bool maximumFirst = false; // set the maximum before the minimum
};

// False for a slot other than 0..2 (the limits are left as they are).
bool slotTimeLimits(const typeParamData &p, int day, int slot, SlotTimeLimits *limits);

// Text of the circuit-breaker level for sanction source 0..2.
QString sanctionLevelText(const typeDisplaySettings &display);
