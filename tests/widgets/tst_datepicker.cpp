// Date picker of the history page.

#include "widgets/datepicker.h"

#include "widgettestutil.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

class TestDatePicker : public QObject
{
    Q_OBJECT

private slots:
    // Checks the picker's fixed settings: calendar popup on and the long day-name display format.
    void settings()
    {
        DatePicker picker;
        QVERIFY(picker.calendarPopup());
        QCOMPARE(picker.displayFormat(), QStringLiteral("dddd, d MMMM yyyy"));
    }

    // The minimum is today minus 365 days, so 365 days ago is the last date accepted. Both 366
    // days ago and tomorrow fall outside the range.
    void lastYearOnly_data()
    {
        QTest::addColumn<int>("offset");   // days from today
        QTest::addColumn<bool>("accepted");
        QTest::newRow("today") << 0 << true;
        QTest::newRow("365 days ago") << -365 << true;
        QTest::newRow("366 days ago") << -366 << false;
        QTest::newRow("tomorrow") << 1 << false;
    }
    void lastYearOnly()
    {
        QFETCH(int, offset);
        QFETCH(bool, accepted);
        DatePicker picker;
        const QDate today = QDate::currentDate();
        QCOMPARE(picker.minimumDate(), today.addDays(-365));
        QCOMPARE(picker.maximumDate(), today);
        picker.setDate(today.addDays(offset));
        // An out-of-range date leaves date() different from the one requested, which is what a
        // false accepted means here.
        QCOMPARE(picker.date() == today.addDays(offset), accepted);
    }

    void keysDoNotEdit_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("digit") << int(Qt::Key_1) << "1";
        QTest::newRow("up") << int(Qt::Key_Up) << "";
        QTest::newRow("down") << int(Qt::Key_Down) << "";
        QTest::newRow("page down") << int(Qt::Key_PageDown) << "";
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "";
        QTest::newRow("delete") << int(Qt::Key_Delete) << "";
    }
    // Each key is pressed three times and the text is then typed. The digit row therefore types
    // "1" as well.
    void keysDoNotEdit()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        testutil::FocusWindow w;
        auto *picker = w.add(new DatePicker);
        // Ten days back leaves room inside the range for both Up and Down to change the date if
        // keys were honored.
        const QDate day = QDate::currentDate().addDays(-10);
        picker->setDate(day);
        QVERIFY(w.activate());
        picker->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(picker->hasFocus());
        const QString shown = picker->text();
        QSignalSpy changed(picker, &QDateEdit::userDateChanged);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(picker, Qt::Key(key), Qt::NoModifier);
        QTest::keyClicks(picker, text);
        // Moving focus away would commit any pending edit, so an edit that slipped through would
        // show in date(), text() or the signal count.
        w.focusAway();
        QCOMPARE(picker->date(), day);
        QCOMPARE(picker->text(), shown);
        QCOMPARE(changed.count(), 0);
    }

    void tabMovesFocus_data()
    {
        QTest::addColumn<bool>("back");
        QTest::newRow("tab") << false;
        QTest::newRow("backtab") << true;
    }
    // Tab must reach the button added after the picker, and Backtab must land on w.other.
    void tabMovesFocus()
    {
        QFETCH(bool, back);
        testutil::FocusWindow w;
        auto *picker = w.add(new DatePicker);
        auto *after = w.add(new QPushButton("after"));
        // Without StrongFocus, Tab could skip the button.
        after->setFocusPolicy(Qt::StrongFocus);
        QVERIFY(w.activate());
        picker->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(picker->hasFocus());
        if (back)
            QTest::keyClick(picker, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(picker, Qt::Key_Tab);
        QTRY_VERIFY(!picker->hasFocus());
        QVERIFY(back ? w.other->hasFocus() : after->hasFocus());
    }

    // Escape pressed in the picker must reach the dialog, which rejects exactly once and hides.
    void escapeClosesDialog()
    {
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *picker = new DatePicker(&dialog);
        layout->addWidget(picker);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        picker->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(picker->hasFocus());
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        QTest::keyClick(picker, Qt::Key_Escape);
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    // Losing focus must replace the stale year-2000 range with one ending today and starting 365
    // days earlier.
    void focusChangeRenewsRange()
    {
        testutil::FocusWindow w;
        auto *picker = w.add(new DatePicker);
        picker->setDateRange(QDate(2000, 1, 1), QDate(2000, 12, 31));   // a range from another day
        QVERIFY(w.activate());
        picker->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(picker->hasFocus());
        w.focusAway();
        const QDate today = QDate::currentDate();
        QCOMPARE(picker->minimumDate(), today.addDays(-365));
        QCOMPARE(picker->maximumDate(), today);
    }
};

QTEST_MAIN(TestDatePicker)
#include "tst_datepicker.moc"
