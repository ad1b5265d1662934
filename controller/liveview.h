#pragma once

#include "controller/livedata.h"

#include <QString>

// What one live-values reply puts on the live page, worked out without any
// widget. The window applies it.
struct LiveDisplayView
{
    bool levelIsText = false; // level LCD shows `levelText` instead of `level`
    QString levelText;
    int level = 0;
    QString levelStyle;
    bool weightingTextSet = true;
    QString weightingText;
    QString weightingStyle;
    QString leqLabelStyle;
    QString secLabelStyle;
    QString minLabelStyle;
    QString leqLcdStyle;
    int leqValue = 0;
    bool leqControlsTouched = false; // Leq spin box and slider enabled state
    bool leqControlsEnabled = false;
};

struct LiveView
{
    static const char *const StyleRed;
    static const char *const StyleDarkOrange;
    static const char *const StyleLime;
    static const char *const StyleGold;
    static const char *const StyleDark;
    static const char *const StyleBlack;
    static const char *const StyleRedText;
    static const char *const LeqLcdOn;
    static const char *const LeqLcdOff;
    static const char *const VuRed;
    static const char *const VuDarkOrange;
    static const char *const VuGreen;
    static const char *const VuBlack;

    bool error = false;
    LiveDisplayView displays[3];
    bool deleteSamplesVisible = false;

    // VU bar: without an error the range and the value are set (the value is
    // raised to the bar's minimum + 1 when it is not above it); with an error
    // the value goes to the bar's maximum.
    bool vuRangeSet = false;
    int vuMinimum = 0;
    int vuMaximum = 0;
    int vuValue = 0;
    QString vuStyle;

    // Leq units of the three displays from the working parameter record
    // (range labels and spin-box suffix); not touched with an error.
    bool leqUnitsSet = false;
    QString leqUnit[3];

    // serviceOrCal: the service mode or the cal option is set.
    static LiveView map(const LiveData &data, const uint8_t workingResponse[3], bool serviceOrCal);
};
