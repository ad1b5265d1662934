// History graph: header, hour blocks, clearing, zoom and drag bounds, read-out
// and visibility.

#include "widgets/checkboxst.h"
#include "widgets/qsoundpressuregraph.h"

#include "graphtestutil.h"
#include "widgettestutil.h"

#include <QtTest>

namespace {

QList<double> curveValues(QSoundPressureGraph &g, int series)
{
    QList<double> values;
    for (auto it = g.graph(series)->data()->constBegin(); it != g.graph(series)->data()->constEnd(); ++it)
        values << it->value;
    return values;
}

QString title(QSoundPressureGraph &g)
{
    auto *t = qobject_cast<QCPTextElement *>(g.plotLayout()->element(0, 0));
    return t ? t->text() : QString();
}

QCPItemText *readout(QSoundPressureGraph &g)
{
    return qobject_cast<QCPItemText *>(g.item(0));
}

// A shown graph, laid out, for mouse and wheel input.
struct ShownGraph {
    QSoundPressureGraph graph;
    ShownGraph()
    {
        graph.resize(800, 600);
        graph.show();
        graph.replot();
    }
    bool ready() { return QTest::qWaitForWindowExposed(&graph); }
    QPoint plotCenter() { return graph.axisRect()->rect().center(); }
};

} // namespace

class TestSoundPressureGraph : public QObject
{
    Q_OBJECT

private slots:
    void construction()
    {
        QSoundPressureGraph g;
        // With no header applied yet, the title is a placeholder, the eight named series are empty
        // and visible, and the date property defaults to today.
        QCOMPARE(title(g), QStringLiteral("No date selected"));
        QCOMPARE(g.graphCount(), GraphSeriesCount);
        const QStringList names{"Display 1", "Limit Display 1", "Display 2", "Limit Display 2",
                                "Display 3", "Limit Display 3", "dB(A)", "dB(C)"};
        for (int i = 0; i < GraphSeriesCount; ++i) {
            QCOMPARE(g.graph(i)->name(), names[i]);
            QCOMPARE(g.graph(i)->dataCount(), 0);
            QVERIFY(g.graph(i)->visible());
            // Only the limit series, the odd indices below 6, are dashed; indices 6 and 7, the two
            // averages, are solid like the display curves.
            QCOMPARE(g.graph(i)->pen().style(), (i < 6 && i % 2) ? Qt::DashLine : Qt::SolidLine);
        }
        // A limit curve is drawn in its display's colour, so only the dash pattern tells them
        // apart.
        QCOMPARE(g.graph(LimitDisplay2)->pen().color(), g.graph(Display2)->pen().color());
        // The x axis spans the 1440 minutes of a day and the y axis 30 to 130.
        QCOMPARE(g.xAxis->range(), QCPRange(0, 1440));
        QCOMPARE(g.yAxis->range(), QCPRange(30, 130));
        QCOMPARE(g.property("Date").toDate(), QDate::currentDate());
        // The read-out exists from construction but stays hidden until a click places it.
        QVERIFY(readout(g) && !readout(g)->visible());
        QVERIFY(!g.legend->visible());
    }

    void headerNamesCurves_data()
    {
        QTest::addColumn<int>("weighting");
        QTest::addColumn<int>("leqTime");
        QTest::addColumn<int>("response");
        QTest::addColumn<QString>("name");
        // In this table only rows with response 255 or 254 expect a Leq suffix built from leqTime;
        // weighting 0 and 1 give A and C, and any other weighting, such as 9, falls back to a bare
        // "dB".
        QTest::newRow("A, Leq 5 min") << 0 << 5 << 255 << "dB(A) - Leq(5min)";
        QTest::newRow("C, Leq 30 sec") << 1 << 30 << 254 << "dB(C) - Leq(30sec)";
        QTest::newRow("unweighted, fast") << 2 << 0 << 10 << "dB";
        QTest::newRow("A, slow") << 0 << 60 << 16 << "dB(A)";
        QTest::newRow("unknown weighting, Leq 120 min") << 9 << 120 << 255 << "dB - Leq(120min)";
        QTest::newRow("unknown response") << 1 << 7 << 99 << "dB(C)";
    }
    void headerNamesCurves()
    {
        QFETCH(int, weighting);
        QFETCH(int, leqTime);
        QFETCH(int, response);
        QFETCH(QString, name);
        QSoundPressureGraph g;
        checkBoxST boxes[3];
        // Each display's legend-title signal feeds its own check box, so the test sees the text
        // each box would show next to its curve.
        connect(&g, &QSoundPressureGraph::Graph_1_NewLegendTitle, &boxes[0], &checkBoxST::NewLegendType);
        connect(&g, &QSoundPressureGraph::Graph_2_NewLegendTitle, &boxes[1], &checkBoxST::NewLegendType);
        connect(&g, &QSoundPressureGraph::Graph_3_NewLegendTitle, &boxes[2], &checkBoxST::NewLegendType);

        // The setting goes to each display in turn; the others stay plain A-weighted.
        for (int k = 0; k < 3; ++k) {
            // Each pass builds a new header that sets every display to weighting 0 and response
            // 16, which names it plain "dB(A)", and then gives only display k the row's settings.
            // This shows that one display's settings never reach another display's curve or box.
            SampleDayHeader h = graphtest::header(2024, 3, 5);
            for (auto &d : h.displays) {
                d.weighting = 0;
                d.response = 16;
            }
            h.displays[k].weighting = uint8_t(weighting);
            h.displays[k].leqTime = uint8_t(leqTime);
            h.displays[k].response = uint8_t(response);
            g.setSampleDayHeader(&h);
            for (int j = 0; j < 3; ++j) {
                const QString expected = j == k ? name : QStringLiteral("dB(A)");
                // Display j owns series 2j and its limit series 2j + 1, and the limit name is the
                // display name prefixed with "Limit - ".
                QCOMPARE(g.graph(2 * j)->name(), expected);
                QCOMPARE(g.graph(2 * j + 1)->name(), QStringLiteral("Limit - ") + expected);
                QCOMPARE(boxes[j].legendType(), expected);
            }
        }
        // The two average series keep fixed names whatever the header holds.
        QCOMPARE(g.graph(AverageA)->name(), QStringLiteral("dB(A)"));
        QCOMPARE(g.graph(AverageC)->name(), QStringLiteral("dB(C)"));
        QCOMPARE(g.Date(), QDate(2024, 3, 5));
        // The header's date becomes the graph date and the title, written out with the weekday; 5
        // March 2024 is a Tuesday.
        QCOMPARE(title(g), QStringLiteral("Tuesday, 5 March 2024"));
    }

    // Payloads lie in link buffers at any offset.
    void recordsAtOddAddresses()
    {
        QSoundPressureGraph g;
        const SampleDayHeader h = graphtest::header(2023, 12, 31);
        const SampleHourBlock b = graphtest::block(7);
        // The buffer is 8-aligned, so starting at offset 1 puts both records on odd addresses,
        // with the block following the header directly.
        alignas(8) unsigned char buffer[1 + sizeof h + sizeof b];
        std::memcpy(buffer + 1, &h, sizeof h);
        std::memcpy(buffer + 1 + sizeof h, &b, sizeof b);
        g.setSampleDayHeader(reinterpret_cast<const SampleDayHeader *>(buffer + 1));
        g.addSampleHour(reinterpret_cast<const SampleHourBlock *>(buffer + 1 + sizeof h));
        QCOMPARE(g.Date(), QDate(2023, 12, 31));
        // Index 420 is 7 * 60, the first minute of hour 7, the hour the block was built for.
        QCOMPARE(g.graph(LimitDisplay3)->data()->at(7 * 60)->value, graphtest::expected(LimitDisplay3, 7, 0));
    }

    void hoursFillTheirMinutes()
    {
        QSoundPressureGraph g;
        const SampleHourBlock late = graphtest::block(23);
        const SampleHourBlock early = graphtest::block(0);
        // Hour 23 arrives before hour 0, so the graph must place blocks by their hour field and
        // not by arrival order.
        g.addSampleHour(&late);
        g.addSampleHour(&early);
        for (int s = 0; s < GraphSeriesCount; ++s) {
            const QList<double> v = curveValues(g, s);
            // Every series is filled to a full day of points even though only two hours were
            // given.
            QCOMPARE(v.size(), MinutesPerDay);
            for (int m = 0; m < MinutesPerDay; ++m) {
                const int h = m / 60;
                // Minutes in hours that were not sent read 0. For example, minute 1385 is hour 23,
                // minute 5, and must equal graphtest::expected for that slot.
                const double want = (h == 0 || h == 23) ? graphtest::expected(s, h, m % 60) : 0.0;
                // The message names the series, the minute and the value found, which a bare
                // QVERIFY would not print.
                QVERIFY2(v[m] == want, qPrintable(QStringLiteral("series %1 minute %2: %3").arg(s).arg(m).arg(v[m])));
            }
        }
        // Keys are the minutes of the day.
        QCOMPARE(g.graph(AverageC)->data()->at(1439)->key, 1439.0);
        QCOMPARE(g.graph(Display1)->data()->at(0)->key, 0.0);
    }

    void hourOutsideDayChangesNothing_data()
    {
        QTest::addColumn<int>("hour");
        QTest::newRow("24") << 24;
        QTest::newRow("25") << 25;
        QTest::newRow("255") << 255;
    }
    void hourOutsideDayChangesNothing()
    {
        QFETCH(int, hour);
        QSoundPressureGraph g;
        const SampleHourBlock valid = graphtest::block(23);
        g.addSampleHour(&valid);
        // This takes a snapshot of every curve after one valid hour, to compare against the curves
        // after the bad block.
        QList<QList<double>> before;
        for (int s = 0; s < GraphSeriesCount; ++s)
            before << curveValues(g, s);

        const SampleHourBlock bad = graphtest::block(hour);
        // ignoreMessage hides the warning and also fails the test if no warning naming this hour
        // and "dropped" is printed, so the block must be refused with a warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("hour %1 .*dropped").arg(hour)));
        g.addSampleHour(&bad);
        for (int s = 0; s < GraphSeriesCount; ++s)
            QCOMPARE(curveValues(g, s), before[s]);
    }

    void clearGraphResets()
    {
        QSoundPressureGraph g;
        SampleDayHeader h = graphtest::header(2024, 3, 5);
        g.setSampleDayHeader(&h);
        const SampleHourBlock b = graphtest::block(12);
        g.addSampleHour(&b);
        // Data, a date and a zoomed range are set first, so each can be checked after clearing.
        g.xAxis->setRange(100, 400);

        // The spies are attached after the header was applied, so they count only what clearGraph
        // emits.
        QSignalSpy t1(&g, &QSoundPressureGraph::Graph_1_NewLegendTitle);
        QSignalSpy t3(&g, &QSoundPressureGraph::Graph_3_NewLegendTitle);
        g.clearGraph();
        QCOMPARE(title(g), QStringLiteral("No data found"));
        // These names are compared exactly, letter case included, and they differ from the names a
        // new graph starts with.
        const QStringList names{"Display 1", "Limit display 1", "Display 2", "Limit display 2",
                                "Display 3", "Limit display 3", "dB(A)", "dB(C)"};
        for (int i = 0; i < GraphSeriesCount; ++i) {
            QCOMPARE(g.graph(i)->name(), names[i]);
            const QList<double> v = curveValues(g, i);
            QCOMPARE(v.size(), MinutesPerDay);
            // Clearing leaves each series holding 1440 zero points rather than emptying it.
            QCOMPARE(v.count(0.0), MinutesPerDay);
        }
        QCOMPARE(t1.count(), 1);
        QCOMPARE(t1.at(0).at(0).toString(), QStringLiteral("???"));
        QCOMPARE(t3.count(), 1);
        QCOMPARE(g.xAxis->range(), QCPRange(0, 1440));
        // The date of the last header survives clearing.
        QCOMPARE(g.Date(), QDate(2024, 3, 5));
    }

    void rangeStaysInsideDay_data()
    {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<double>("expectedLower");
        QTest::addColumn<double>("expectedUpper");
        QTest::newRow("inside") << 100.0 << 400.0 << 100.0 << 400.0;
        // The range keeps its width and is shifted back inside the day: -100 to 200 is 300 wide
        // and becomes 0 to 300, while 1300 to 1500 is 200 wide and becomes 1240 to 1440.
        QTest::newRow("past the start") << -100.0 << 200.0 << 0.0 << 300.0;
        QTest::newRow("past the end") << 1300.0 << 1500.0 << 1240.0 << 1440.0;
        // A range wider than 1440 minutes is cut to the whole day. One exactly a day wide but
        // offset, -0.5 to 1439.5, snaps to 0 to 1440.
        QTest::newRow("wider than the day, left") << -10.0 << 1500.0 << 0.0 << 1440.0;
        QTest::newRow("wider than the day, right") << 10.0 << 1600.0 << 0.0 << 1440.0;
        QTest::newRow("a day wide, shifted") << -0.5 << 1439.5 << 0.0 << 1440.0;
    }
    void rangeStaysInsideDay()
    {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(double, expectedLower);
        QFETCH(double, expectedUpper);
        QSoundPressureGraph g;
        g.xAxis->setRange(lower, upper);
        QCOMPARE(g.xAxis->range().lower, expectedLower);
        QCOMPARE(g.xAxis->range().upper, expectedUpper);
        // Changing the x range must leave the y axis untouched.
        QCOMPARE(g.yAxis->range(), QCPRange(30, 130));
    }

    void dragStopsAtStart()
    {
        ShownGraph s;
        QVERIFY(s.ready());
        // The view starts at the beginning of the day, so dragging right, which asks for earlier
        // minutes, has nowhere to go.
        s.graph.xAxis->setRange(0, 300);
        s.graph.replot();
        const QPoint from = s.plotCenter();
        testutil::sendMouse(&s.graph, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // The drag moves in six 50-pixel steps, so the graph sees several intermediate positions
        // and not one jump.
        for (int dx = 50; dx <= 300; dx += 50)
            testutil::sendMouse(&s.graph, QEvent::MouseMove, from + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        testutil::sendMouse(&s.graph, QEvent::MouseButtonRelease, from + QPoint(300, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(s.graph.xAxis->range().lower, 0.0);
        // The range is held at 0 and keeps its 300-minute width rather than being squeezed.
        QCOMPARE(s.graph.xAxis->range().size(), 300.0);
        QCOMPARE(s.graph.yAxis->range(), QCPRange(30, 130));
    }

    void wheelZoomLimit_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("zooms");
        // Each row counts the wheel events that narrowed the view. Every row fits a cap of just
        // under 15 notches in total: 14 whole notches, 7 double ones, 59 quarter notches reaching
        // 14.75 and 44 third notches reaching about 14.67; the event that would reach 15 is
        // refused.
        QTest::newRow("whole notches") << 120 << 15 << 14;
        QTest::newRow("whole notches, more than the limit") << 120 << 20 << 14;
        QTest::newRow("quarter notches") << 30 << 60 << 59;
        QTest::newRow("third notches") << 40 << 45 << 44;
        QTest::newRow("double notches") << 240 << 8 << 7;
    }
    void wheelZoomLimit()
    {
        QFETCH(int, delta);
        QFETCH(int, events);
        QFETCH(int, zooms);
        ShownGraph s;
        QVERIFY(s.ready());
        int zoomed = 0;
        for (int e = 0; e < events; ++e) {
            const double before = s.graph.xAxis->range().size();
            testutil::sendWheel(&s.graph, delta, s.plotCenter());
            // The small tolerance keeps rounding in the range arithmetic from counting as a zoom.
            if (s.graph.xAxis->range().size() < before - 1e-9)
                ++zoomed;
        }
        QCOMPARE(zoomed, zooms);
        // At the limit the graph turns wheel zoom off while keeping drag on.
        QVERIFY(!s.graph.interactions().testFlag(QCP::iRangeZoom));
        QVERIFY(s.graph.interactions().testFlag(QCP::iRangeDrag));

        // One notch back out zooms again.
        const double narrow = s.graph.xAxis->range().size();
        // A negative delta zooms out, which takes the level back under the limit and turns wheel
        // zoom on again.
        testutil::sendWheel(&s.graph, -120, s.plotCenter());
        QVERIFY(s.graph.xAxis->range().size() > narrow);
        QVERIFY(s.graph.interactions().testFlag(QCP::iRangeZoom));
    }

    void wheelOutBelowLevelZero()
    {
        ShownGraph s;
        QVERIFY(s.ready());
        // Notches out at full view change nothing and leave no debt, so the next zoom-in sequence
        // gets the full count.
        for (int e = 0; e < 5; ++e)
            testutil::sendWheel(&s.graph, -120, s.plotCenter());
        QCOMPARE(s.graph.xAxis->range(), QCPRange(0, 1440));
        // Zooming in starts from level 0 again: fourteen notches are carried out.
        int zoomed = 0;
        for (int e = 0; e < 15; ++e) {
            const double before = s.graph.xAxis->range().size();
            testutil::sendWheel(&s.graph, 120, s.plotCenter());
            zoomed += s.graph.xAxis->range().size() < before - 1e-9;
        }
        QCOMPARE(zoomed, 14);
    }

    void clickShowsReadout()
    {
        ShownGraph s;
        QVERIFY(s.ready());
        SampleDayHeader h = graphtest::header(2024, 3, 5);
        s.graph.setSampleDayHeader(&h);
        SampleHourBlock b = graphtest::block(12);
        // Every minute of hour 12 gets fixed levels, so any minute clicked inside that hour has
        // known values.
        for (int i = 0; i < 60; ++i) {
            b.display1Levels[i] = 40;
            b.display2Levels[i] = 50;
            b.display3Levels[i] = 60;
            b.averageALevels[i] = 35;
            b.averageCLevels[i] = 120;
        }
        // Display 1's limit of 85 is the y value clicked on the limit curve below.
        b.display1Limit = 85;
        b.display2Limit = 100;
        b.display3Limit = 110;
        s.graph.addSampleHour(&b);
        s.graph.xAxis->setRange(700, 800);
        s.graph.replot();

        // Minute 754 is 12 * 60 + 34, which the read-out shows as 12:34 together with the level 85
        // and the limit curve's name.
        const QPointF at = s.graph.graph(LimitDisplay1)->coordsToPixels(754, 85);
        QTest::mouseClick(&s.graph, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QCPItemText *text = readout(s.graph);
        QVERIFY(text->visible());
        // The text is compared exactly, spacing included.
        QCOMPARE(text->text(), QStringLiteral("Time of day 12:34, level: 85Limit - dB(A) - Leq(5min) "));

        s.graph.xAxis->setRange(650, 750);
        // Moving the view away hides the read-out again.
        QVERIFY(!text->visible());
    }

    void visibility_data()
    {
        QTest::addColumn<int>("box");   // 0..2 displays, 3 A average, 4 C average
        QTest::addColumn<QList<int>>("curves");
        QTest::newRow("display 1") << 0 << QList<int>{Display1, LimitDisplay1};
        QTest::newRow("display 2") << 1 << QList<int>{Display2, LimitDisplay2};
        QTest::newRow("display 3") << 2 << QList<int>{Display3, LimitDisplay3};
        QTest::newRow("A-weighted average") << 3 << QList<int>{AverageA};
        QTest::newRow("C-weighted average") << 4 << QList<int>{AverageC};
    }
    void visibility()
    {
        QFETCH(int, box);
        QFETCH(QList<int>, curves);
        QSoundPressureGraph g;
        checkBoxST check;
        check.setTristate(true);
        // The box is checked before the connection exists, so no slot runs until the test changes
        // its state.
        check.setCheckState(Qt::Checked);
        const char *visibilitySlots[] = {SLOT(GraphDisplay1_Visible_Changed(int)), SLOT(GraphDisplay2_Visible_Changed(int)),
                               SLOT(GraphDisplay3_Visible_Changed(int)), SLOT(GraphAvgAweighted_Visible_Changed(int)),
                               SLOT(GraphAvgCweighted_Visible_Changed(int))};
        // The string-based connection lets the data table pick a slot by index, and connect
        // returns false for an unknown signature, which QVERIFY catches.
        QVERIFY(connect(&check, SIGNAL(stateChanged(int)), &g, visibilitySlots[box]));

        check.setCheckState(Qt::Unchecked);
        for (int i = 0; i < GraphSeriesCount; ++i)
            QCOMPARE(g.graph(i)->visible(), !curves.contains(i));
        check.setCheckState(Qt::PartiallyChecked);
        for (int i = 0; i < GraphSeriesCount; ++i)
            QVERIFY(g.graph(i)->visible());
    }
};

QTEST_MAIN(TestSoundPressureGraph)
#include "tst_soundpressuregraph.moc"
