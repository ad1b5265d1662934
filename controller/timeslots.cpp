/*
 * Works on slot start times held as BCD-coded time words, and on the text of display settings.
 * CorrectTimeStamp shifts a time by a number of minutes, wrapping across midnight. slotTimeLimits
 * uses it to bound each of a day's three slot starts by its neighbours, one minute apart.
 * sanctionLevelText writes a display's yellow/red threshold with its weighting and Leq unit.
 */
#include "controller/timeslots.h"

uint32_t CorrectTimeStamp(uint32_t aTime, int32_t correction)
{
    const int hour = int((aTime >> 20) & 0x3) * 10 + int((aTime >> 16) & 0xF);
    const int minute = int((aTime >> 12) & 0x7) * 10 + int((aTime >> 8) & 0xF);
    const int second = int((aTime >> 4) & 0x7) * 10 + int(aTime & 0xF);
    constexpr int Day = 24 * 3600;
    // correction is in minutes. 00:00:30 shifted by -1 gives 30 - 60 = -30, which wraps to 86370,
    // that is 23:59:30.
    int total = (hour * 3600 + minute * 60 + second + (correction % (24 * 60)) * 60) % Day;
    if (total < 0)
        total += Day;
    const int h = total / 3600;
    const int m = (total / 60) % 60;
    const int s = total % 60;
    constexpr uint32_t DigitMask = 0x00307F7Fu | 0x000F0000u;
    const uint32_t digits = uint32_t(h / 10) << 20 | uint32_t(h % 10) << 16 | uint32_t(m / 10) << 12
                            | uint32_t(m % 10) << 8 | uint32_t(s / 10) << 4 | uint32_t(s % 10);
    // Bits outside the six digit fields are kept as they were.
    return (aTime & ~DigitMask) | digits;
}

bool slotTimeLimits(const typeParamData &p, int day, int slot, SlotTimeLimits *limits)
{
    if (day < 0 || day > 6 || !limits)
        return false;
    const uint32_t *t = p.slotTime[day];
    // Slot 0 may start from SlotEarliestStart up to one minute before slot 1; slot 2 may start
    // from one minute after slot 1 up to SlotLatestStart.
    switch (slot) {
    case 0:
        *limits = {SlotEarliestStart, CorrectTimeStamp(t[1], -1), false};
        return true;
    case 1:
        *limits = {CorrectTimeStamp(t[0], +1), CorrectTimeStamp(t[2], -1), false};
        return true;
    case 2:
        *limits = {CorrectTimeStamp(t[1], +1), SlotLatestStart, true};
        return true;
    default:
        return false;
    }
}

QString sanctionLevelText(const typeDisplaySettings &display)
{
    QString unit;
    if (display.weighting == WeightingA)
        unit = QStringLiteral("dBA");
    else if (display.weighting == WeightingC)
        unit = QStringLiteral("dBC");
    else
        unit = QStringLiteral("dB");
    if (display.response == ResponseLeqSeconds)
        unit += QStringLiteral("  Leq(%1 sec)").arg(display.leqTime);
    else if (display.response == ResponseLeqMinutes)
        unit += QStringLiteral("  Leq(%1 min)").arg(display.leqTime);
    // Weighting A, a 10-second Leq and a threshold of 95 give "95 dBA  Leq(10 sec)".
    return QStringLiteral("%1 %2").arg(display.thresholdYeRd).arg(unit);
}
