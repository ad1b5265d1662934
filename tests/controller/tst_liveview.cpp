/*
 * Tests LiveView::map, which turns one live-data record into the styles, texts and values of three
 * level displays and the VU bar. Each case starts from a zeroed, in-range sample and changes one
 * field. The second argument gives per-display responses from the working record, which are used
 * for the Leq unit labels. The third argument flags service or calibration mode, which these tests
 * check through the delete-samples control.
 */
#include "controller/liveview.h"

#include <QtTest>

#include <cstring>

namespace {

LiveData sample()
{
    LiveData d;
    // Zeroes the whole record, including error flag and code, so unset fields read as no error.
    std::memset(&d, 0, sizeof d);
    for (int i = 0; i < 3; ++i) {
        d.displays[i].levelColour = 1;
        d.displays[i].weighting = 0;
        d.displays[i].level = uint8_t(80 + i);
        d.displays[i].leqValue = uint8_t(70 + i);
        // Response 10 is neither Leq value, so all displays start outside Leq.
        d.displays[i].response = 10;
    }
    d.vuColour = 1;
    d.vuMinimum = 50;
    d.vuMaximum = 130;
    d.vuValue = 90;
    return d;
}

// Working-record responses: display 0 is Leq in seconds (254), display 1 a plain 16, display 2 Leq
// in minutes (255).
const uint8_t SecondsResponses[3] = {254, 16, 255};

} // namespace

class TestLiveView : public QObject
{
    Q_OBJECT

private slots:
    void levelColour_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("vu");
        // Only 0 and 2 have their own colours; 1 and every other value tested here map to lime and
        // VU green.
        QTest::newRow("0 red") << 0 << LiveView::StyleRed << LiveView::VuRed;
        QTest::newRow("1 green") << 1 << LiveView::StyleLime << LiveView::VuGreen;
        QTest::newRow("2 dark orange") << 2 << LiveView::StyleDarkOrange << LiveView::VuDarkOrange;
        QTest::newRow("3 green") << 3 << LiveView::StyleLime << LiveView::VuGreen;
        QTest::newRow("255 green") << 255 << LiveView::StyleLime << LiveView::VuGreen;
    }
    void levelColour()
    {
        QFETCH(int, colour);
        QFETCH(QString, level);
        QFETCH(QString, vu);
        LiveData d = sample();
        d.displays[1].levelColour = uint8_t(colour);
        d.vuColour = uint8_t(colour);
        const LiveView v = LiveView::map(d, SecondsResponses, false);
        QCOMPARE(v.displays[1].levelStyle, level);
        QCOMPARE(v.displays[0].levelStyle, QString::fromLatin1(LiveView::StyleLime));
        QCOMPARE(v.vuStyle, vu);
        // A colour change leaves the level as given, 80 + 1.
        QCOMPARE(v.displays[1].level, 81);
    }

    void weighting_data()
    {
        QTest::addColumn<int>("weighting");
        QTest::addColumn<QString>("text");
        QTest::newRow("A") << 0 << "dBA";
        QTest::newRow("C") << 1 << "dBC";
        // Any weighting other than 0 and 1 is labelled plain dB, and the label is gold in every
        // case.
        QTest::newRow("unweighted") << 2 << "dB";
        QTest::newRow("unknown") << 9 << "dB";
    }
    void weighting()
    {
        QFETCH(int, weighting);
        QFETCH(QString, text);
        LiveData d = sample();
        d.displays[2].weighting = uint8_t(weighting);
        const LiveView v = LiveView::map(d, SecondsResponses, false);
        QCOMPARE(v.displays[2].weightingText, text);
        QCOMPARE(v.displays[2].weightingStyle, QString::fromLatin1(LiveView::StyleGold));
    }

    void response_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("leq");
        QTest::addColumn<bool>("secLit");
        QTest::addColumn<bool>("minLit");
        QTest::newRow("fast") << 10 << false << false << false;
        QTest::newRow("slow") << 16 << false << false << false;
        // Only 254 and 255 select Leq: 254 lights sec, 255 lights min, and any other value, 253
        // included, keeps all three labels dark.
        QTest::newRow("253") << 253 << false << false << false;
        QTest::newRow("Leq sec") << 254 << true << true << false;
        QTest::newRow("Leq min") << 255 << true << false << true;
    }
    void response()
    {
        QFETCH(int, response);
        QFETCH(bool, leq);
        QFETCH(bool, secLit);
        QFETCH(bool, minLit);
        LiveData d = sample();
        d.displays[1].response = uint8_t(response);
        const LiveView v = LiveView::map(d, SecondsResponses, false);
        const LiveDisplayView &x = v.displays[1];
        const QString gold = QLatin1String(LiveView::StyleGold), dark = QLatin1String(LiveView::StyleDark);
        QCOMPARE(x.leqLabelStyle, leq ? gold : dark);
        QCOMPARE(x.secLabelStyle, secLit ? gold : dark);
        QCOMPARE(x.minLabelStyle, minLit ? gold : dark);
        QCOMPARE(x.leqLcdStyle, QString::fromLatin1(leq ? LiveView::LeqLcdOn : LiveView::LeqLcdOff));
        // Outside Leq the shown Leq value is 0 instead of the record's 71.
        QCOMPARE(x.leqValue, leq ? 71 : 0);
        // Without an error the Leq controls are updated in every case but enabled only in Leq.
        QVERIFY(x.leqControlsTouched);
        QCOMPARE(x.leqControlsEnabled, leq);
    }

    void vuBar()
    {
        LiveData d = sample();
        d.vuMinimum = 40;
        d.vuMaximum = 120;
        d.vuValue = 40;
        const LiveView v = LiveView::map(d, SecondsResponses, false);
        QVERIFY(v.vuRangeSet);
        QCOMPARE(v.vuMinimum, 40);
        QCOMPARE(v.vuMaximum, 120);
        QCOMPARE(v.vuValue, 40); // the window raises it to minimum + 1
    }

    // The Leq unit comes from the working record: "sec" for 254, "min" otherwise.
    void leqUnitsFromWorkingRecord()
    {
        const LiveView v = LiveView::map(sample(), SecondsResponses, false);
        QVERIFY(v.leqUnitsSet);
        // The units follow SecondsResponses, not the record's own responses, which are all 10
        // here.
        QCOMPARE(v.leqUnit[0], QStringLiteral("sec"));
        QCOMPARE(v.leqUnit[1], QStringLiteral("min"));
        QCOMPARE(v.leqUnit[2], QStringLiteral("min"));
    }

    void error_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("serviceOrCal");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("deleteVisible");
        QTest::newRow("no error") << 0 << 12 << false << false << false;
        QTest::newRow("no error, service") << 0 << 12 << true << false << true;
        // Only flag 1 means an error; delete samples show in service or calibration mode, or for
        // error code 2.
        QTest::newRow("flag 2 is no error") << 2 << 12 << false << false << false;
        QTest::newRow("E12") << 1 << 12 << false << true << false;
        QTest::newRow("E2 shows deletion") << 1 << 2 << false << true << true;
        QTest::newRow("E12 service") << 1 << 12 << true << true << true;
        QTest::newRow("E0") << 1 << 0 << false << true << false;
    }
    void error()
    {
        QFETCH(int, flag);
        QFETCH(int, code);
        QFETCH(bool, serviceOrCal);
        QFETCH(bool, error);
        QFETCH(bool, deleteVisible);
        LiveData d = sample();
        d.errorFlag = uint8_t(flag);
        d.errorCode = uint8_t(code);
        const LiveView v = LiveView::map(d, SecondsResponses, serviceOrCal);
        QCOMPARE(v.error, error);
        QCOMPARE(v.deleteSamplesVisible, deleteVisible);
        if (!error) {
            QVERIFY(!v.displays[0].levelIsText);
            return;
        }
        const QString black = QLatin1String(LiveView::StyleBlack);
        QVERIFY(v.displays[0].levelIsText);
        // Display 0 shows E plus the code in red text, e.g. E12.
        QCOMPARE(v.displays[0].levelText, QStringLiteral("E%1").arg(code));
        QCOMPARE(v.displays[0].levelStyle, QString::fromLatin1(LiveView::StyleRedText));
        for (int i = 0; i < 3; ++i) {
            const LiveDisplayView &x = v.displays[i];
            // The other two displays fall back to level 0 in black.
            if (i > 0) {
                QVERIFY(!x.levelIsText);
                QCOMPARE(x.level, 0);
                QCOMPARE(x.levelStyle, black);
            }
            QCOMPARE(x.weightingText, QStringLiteral("dB"));
            QCOMPARE(x.weightingStyle, black);
            QCOMPARE(x.leqLcdStyle, black);
            QCOMPARE(x.leqValue, 0);
            QCOMPARE(x.leqLabelStyle, black);
            QCOMPARE(x.secLabelStyle, black);
            QCOMPARE(x.minLabelStyle, black);
            QVERIFY(!x.leqControlsTouched);
        }
        // With an error, the VU range and Leq units are left unset and the bar turns black.
        QVERIFY(!v.vuRangeSet);
        QCOMPARE(v.vuStyle, QString::fromLatin1(LiveView::VuBlack));
        QVERIFY(!v.leqUnitsSet);
    }
};

QTEST_GUILESS_MAIN(TestLiveView)
#include "tst_liveview.moc"
