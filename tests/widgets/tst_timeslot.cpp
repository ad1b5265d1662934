// Time-slot editors: BCD start time editor and reduction spin box.

#include "widgets/timeslotspinbox.h"
#include "widgets/timeslottimeedit.h"

#include "widgettestutil.h"

#include <QtTest>

class TestTimeSlot : public QObject
{
    Q_OBJECT

private:
    static uint32_t bcd(int h, int m, int s, uint32_t spare = 0)
    {
        // The layout is BCD: hour digits in bits 23 to 16, minute digits in bits 15 to 8 and
        // second digits in bits 7 to 0, so bcd(12, 34, 56) is 0x123456. spare is ORed in
        // unchanged.
        return spare | uint32_t((h / 10) << 20 | (h % 10) << 16 | (m / 10) << 12 | (m % 10) << 8 | (s / 10) << 4 | (s % 10));
    }

private slots:
    void initTestCase()
    {
        // Registering these names lets QVariant and QSignalSpy carry the editors' uint8_t, int8_t
        // and uint32_t signal arguments, so the tests can read them back with value<>().
        qRegisterMetaType<uint8_t>("uint8_t");
        qRegisterMetaType<int8_t>("int8_t");
        qRegisterMetaType<uint32_t>("uint32_t");
    }

    void bcdRoundTrip_data()
    {
        QTest::addColumn<uint32_t>("word");
        QTest::addColumn<QTime>("shown");
        QTest::addColumn<uint32_t>("afterMinuteUp");
        // The third column is the word after one minute step up. A carry goes through the hour
        // digits, so 10:59 becomes 0x110000 and 23:59 wraps to 0.
        QTest::newRow("12:34:56") << 0x123456u << QTime(12, 34, 56) << 0x123556u;
        QTest::newRow("12:34:56, bit 7") << 0x1234D6u << QTime(12, 34, 56) << 0x1235D6u;
        // Bits outside the time digits survive the step: 0xFFD2B4D6 holds 12:34:56 with bits 7, 15
        // and 22 to 31 set, and only the minute units change, from B4 to B5.
        QTest::newRow("spare bits 7, 15, 22-31") << 0xFFD2B4D6u << QTime(12, 34, 56) << 0xFFD2B5D6u;
        QTest::newRow("10:59 carries into the hour") << 0x105900u << QTime(10, 59) << 0x110000u;
        QTest::newRow("23:59 wraps to midnight") << 0x235900u << QTime(23, 59) << 0x000000u;
    }
    void bcdRoundTrip()
    {
        QFETCH(uint32_t, word);
        QFETCH(QTime, shown);
        QFETCH(uint32_t, afterMinuteUp);
        testutil::FocusWindow w;
        auto *edit = w.add(new TimeSlotTimeEdit);
        edit->setDay(3);
        edit->setTimeStamp(word);
        QCOMPARE(edit->time(), shown);
        // The word is kept as given, seconds and spare bits included, rather than rebuilt from the
        // shown time.
        QCOMPARE(edit->TimeStamp(), word);

        QVERIFY(w.activate());
        edit->setFocus(Qt::OtherFocusReason);
        edit->setCurrentSection(QDateTimeEdit::MinuteSection);
        QSignalSpy up(edit, &TimeSlotTimeEdit::MouseUpEvent);
        QTest::keyClick(edit, Qt::Key_Up);
        // The step rewrites the word at once, but the report waits until focus leaves; it then
        // carries the new word and the day set earlier.
        QCOMPARE(edit->TimeStamp(), afterMinuteUp);
        QCOMPARE(up.count(), 0);
        w.focusAway();
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).value<uint32_t>(), afterMinuteUp);
        QCOMPARE(up.at(0).at(1).value<uint8_t>(), uint8_t(3));
    }

    void decode_data()
    {
        QTest::addColumn<uint32_t>("word");
        QTest::addColumn<QTime>("time");
        QTest::newRow("midnight") << 0u << QTime(0, 0);
        QTest::newRow("23:59:59") << 0x235959u << QTime(23, 59, 59);
        // A digit pair out of range, hours 25 or minutes 60, gives an invalid QTime instead of
        // wrapping.
        QTest::newRow("hours 25") << 0x250000u << QTime();
        QTest::newRow("minutes 60") << 0x006000u << QTime();
        // Bits in 0xFFC08080 are ignored when decoding, so the word still reads 08:15.
        QTest::newRow("ignored bits") << (0x081500u | 0xFFC08080u) << QTime(8, 15);
    }
    void decode()
    {
        QFETCH(uint32_t, word);
        QFETCH(QTime, time);
        QCOMPARE(TimeSlotTimeEdit::decodeBcdTime(word), time);
    }

    void stepping_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("input");   // "up", "down", "wheel", "pageup"
        QTest::addColumn<QTime>("expected");
        const int minute = QDateTimeEdit::MinuteSection;
        const int hour = QDateTimeEdit::HourSection;
        QTest::newRow("minute up") << QTime(10, 59) << minute << "up" << QTime(11, 0);
        QTest::newRow("minute down") << QTime(11, 0) << minute << "down" << QTime(10, 59);
        QTest::newRow("minute wheel") << QTime(10, 59) << minute << "wheel" << QTime(11, 0);
        // The hour section does not step by key or wheel; only the minute section moves, and it
        // carries into the hour.
        QTest::newRow("hour section does nothing") << QTime(10, 59) << hour << "up" << QTime(10, 59);
        QTest::newRow("hour section wheel") << QTime(10, 59) << hour << "wheel" << QTime(10, 59);
    }
    void stepping()
    {
        QFETCH(QTime, start);
        QFETCH(int, section);
        QFETCH(QString, input);
        QFETCH(QTime, expected);
        testutil::FocusWindow w;
        auto *edit = w.add(new TimeSlotTimeEdit);
        edit->setTimeStamp(bcd(start.hour(), start.minute(), 0));
        QVERIFY(w.activate());
        edit->setFocus(Qt::OtherFocusReason);
        edit->setCurrentSection(QDateTimeEdit::Section(section));
        if (input == QLatin1String("up"))
            QTest::keyClick(edit, Qt::Key_Up);
        else if (input == QLatin1String("down"))
            QTest::keyClick(edit, Qt::Key_Down);
        else
            testutil::sendWheel(edit, 120);
        QCOMPARE(edit->time(), expected);
        // The word follows the shown time, with seconds set to zero.
        QCOMPARE(edit->TimeStamp(), bcd(expected.hour(), expected.minute(), 0));
    }

    void ownerTimeIsClamped_data()
    {
        QTest::addColumn<QTime>("minimum");
        QTest::addColumn<QTime>("maximum");
        QTest::addColumn<QTime>("set");
        QTest::addColumn<QTime>("shown");
        QTest::newRow("above the maximum") << QTime(8, 0) << QTime(18, 0) << QTime(20, 0) << QTime(18, 0);
        QTest::newRow("below the minimum") << QTime(8, 0) << QTime(18, 0) << QTime(6, 30) << QTime(8, 0);
        QTest::newRow("inside") << QTime(8, 0) << QTime(18, 0) << QTime(12, 15) << QTime(12, 15);
        QTest::newRow("at the maximum") << QTime(8, 0) << QTime(18, 0) << QTime(18, 0) << QTime(18, 0);
    }
    void ownerTimeIsClamped()
    {
        QFETCH(QTime, minimum);
        QFETCH(QTime, maximum);
        QFETCH(QTime, set);
        QFETCH(QTime, shown);
        TimeSlotTimeEdit edit;
        edit.setMinTimeStamp(bcd(minimum.hour(), minimum.minute(), 0));
        edit.setMaxTimeStamp(bcd(maximum.hour(), maximum.minute(), 0));
        QSignalSpy up(&edit, &TimeSlotTimeEdit::MouseUpEvent);
        // Bit 31 is set on the word so the checks can show that it survives the clamp.
        edit.setTimeStamp(bcd(set.hour(), set.minute(), 0, 0x80000000u));
        QCOMPARE(edit.time(), shown);
        // A time out of range goes to the nearest bound and the word is rewritten for it, keeping
        // the spare bit, and this write by the owner produces no report.
        QCOMPARE(edit.TimeStamp(), bcd(shown.hour(), shown.minute(), 0, 0x80000000u));
        QCOMPARE(up.count(), 0);
    }

    void ownerRangeIsClamped_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<QTime>("value");
        QTest::addColumn<QTime>("shown");
        QTest::newRow("maximum below the time") << QTime(12, 0) << "max" << QTime(10, 0) << QTime(10, 0);
        QTest::newRow("minimum above the time") << QTime(12, 0) << "min" << QTime(14, 0) << QTime(14, 0);
        QTest::newRow("maximum above the time") << QTime(12, 0) << "max" << QTime(14, 0) << QTime(12, 0);
        QTest::newRow("invalid maximum: end of day") << QTime(12, 0) << "max" << QTime() << QTime(12, 0);
    }
    void ownerRangeIsClamped()
    {
        QFETCH(QTime, start);
        QFETCH(QString, bound);
        QFETCH(QTime, value);
        QFETCH(QTime, shown);
        TimeSlotTimeEdit edit;
        edit.setTimeStamp(bcd(start.hour(), start.minute(), 0));
        // The invalid case passes a word with hours 25.
        const uint32_t word = value.isValid() ? bcd(value.hour(), value.minute(), 0) : 0x250000u;
        if (bound == QLatin1String("max"))
            edit.setMaxTimeStamp(word);
        else
            edit.setMinTimeStamp(word);
        // The bound word is stored exactly as given, even when it does not decode.
        QCOMPARE(bound == QLatin1String("max") ? edit.MaxTimeStamp() : edit.MinTimeStamp(), word);
        QCOMPARE(edit.time(), shown);
        QCOMPARE(edit.TimeStamp(), bcd(shown.hour(), shown.minute(), 0));
        // A maximum that does not decode leaves the upper bound at the end of the day,
        // 23:59:59.999, so the time stays at 12:00.
        if (!value.isValid())
            QCOMPARE(edit.maximumTime(), QTime(23, 59, 59, 999));
    }

    void rangeSetInEitherOrder()
    {
        // A narrower range is set bound by bound; the result must not depend on
        // the order in which the owner writes them.
        TimeSlotTimeEdit edit;
        edit.setTimeStamp(bcd(12, 0, 0));
        edit.setMinTimeStamp(bcd(10, 0, 0));
        edit.setMaxTimeStamp(bcd(8, 0, 0));   // below the current minimum for a moment
        edit.setMinTimeStamp(bcd(6, 0, 0));
        QCOMPARE(edit.minimumTime(), QTime(6, 0));
        QCOMPARE(edit.maximumTime(), QTime(8, 0));
        // With the final range of 06:00 to 08:00, the starting time of 12:00 ends clamped to
        // 08:00.
        QCOMPARE(edit.time(), QTime(8, 0));
    }

    void invalidWordKeepsShownTime()
    {
        TimeSlotTimeEdit edit;
        edit.setTimeStamp(bcd(7, 45, 0));
        edit.setTimeStamp(0x00256000u);   // minutes 60
        // The undecodable word is stored verbatim, while the shown time keeps its last valid
        // value, 07:45.
        QCOMPARE(edit.TimeStamp(), 0x00256000u);
        QCOMPARE(edit.time(), QTime(7, 45));
    }

    // Clicks, focus passes and releases without a change by the user report the
    // word as it is and rewrite nothing, seconds and spare bits included.
    void passWithoutChangeKeepsWord_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("reports");
        QTest::newRow("click on the text") << "click" << 1;
        QTest::newRow("focus in and out") << "focus" << 1;
        QTest::newRow("click, then focus out") << "click+focus" << 2;
    }
    void passWithoutChangeKeepsWord()
    {
        QFETCH(QString, action);
        QFETCH(int, reports);
        // Seconds 56 and spare bits 0x80008080 make any rewrite of the word visible.
        const uint32_t word = bcd(12, 34, 56, 0x80008080u);
        testutil::FocusWindow w;
        auto *edit = w.add(new TimeSlotTimeEdit);
        edit->setDay(6);
        edit->setTimeStamp(word);
        QVERIFY(w.activate());
        QSignalSpy up(edit, &TimeSlotTimeEdit::MouseUpEvent);
        QSignalSpy changed(edit, &TimeSlotTimeEdit::TimeStampChanged);
        if (action.startsWith(QLatin1String("click"))) {
            // The click goes to the editor's inner line edit, where a user would click on the
            // text.
            QLineEdit *line = edit->findChild<QLineEdit *>();
            QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, line->rect().center());
        } else {
            edit->setFocus(Qt::OtherFocusReason);
        }
        if (action.endsWith(QLatin1String("focus"))) {
            // QTRY_VERIFY waits for the focus to arrive before moving it away, so a real focus-out
            // takes place.
            QTRY_VERIFY(edit->hasFocus());
            w.focusAway();
        }
        // A click reports once and a focus pass reports once, so a click followed by a focus-out
        // reports twice. Every report carries the unchanged word and day 6, and TimeStampChanged
        // stays silent.
        QCOMPARE(up.count(), reports);
        for (const auto &args : up) {
            QCOMPARE(args.at(0).value<uint32_t>(), word);
            QCOMPARE(args.at(1).value<uint8_t>(), uint8_t(6));
        }
        QCOMPARE(changed.count(), 0);
        QCOMPARE(edit->TimeStamp(), word);
        QCOMPARE(edit->time(), QTime(12, 34, 56));
    }

    // A section half typed and the focus gone to another control: the
    // editor takes the text first (pads it, or puts an out-of-range time
    // back), and its one report carries the time it then shows.
    void leavingReportsTheShownTime_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("shown");
        // With the hour selected, "12" fills the hour and "5" starts the minute, shown as 12:5 and
        // padded to 12:05. "1" leaves 1:00, taken as 01:00. "0" gives 00:00, which is below the
        // 00:01 minimum, so the editor puts back the previous 08:00.
        QTest::newRow("minute half typed") << "125" << "12:5" << QTime(12, 5);
        QTest::newRow("hour half typed") << "1" << "1:00" << QTime(1, 0);
        QTest::newRow("hour out of range") << "0" << "0:00" << QTime(8, 0);
    }
    void leavingReportsTheShownTime()
    {
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QTime, shown);
        testutil::FocusWindow w;
        auto *edit = w.add(new TimeSlotTimeEdit);
        edit->setDay(2);
        // The minimum of 00:01 is what makes the 00:00 row out of range.
        edit->setMinTimeStamp(bcd(0, 1, 0));
        edit->setTimeStamp(bcd(8, 0, 0));
        QVERIFY(w.activate());
        edit->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        edit->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(edit, keys);
        QCOMPARE(edit->findChild<QLineEdit *>()->text(), typed);
        // The spy is attached after typing, so only the report made on leaving is counted.
        QSignalSpy up(edit, &TimeSlotTimeEdit::MouseUpEvent);
        w.focusAway();
        QCOMPARE(edit->time(), shown);
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).value<uint32_t>(), bcd(shown.hour(), shown.minute(), 0));
        QCOMPARE(up.at(0).at(1).value<uint8_t>(), uint8_t(2));
        QCOMPARE(edit->TimeStamp(), bcd(shown.hour(), shown.minute(), 0));
    }

    void neverSetReportsZero()
    {
        TimeSlotTimeEdit edit;
        // An editor never given a word shows hours and minutes and reports 0 on a mouse release.
        QCOMPARE(edit.displayFormat(), QStringLiteral("HH:mm"));
        QSignalSpy up(&edit, &TimeSlotTimeEdit::MouseUpEvent);
        QTest::mouseRelease(&edit, Qt::LeftButton);
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).value<uint32_t>(), 0u);
    }

    void reductionSpinBox_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("reported");
        QTest::newRow("never changed") << 1 << 0;   // 1 is outside the range: no change
        QTest::newRow("-12") << -12 << -12;
        // The box clamps to its range of -30 to 0, so -31 becomes -30 and 5 becomes 0.
        QTest::newRow("below the range") << -31 << -30;
        QTest::newRow("above the range") << 5 << 0;
    }
    void reductionSpinBox()
    {
        QFETCH(int, set);
        QFETCH(int, reported);
        TimeSlotSpinBox box;
        box.setDay(4);
        box.setDisplayNr(2);
        QCOMPARE(box.minimum(), -30);
        QCOMPARE(box.maximum(), 0);
        box.setValue(set);
        QCOMPARE(box.value(), reported);
        QSignalSpy up(&box, &TimeSlotSpinBox::MouseUpEvent);
        // A release reports the value as int8_t, together with the day and display number set
        // above.
        QTest::mouseRelease(&box, Qt::LeftButton);
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).value<int8_t>(), int8_t(reported));
        QCOMPARE(up.at(0).at(1).value<uint8_t>(), uint8_t(4));
        QCOMPARE(up.at(0).at(2).value<uint8_t>(), uint8_t(2));
    }

    void reductionSpinBoxReportsOnFocusOut()
    {
        testutil::FocusWindow w;
        auto *box = w.add(new TimeSlotSpinBox);
        box->setDay(1);
        box->setDisplayNr(1);
        QVERIFY(w.activate());
        box->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(box->hasFocus());
        QSignalSpy up(box, &TimeSlotSpinBox::MouseUpEvent);
        QSignalSpy changed(box, &TimeSlotSpinBox::CorrectionChanged);
        // Each key step emits CorrectionChanged, but MouseUpEvent waits for the focus-out; two
        // steps down from 0 report -2.
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(up.count(), 0);
        w.focusAway();
        QCOMPARE(up.count(), 1);
        QCOMPARE(up.at(0).at(0).value<int8_t>(), int8_t(-2));
    }

    void properties()
    {
        TimeSlotTimeEdit edit;
        // The properties take the same types the signals use, so each QVariant carries uint32_t or
        // uint8_t; 0x083000 reads as 08:30.
        QVERIFY(edit.setProperty("TimeStamp", QVariant::fromValue<uint32_t>(0x083000u)));
        QCOMPARE(edit.time(), QTime(8, 30));
        QVERIFY(edit.setProperty("Day", QVariant::fromValue<uint8_t>(5)));
        QCOMPARE(edit.property("Day").value<uint8_t>(), uint8_t(5));
        TimeSlotSpinBox box;
        QVERIFY(box.setProperty("DisplayNr", QVariant::fromValue<uint8_t>(2)));
        QCOMPARE(box.DisplayNr(), uint8_t(2));
    }
};

QTEST_MAIN(TestTimeSlot)
#include "tst_timeslot.moc"
