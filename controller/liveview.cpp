/*
 * Turns one live-values reply into a LiveView of texts, numbers and Qt style sheets without
 * touching a widget; the window applies the result. map first looks at the error flag. With an
 * error every display goes black, the first one shows the error code, and the function returns
 * early. Otherwise each display takes its level, colour and weighting, its Leq part is lit or
 * darkened by its response code, and the VU bar and Leq unit texts are filled.
 */
#include "controller/liveview.h"

#include "controller/unitrecords.h"

#include <QCoreApplication>

const char *const LiveView::StyleRed = "color:red;";
const char *const LiveView::StyleDarkOrange = "color:darkorange;";
const char *const LiveView::StyleLime = "color:lime;";
const char *const LiveView::StyleGold =
    "color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 gold , stop:1 #ffff7f);";
const char *const LiveView::StyleDark =
    "color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgb(72, 72, 72), stop:1 black);";
const char *const LiveView::StyleBlack = "color:black;";
const char *const LiveView::StyleRedText = "color:red;";
const char *const LiveView::LeqLcdOn = "color: orangered";
const char *const LiveView::LeqLcdOff = "color: black";
const char *const LiveView::VuRed =
    "QProgressBar::chunk{background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 red, stop:1 "
    "orangered);}";
const char *const LiveView::VuDarkOrange =
    "QProgressBar::chunk {background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 darkorange , "
    "stop:1 orange);}";
const char *const LiveView::VuGreen =
    "QProgressBar::chunk{background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 limegreen, stop:1 "
    "rgb(150, 255, 144));}";
const char *const LiveView::VuBlack =
    "QProgressBar::chunk{background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 black, stop:1 "
    "rgb(72, 72, 72));}";

namespace {

// Unknown colour codes fall through to lime, so only 0 and 2 give another colour.
QString colourStyle(uint8_t colour)
{
    if (colour == LevelColourRed)
        return QLatin1String(LiveView::StyleRed);
    if (colour == LevelColourDarkOrange)
        return QLatin1String(LiveView::StyleDarkOrange);
    return QLatin1String(LiveView::StyleLime);
}

// Weighting codes other than A and C show plain dB.
QString weightingText(uint8_t weighting)
{
    if (weighting == WeightingA)
        return QStringLiteral("dBA");
    if (weighting == WeightingC)
        return QStringLiteral("dBC");
    return QStringLiteral("dB");
}

} // namespace

LiveView LiveView::map(const LiveData &data, const uint8_t workingResponse[3], bool serviceOrCal)
{
    LiveView v;
    const QString black = QLatin1String(StyleBlack);

    if (data.errorFlag == 1) {
        v.error = true;
        // Error code 2 shows the delete-samples button even outside service or cal mode; e.g.
        // errorCode 2 with serviceOrCal false still gives true.
        v.deleteSamplesVisible = data.errorCode == 2 || serviceOrCal;
        for (int i = 0; i < 3; ++i) {
            LiveDisplayView &d = v.displays[i];
            d.levelIsText = i == 0;
            // Only the first display carries text, e.g. errorCode 5 gives E5; the other two get an
            // empty text with level 0.
            d.levelText = i == 0 ? QStringLiteral("E%1").arg(data.errorCode) : QString();
            d.level = 0;
            d.levelStyle = i == 0 ? QLatin1String(StyleRedText) : black;
            d.weightingText = QStringLiteral("dB");
            d.weightingStyle = black;
            d.leqLabelStyle = d.secLabelStyle = d.minLabelStyle = black;
            d.leqLcdStyle = black;
            d.leqValue = 0;
        }
        v.vuStyle = QLatin1String(VuBlack);
        // Returning here leaves vuRangeSet, leqUnitsSet and leqControlsTouched false, so the
        // window leaves those parts as they were.
        return v;
    }

    v.deleteSamplesVisible = serviceOrCal;
    const QString gold = QLatin1String(StyleGold);
    const QString dark = QLatin1String(StyleDark);
    for (int i = 0; i < 3; ++i) {
        const LiveDisplayData &in = data.displays[i];
        LiveDisplayView &d = v.displays[i];
        d.level = in.level;
        d.levelStyle = colourStyle(in.levelColour);
        d.weightingText = weightingText(in.weighting);
        d.weightingStyle = gold;
        d.leqControlsTouched = true;
        // Codes below ResponseLeqSeconds have no Leq: all three labels darken and the Leq LCD
        // shows 0. ResponseLeqSeconds lights the sec label, and any higher code lights the min
        // label.
        if (in.response < ResponseLeqSeconds) {
            d.leqLabelStyle = d.secLabelStyle = d.minLabelStyle = dark;
            d.leqLcdStyle = QLatin1String(LeqLcdOff);
            d.leqValue = 0;
            d.leqControlsEnabled = false;
        } else {
            d.leqLabelStyle = gold;
            d.secLabelStyle = in.response == ResponseLeqSeconds ? gold : dark;
            d.minLabelStyle = in.response == ResponseLeqSeconds ? dark : gold;
            d.leqLcdStyle = QLatin1String(LeqLcdOn);
            d.leqValue = in.leqValue;
            d.leqControlsEnabled = true;
        }
    }

    v.vuRangeSet = true;
    v.vuMinimum = data.vuMinimum;
    v.vuMaximum = data.vuMaximum;
    v.vuValue = data.vuValue;
    if (data.vuColour == LevelColourRed)
        v.vuStyle = QLatin1String(VuRed);
    else if (data.vuColour == LevelColourDarkOrange)
        v.vuStyle = QLatin1String(VuDarkOrange);
    else
        v.vuStyle = QLatin1String(VuGreen);

    v.leqUnitsSet = true;
    for (int i = 0; i < 3; ++i) {
        // Units follow the working parameter record passed in rather than this reply; any response
        // other than ResponseLeqSeconds reads as min.
        v.leqUnit[i] = workingResponse[i] == ResponseLeqSeconds ? QCoreApplication::translate("MainWindow", "sec")
                                                                 : QCoreApplication::translate("MainWindow", "min");
    }
    return v;
}
