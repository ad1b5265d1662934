// Threshold slider paired with its spin box, and the two thresholds of a display
// driven as the main window drives them.

#include "widgets/st_spinbox.h"
#include "widgets/thresholdslider.h"
#include "widgets/uicontrols.h"

#include "widgettestutil.h"

#include <QLabel>
#include <QtTest>

namespace {

// One threshold slider with its spin box, set up as the main window does.
struct Pair {
    ThresholdSlider *slider;
    st_spinbox *spin;
    QLabel *maxLabel;
    QLabel *minLabel;

    Pair(testutil::FocusWindow &w, UIControls &ui, bool grYe, int minimum, int maximum)
    {
        slider = w.add(new ThresholdSlider);
        slider->setOrientation(Qt::Horizontal);
        spin = w.add(new st_spinbox);
        maxLabel = w.add(new QLabel);
        minLabel = w.add(new QLabel);
        // Both setup calls take the maximum before the minimum, the reverse of this constructor's
        // parameters.
        if (grYe)
            ui.setupThresholdSliderGrYe(slider, spin, maxLabel, minLabel, maximum, minimum, "+", "dB");
        else
            ui.setupThresholdSliderYeRd(slider, spin, maxLabel, minLabel, maximum, minimum, "+", "dB");
    }
};

// The green/yellow and yellow/red thresholds of one display, with the owner's
// reactions: a report stores the value and moves the partner's limit, a record
// sets both sliders, yellow/red first.
struct Display : testutil::FocusWindow {
    UIControls ui;
    // Green/yellow spans 30 to 110 and yellow/red spans 70 to 130; they overlap from 70 to 110, so
    // only the limits keep the two apart.
    Pair grYe{*this, ui, true, 30, 110};
    Pair yeRd{*this, ui, false, 70, 130};
    int storedGrYe = -1;
    int storedYeRd = -1;

    Display()
    {
        const auto onGrYe = [this](int v) {
            // The value is stored through uint8_t. A green/yellow value v makes v + 1 the lowest
            // value yellow/red may take.
            storedGrYe = uint8_t(v);
            yeRd.slider->setLimit(uint8_t(v + 1));
        };
        const auto onYeRd = [this](int v) {
            storedYeRd = uint8_t(v);
            // Likewise, a yellow/red value v makes v - 1 the highest value green/yellow may take.
            grYe.slider->setLimit(uint8_t(v - 1));
        };
        // A slider release and a spin box commit both report the value, so either one triggers the
        // same reaction.
        QObject::connect(grYe.slider, &ThresholdSlider::MouseEventUp, onGrYe);
        QObject::connect(grYe.spin, &st_spinbox::MouseUpEvent, onGrYe);
        QObject::connect(yeRd.slider, &ThresholdSlider::MouseEventUp, onYeRd);
        QObject::connect(yeRd.spin, &st_spinbox::MouseUpEvent, onYeRd);
    }
    void record(int g, int r)
    {
        storedGrYe = g;
        storedYeRd = r;
        // Yellow/red is set first, with g + 1 as its floor, then green/yellow with r - 1 as its
        // ceiling; record(70, 75) gives a floor of 71 and a ceiling of 74.
        yeRd.slider->setValueAndLimit(r, uint8_t(g + 1));
        grYe.slider->setValueAndLimit(g, uint8_t(r - 1));
    }
    // Types a value into a spin box and leaves it, as a user does.
    void type(st_spinbox *spin, int value)
    {
        spin->setFocus(Qt::OtherFocusReason);
        // Selecting all makes the typed digits replace the old value instead of being inserted
        // into it.
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
        // Moving focus away commits the text and makes the spin box report.
        focusAway();
    }
};

} // namespace

class TestThresholdSlider : public QObject
{
    Q_OBJECT

private slots:
    void dragPastLimitEndsAtLimit_data()
    {
        QTest::addColumn<bool>("grYe");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("toRight");
        QTest::newRow("green/yellow, limit 70, drag right") << true << 70 << true;
        QTest::newRow("yellow/red, limit 91, drag left") << false << 91 << false;
    }
    void dragPastLimitEndsAtLimit()
    {
        QFETCH(bool, grYe);
        QFETCH(int, limit);
        QFETCH(bool, toRight);
        testutil::FocusWindow w;
        UIControls ui;
        Pair p(w, ui, grYe, 30, 130);
        p.slider->setValueAndLimit(80, limit);
        // Green/yellow treats its limit as a ceiling and yellow/red treats its limit as a floor.
        QCOMPARE(p.slider->value(), grYe ? 70 : 91);   // 80 is beyond the limit either way
        QVERIFY(w.activate());
        QSignalSpy up(p.slider, &ThresholdSlider::MouseEventUp);

        const int width = p.slider->width();
        // The path runs from the middle to the far end on the limit's side, so the handle is
        // dragged past the limit.
        const QList<int> path = toRight ? QList<int>{width / 2, width * 3 / 4, width - 1}
                                        : QList<int>{width / 2, width / 4, 0};
        testutil::dragSlider(p.slider, path);

        QCOMPARE(p.slider->value(), limit);
        QCOMPARE(p.spin->value(), limit);
        // One release gives one report, carrying the clamped value rather than the pointer
        // position.
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).toInt(), limit);
    }

    void spinEntryAgainstLimit_data()
    {
        QTest::addColumn<bool>("grYe");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("expected");
        // Yellow/red has a floor of 91, so 80 is raised to 91 while 91 and 120 stay. Green/yellow
        // has a ceiling of 70, so 85 falls to 70 while 70 and 40 stay.
        QTest::newRow("yellow/red, below limit") << false << 91 << 80 << 91;
        QTest::newRow("yellow/red, at limit") << false << 91 << 91 << 91;
        QTest::newRow("yellow/red, above limit") << false << 91 << 120 << 120;
        QTest::newRow("green/yellow, above limit") << true << 70 << 85 << 70;
        QTest::newRow("green/yellow, at limit") << true << 70 << 70 << 70;
        QTest::newRow("green/yellow, below limit") << true << 70 << 40 << 40;
    }
    void spinEntryAgainstLimit()
    {
        QFETCH(bool, grYe);
        QFETCH(int, limit);
        QFETCH(int, typed);
        QFETCH(int, expected);
        testutil::FocusWindow w;
        UIControls ui;
        Pair p(w, ui, grYe, 30, 130);
        // The start values 50 and 110 lie on the allowed side of each limit, so only the typed
        // value can be clamped.
        p.slider->setValueAndLimit(grYe ? 50 : 110, limit);
        QVERIFY(w.activate());
        QSignalSpy reports(p.spin, &st_spinbox::MouseUpEvent);
        p.spin->setFocus(Qt::OtherFocusReason);
        p.spin->selectAll();
        QTest::keyClicks(p.spin, QString::number(typed));
        // Leaving the spin box commits the entry, after which slider and spin box agree on the
        // clamped value and one report carries it.
        w.focusAway();
        QCOMPARE(p.slider->value(), expected);
        QCOMPARE(p.spin->value(), expected);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.at(0).at(0).toInt(), expected);
    }

    // Whatever order records and user edits come in, the green/yellow threshold
    // stays below the yellow/red one on the sliders, the spin boxes and in what
    // the owner stores.
    void thresholdsNeverCross_data()
    {
        QTest::addColumn<QStringList>("steps");   // "rec g r", "g v" (type into green/yellow), "r v"
        QTest::newRow("stale green/yellow limit")
            << QStringList{"rec 60 90", "g 70", "rec 70 75", "g 85"};
        QTest::newRow("stale yellow/red limit")
            << QStringList{"rec 60 90", "r 80", "rec 78 80", "r 70"};
        // The yellow/red floor of 101 left by the first record lies above the new value 75, so
        // record has to replace the limit along with the value.
        QTest::newRow("record lowers both")
            << QStringList{"rec 100 120", "rec 40 75", "g 90", "r 71"};
        // After the repeated record, typing 105 is capped at 89, which moves the yellow/red floor
        // to 90. Typing 72 is then raised to 90, which leaves the stored 89 below it.
        QTest::newRow("repeated record, user pushes both")
            << QStringList{"rec 60 90", "rec 60 90", "g 105", "r 72"};
    }
    void thresholdsNeverCross()
    {
        QFETCH(QStringList, steps);
        Display d;
        QVERIFY(d.activate());
        for (const QString &step : steps) {
            // Steps are split on spaces, and the first field picks either a record or the spin box
            // to type into.
            const QStringList f = step.split(' ');
            if (f[0] == "rec")
                d.record(f[1].toInt(), f[2].toInt());
            else
                d.type(f[0] == "g" ? d.grYe.spin : d.yeRd.spin, f[1].toInt());
            // Sliders, spin boxes and stored values are all checked after every step, and the
            // failing step's text is printed.
            QVERIFY2(d.grYe.slider->value() < d.yeRd.slider->value(), qPrintable(step));
            QVERIFY2(d.grYe.spin->value() < d.yeRd.spin->value(), qPrintable(step));
            QVERIFY2(d.storedGrYe < d.storedYeRd, qPrintable(step));
            QCOMPARE(d.grYe.spin->value(), d.grYe.slider->value());
            QCOMPARE(d.yeRd.spin->value(), d.yeRd.slider->value());
        }
    }

    void staleLimitSequenceEndsAtPartnerMinusOne()
    {
        Display d;
        QVERIFY(d.activate());
        d.record(60, 90);
        d.type(d.grYe.spin, 70);
        QCOMPARE(d.storedGrYe, 70);
        // Committing 70 moved the yellow/red floor to 71.
        QCOMPARE(d.yeRd.slider->Limit(), 71);
        d.record(70, 75);
        // The record replaced the ceiling of 89 from the first record with 75 - 1.
        QCOMPARE(d.grYe.slider->Limit(), 74);
        d.type(d.grYe.spin, 85);
        // 85 lies above the ceiling of 74, so the slider ends at 74 and so does the stored value,
        // through its report.
        QCOMPARE(d.grYe.slider->value(), 74);
        QCOMPARE(d.storedGrYe, 74);
    }

    void setValueAndLimit_data()
    {
        QTest::addColumn<bool>("grYe");
        QTest::addColumn<int>("firstValue");
        QTest::addColumn<int>("firstLimit");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("storedLimit");
        QTest::newRow("green/yellow within") << true << 50 << 80 << 60 << 80 << 60 << 80;
        QTest::newRow("green/yellow beyond") << true << 50 << 80 << 95 << 80 << 80 << 80;
        QTest::newRow("yellow/red beyond") << false << 100 << 80 << 75 << 80 << 80 << 80;
        // With the value unchanged, a lower limit is still taken: 89 becomes 74 while the value
        // stays at 70. A limit of 65 then pulls the value 70 down to 65.
        QTest::newRow("same value, new limit is taken") << true << 70 << 89 << 70 << 74 << 70 << 74;
        QTest::newRow("same value, limit below it") << true << 70 << 89 << 70 << 65 << 65 << 65;
        // A ceiling of 0 pulls the value down to the slider's minimum of 30, while the limit is
        // stored as 0.
        QTest::newRow("limit 0 on green/yellow") << true << 50 << 80 << 50 << 0 << 30 << 0;
        // 346 and 341 arrive as 90 and 85, the low byte of each, so the arguments are 8-bit.
        QTest::newRow("8-bit arguments") << false << 100 << 80 << 256 + 90 << 256 + 85 << 90 << 85;
    }
    void setValueAndLimit()
    {
        QFETCH(bool, grYe);
        QFETCH(int, firstValue);
        QFETCH(int, firstLimit);
        QFETCH(int, value);
        QFETCH(int, limit);
        QFETCH(int, shown);
        QFETCH(int, storedLimit);
        testutil::FocusWindow w;
        UIControls ui;
        Pair p(w, ui, grYe, 30, 130);
        p.slider->setValueAndLimit(firstValue, firstLimit);
        QSignalSpy changed(p.slider, &ThresholdSlider::ThresholdChanged);
        QSignalSpy moved(p.slider, &QSlider::valueChanged);
        p.slider->setValueAndLimit(value, limit);
        QCOMPARE(p.slider->Limit(), storedLimit);
        QCOMPARE(p.slider->value(), shown);
        QCOMPARE(p.spin->value(), shown);
        // Setting value and limit from code never emits ThresholdChanged.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!moved.isEmpty());   // the paired spin box is always told
    }

    void setLimitDoesNotMove()
    {
        testutil::FocusWindow w;
        UIControls ui;
        Pair p(w, ui, true, 30, 110);
        p.slider->setValueAndLimit(80, 100);
        // A new limit alone leaves the current value in place, even when the value lies beyond it.
        p.slider->setLimit(70);
        QCOMPARE(p.slider->Limit(), 70);
        QCOMPARE(p.slider->value(), 80);

        // Unchanged position: a release reports it as it is.
        QSignalSpy up(p.slider, &ThresholdSlider::MouseEventUp);
        QTest::mouseRelease(p.slider, Qt::LeftButton, Qt::NoModifier, p.slider->rect().center());
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).toInt(), 80);

        // The next change of value meets the new limit.
        p.spin->setValue(90);
        QCOMPARE(p.slider->value(), 70);
        QCOMPARE(p.spin->value(), 70);
    }

    void properties()
    {
        ThresholdSlider s;
        // A new slider has limit 0 and is not green/yellow. setProperty returns true here only for
        // declared properties, so both are exposed to the meta-object system.
        QCOMPARE(s.property("Limit").toInt(), 0);
        QCOMPARE(s.property("GrYeLimit").toBool(), false);
        QVERIFY(s.setProperty("Limit", 91));
        QVERIFY(s.setProperty("GrYeLimit", true));
        QCOMPARE(s.Limit(), 91);
        QVERIFY(s.GrYeLimit());
    }
};

QTEST_MAIN(TestThresholdSlider)
#include "tst_thresholdslider.moc"
