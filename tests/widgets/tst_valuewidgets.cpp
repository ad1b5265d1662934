// Report-on-release spin box and slider, equaliser slider and label, menu
// buttons and legend check box.

#include "widgets/checkboxst.h"
#include "widgets/clseqlabel.h"
#include "widgets/clseqslider.h"
#include "widgets/pushbuttonmenu.h"
#include "widgets/radiobuttonmenu.h"
#include "widgets/st_slider.h"
#include "widgets/st_spinbox.h"
#include "widgets/thresholdslider.h"

#include "widgettestutil.h"

#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QtTest>

using testutil::FocusWindow;

// Checks that the value widgets report a user change once, when the interaction ends (release or
// focus loss), and not on every step.
class TestValueWidgets : public QObject
{
    Q_OBJECT

private:
    // One report-on-release control of either kind in a focus window.
    struct Control {
        // Holds the control and gives the tests activate, focusAway and the focus target used in
        // them.
        FocusWindow window;
        // makeControl sets exactly one of the two pointers, and widget, value and setValue choose
        // their branch by whether spin is non-null.
        st_spinbox *spin = nullptr;
        st_slider *slider = nullptr;
        // The cast gives both branches of the conditional the common type QWidget*.
        QWidget *widget() const { return spin ? static_cast<QWidget *>(spin) : slider; }
        int value() const { return spin ? spin->value() : slider->value(); }
        void setValue(int v) { spin ? spin->setValue(v) : slider->setValue(v); }
    };
    // Any kind other than "spinbox" makes a slider. The range 0 to 100 holds the test values 42
    // and 50, and the horizontal orientation makes Key_Right step the slider up.
    static void makeControl(Control &c, const QString &kind)
    {
        if (kind == QLatin1String("spinbox")) {
            c.spin = c.window.add(new st_spinbox);
            c.spin->setRange(0, 100);
        } else {
            c.slider = c.window.add(new st_slider);
            c.slider->setOrientation(Qt::Horizontal);
            c.slider->setRange(0, 100);
        }
    }
    // The spied object is the control itself; both control types declare MouseUpEvent(int).
    static QObject *reporter(const Control &c)
    {
        return c.widget();
    }

private slots:
    void keyOrWheelReportsOnFocusOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("action");
        QTest::newRow("spin box, key up") << "spinbox" << "key";
        QTest::newRow("spin box, wheel") << "spinbox" << "wheel";
        QTest::newRow("slider, key right") << "slider" << "key";
        QTest::newRow("slider, wheel") << "slider" << "wheel";
    }
    void keyOrWheelReportsOnFocusOut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        Control c;
        makeControl(c, kind);
        // Set before the spy exists, so this programmatic change is never counted.
        c.setValue(42);
        QVERIFY(c.window.activate());
        c.widget()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(c.widget()->hasFocus());

        QSignalSpy spy(reporter(c), SIGNAL(MouseUpEvent(int)));
        if (action == QLatin1String("key")) {
            // Key_Up steps a spin box and Key_Right a horizontal slider; two steps leave the value
            // clearly above 42.
            QTest::keyClick(c.widget(), c.spin ? Qt::Key_Up : Qt::Key_Right);
            QTest::keyClick(c.widget(), c.spin ? Qt::Key_Up : Qt::Key_Right);
        } else {
            testutil::sendWheel(c.widget(), 120);
            testutil::sendWheel(c.widget(), 120);
        }
        QVERIFY(c.value() > 42);
        // While the control keeps the focus, no step may be reported.
        QCOMPARE(spy.count(), 0);

        c.window.focusAway();
        QTRY_VERIFY(!c.widget()->hasFocus());
        // Losing the focus gives exactly one report, and it carries the final value, not the first
        // step's.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), c.value());
    }

    // A wheel turn over a control without the focus gives it the focus, as
    // it does a spin box; the change is reported once, when the focus leaves.
    void wheelWithoutFocusReportsOnFocusOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("spin box") << "spinbox";
        QTest::newRow("slider") << "slider";
        QTest::newRow("equaliser slider") << "eq";
        QTest::newRow("threshold slider") << "threshold";
    }
    // Takes the signal by name because the controls report through different signals:
    // MouseUpEvent, NewLevel(int, int) for the equaliser slider, and MouseEventUp for the
    // threshold slider.
    void wheelWithoutFocusReportsOnFocusOut()
    {
        QFETCH(QString, kind);
        testutil::FocusWindow window;
        QAbstractSpinBox *spin = nullptr;
        QAbstractSlider *slider = nullptr;
        const char *report = SIGNAL(MouseUpEvent(int));
        if (kind == QLatin1String("spinbox")) {
            auto *s = window.add(new st_spinbox);
            s->setRange(0, 100);
            s->setValue(42);
            spin = s;
        } else if (kind == QLatin1String("slider")) {
            slider = window.add(new st_slider);
        } else if (kind == QLatin1String("eq")) {
            slider = window.add(new clsEqSlider);
            report = SIGNAL(NewLevel(int, int));
        } else {
            auto *t = window.add(new ThresholdSlider);
            t->setRange(0, 100);
            t->setValueAndLimit(42, 30); // yellow/red: kept at or above 30
            slider = t;
            report = SIGNAL(MouseEventUp(int));
        }
        // Applies to the threshold slider too, so its range and value are set again after
        // setValueAndLimit; 42 still lies on the permitted side of its limit of 30.
        if (slider) {
            slider->setOrientation(Qt::Horizontal);
            slider->setRange(0, 100);
            slider->setValue(42);
        }
        QWidget *control = spin ? static_cast<QWidget *>(spin) : slider;
        // QAbstractSpinBox has no value(), so the spin box is read through the st_spinbox it was
        // created as.
        auto value = [&] { return spin ? static_cast<st_spinbox *>(spin)->value() : slider->value(); };
        QVERIFY(window.activate());
        // Moves the focus elsewhere first, so the wheel event reaches a control that does not have
        // the focus.
        window.focusAway();
        QTRY_VERIFY(window.other->hasFocus());
        QSignalSpy spy(control, report);

        testutil::userWheel(control, 120);
        QVERIFY(value() > 42);
        // The focus may land on a child, such as the spin box's line edit, so an ancestor of the
        // focus widget also counts.
        QTRY_VERIFY(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(spy.count(), 0);

        window.focusAway();
        QTRY_VERIFY(window.other->hasFocus());
        QCOMPARE(spy.count(), 1);
        // The first signal argument is the value for every kind; NewLevel also carries the
        // slider's index as its second argument.
        QCOMPARE(spy.at(0).at(0).toInt(), value());
    }

    // A start of -1 leaves the value untouched, so the report must carry the default of 0. The
    // "release" rows send a release with no press, and even that must be reported once.
    void releaseReportsOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("spin box up arrow") << "spinbox" << "up" << 42 << 43;
        QTest::newRow("spin box down arrow") << "spinbox" << "down" << 42 << 41;
        QTest::newRow("spin box text field") << "spinbox" << "text" << 42 << 42;
        QTest::newRow("spin box unchanged") << "spinbox" << "release" << 42 << 42;
        QTest::newRow("slider unchanged") << "slider" << "release" << 42 << 42;
        QTest::newRow("spin box never changed") << "spinbox" << "release" << -1 << 0;
        QTest::newRow("slider never changed") << "slider" << "release" << -1 << 0;
    }
    void releaseReportsOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, where);
        QFETCH(int, start);
        QFETCH(int, expected);
        Control c;
        makeControl(c, kind);
        if (start >= 0)
            c.setValue(start);
        QVERIFY(c.window.activate());
        QSignalSpy spy(reporter(c), SIGNAL(MouseUpEvent(int)));

        if (where == QLatin1String("up") || where == QLatin1String("down")) {
            // Takes the arrow rectangle from the current style, so the click hits the up or down
            // arrow whatever style is in use. The option fields match a spin box with both steps
            // enabled.
            QStyleOptionSpinBox opt;
            opt.initFrom(c.spin);
            opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame
                              | QStyle::SC_SpinBoxEditField;
            opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            opt.frame = c.spin->hasFrame();
            const QRect r = c.spin->style()->subControlRect(
                QStyle::CC_SpinBox, &opt, where == QLatin1String("up") ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown,
                c.spin);
            // A click is a press followed by a release; the arrow press steps once, for example
            // from 42 to 43.
            QTest::mouseClick(c.spin, Qt::LeftButton, Qt::NoModifier, r.center());
        } else if (where == QLatin1String("text")) {
            QLineEdit *edit = c.spin->findChild<QLineEdit *>();
            QVERIFY(edit);
            // Clicking into the text field leaves the value alone but must still report it once.
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        } else {
            QTest::mouseRelease(c.widget(), Qt::LeftButton, Qt::NoModifier, c.widget()->rect().center());
        }
        // With no start value, the value is compared with itself, so only the reported value is
        // checked.
        QCOMPARE(c.value(), start >= 0 ? expected : c.value());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), expected);
    }

    // A limit below the current value of 50 is reported once and pulls the value down to it. A
    // limit at or above the value reports nothing and leaves the value where it is.
    void setMaxLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("shown");
        QTest::newRow("spin box, below value") << "spinbox" << 40 << 1 << 40;
        QTest::newRow("spin box, at value") << "spinbox" << 50 << 0 << 50;
        QTest::newRow("spin box, above value") << "spinbox" << 60 << 0 << 50;
        QTest::newRow("slider, below value") << "slider" << 40 << 1 << 40;
        QTest::newRow("slider, at value") << "slider" << 50 << 0 << 50;
    }
    void setMaxLimit()
    {
        QFETCH(QString, kind);
        QFETCH(int, limit);
        QFETCH(int, reports);
        QFETCH(int, shown);
        Control c;
        makeControl(c, kind);
        c.setValue(50);
        QCOMPARE(c.spin ? c.spin->MaxLimit() : c.slider->MaxLimit(), 99);   // construction maximum
        QSignalSpy spy(reporter(c), SIGNAL(MouseUpEvent(int)));
        // The report comes before the control moves, so the owner stores the
        // value the control is about to take.
        QList<int> valueAtReport;
        if (c.spin)
            connect(c.spin, &st_spinbox::MouseUpEvent, this, [&] { valueAtReport << c.value(); });
        else
            connect(c.slider, &st_slider::MouseUpEvent, this, [&] { valueAtReport << c.value(); });

        // Both branches are void calls, so the conditional expression serves only to pick the
        // control.
        c.spin ? c.spin->setMaxLimit(limit) : c.slider->setMaxLimit(limit);
        QCOMPARE(spy.count(), reports);
        if (reports) {
            // The report carries the new limit, for example 40, not the old value.
            QCOMPARE(spy.at(0).at(0).toInt(), limit);
            QCOMPARE(valueAtReport, QList<int>{50});
        }
        QCOMPARE(c.value(), shown);
        QCOMPARE(c.spin ? c.spin->MaxLimit() : c.slider->MaxLimit(), limit);
    }

    // The slider and one label share index 7, and the other label has index 8. The test expects
    // setEqValue to change only the label whose index matches the index sent with the level.
    void eqSliderReportsToLabel()
    {
        FocusWindow w;
        auto *slider = w.add(new clsEqSlider);
        auto *label = w.add(new clsEqLabel);
        auto *otherLabel = w.add(new clsEqLabel);
        slider->setOrientation(Qt::Vertical);
        slider->setRange(-12, 12);
        slider->setIndex(7);
        label->setIndex(7);
        otherLabel->setIndex(8);
        otherLabel->setText(QStringLiteral("kept"));
        connect(slider, &clsEqSlider::LevelChanged, label, &clsEqLabel::setEqValue);
        connect(slider, &clsEqSlider::LevelChanged, otherLabel, &clsEqLabel::setEqValue);
        QSignalSpy level(slider, &clsEqSlider::LevelChanged);
        QSignalSpy final(slider, &clsEqSlider::NewLevel);

        // Set by the owner: the label follows, nothing is reported as final.
        slider->setValue(-5);
        QCOMPARE(level.count(), 1);
        QCOMPARE(final.count(), 0);
        QCOMPARE(label->text(), QStringLiteral("-5"));
        QCOMPARE(otherLabel->text(), QStringLiteral("kept"));

        // A release without a change reports the unchanged value, tagged.
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, slider->rect().center());
        QCOMPARE(level.count(), 2);
        QCOMPARE(final.count(), 1);
        // NewLevel carries the level first and the slider's index second.
        QCOMPARE(final.at(0), (QList<QVariant>{-5, 7}));
        QCOMPARE(level.at(1), (QList<QVariant>{-5, 7}));

        // A direct call with the matching index updates the label as the signal would.
        label->setEqValue(3, 7);
        QCOMPARE(label->text(), QStringLiteral("3"));
    }

    void eqSliderReportsOnFocusOut()
    {
        FocusWindow w;
        auto *slider = w.add(new clsEqSlider);
        slider->setRange(-12, 12);
        // The index has no bounds check in this test; 30 only has to come back as the second
        // NewLevel argument.
        slider->setIndex(30);
        QVERIFY(w.activate());
        slider->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(slider->hasFocus());
        QSignalSpy final(slider, &clsEqSlider::NewLevel);
        QTest::keyClick(slider, Qt::Key_Up);
        QCOMPARE(final.count(), 0);
        w.focusAway();
        // Losing the focus gives exactly one final report, tagged with the slider's value and
        // index.
        QCOMPARE(final.count(), 1);
        QCOMPARE(final.at(0), (QList<QVariant>{slider->value(), 30}));
    }

    // An index of -1 means that the matching signal must not be sent. Radio buttons are given only
    // a control index, so they never ask for a menu page.
    void menuButtons_data()
    {
        QTest::addColumn<bool>("radio");
        QTest::addColumn<int>("menuIndex");
        QTest::addColumn<int>("controlIndex");
        QTest::addColumn<QList<int>>("menuPages");
        QTest::addColumn<QList<int>>("controlPages");
        QTest::newRow("push, live") << false << 1 << 0 << QList<int>{1} << QList<int>{0};
        QTest::newRow("push, configuration") << false << 0 << -1 << QList<int>{0} << QList<int>{};
        QTest::newRow("push, none") << false << -1 << -1 << QList<int>{} << QList<int>{};
        QTest::newRow("radio, displays") << true << -1 << 1 << QList<int>{} << QList<int>{1};
        QTest::newRow("radio, none") << true << -1 << -1 << QList<int>{} << QList<int>{};
    }
    void menuButtons()
    {
        QFETCH(bool, radio);
        QFETCH(int, menuIndex);
        QFETCH(int, controlIndex);
        QFETCH(QList<int>, menuPages);
        QFETCH(QList<int>, controlPages);
        FocusWindow w;
        QAbstractButton *button;
        if (radio) {
            auto *b = w.add(new RadiobuttonMenu);
            b->setControlIndex(controlIndex);
            w.add(new RadiobuttonMenu)->setControlIndex(5);   // the sub-menu's other choices
            button = b;
        } else {
            auto *b = w.add(new PushbuttonMenu);
            b->setMenuIndex(menuIndex);
            b->setControlIndex(controlIndex);
            button = b;
        }
        button->setText(QStringLiteral("Menu"));
        QSignalSpy menuSpy(button, SIGNAL(ShowMenuPage(int)));
        QSignalSpy controlSpy(button, SIGNAL(ShowMenuControlPage(int)));
        QVERIFY(w.activate());

        // Twice: a radio button that is already selected is driven by the click.
        QPoint at = button->rect().center();
        if (radio) {
            QStyleOptionButton opt;
            opt.initFrom(button);
            at = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, button).center();
        }
        // The expected counts grow by the list size each round: for example, "push, live" expects
        // one menu signal after the first click and two after the second.
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
            QCOMPARE(menuSpy.count(), menuPages.size() * (round + 1));
            QCOMPARE(controlSpy.count(), controlPages.size() * (round + 1));
        }
        // Every emission carries the page of that row; value(0) is read only when the list has an
        // entry, because an empty list leaves the spy empty.
        for (int i = 0; i < menuSpy.count(); ++i)
            QCOMPARE(menuSpy.at(i).at(0).toInt(), menuPages.value(0));
        for (int i = 0; i < controlSpy.count(); ++i)
            QCOMPARE(controlSpy.at(i).at(0).toInt(), controlPages.value(0));
        if (radio)
            QVERIFY(button->isChecked());
    }

    // With both indexes set, one click must ask for the menu page before the control page, in that
    // order.
    void pushButtonAsksMenuPageFirst()
    {
        PushbuttonMenu b;
        b.setMenuIndex(4);
        b.setControlIndex(4);
        QStringList order;
        connect(&b, &PushbuttonMenu::ShowMenuPage, this, [&](int i) { order << QStringLiteral("menu %1").arg(i); });
        connect(&b, &PushbuttonMenu::ShowMenuControlPage, this,
                [&](int i) { order << QStringLiteral("control %1").arg(i); });
        // click() emits its signals synchronously, so the order list is complete when the next
        // line runs.
        b.click();
        QCOMPARE(order, (QStringList{QStringLiteral("menu 4"), QStringLiteral("control 4")}));
    }

    // Without a title the legend begins with "ST", and without a type it ends in "dB". Setting
    // neither leaves the form text as it was. The slot step passes its whole text as the type,
    // even if it contains " - ".
    void legendCheckBox_data()
    {
        QTest::addColumn<QStringList>("steps");   // "t:<title>" or "y:<type>" or "s:<slot type>"
        QTest::addColumn<QString>("text");
        QTest::newRow("form text untouched") << QStringList{} << "form";
        QTest::newRow("title only") << QStringList{"t:Display 1"} << "Display 1 - dB";
        QTest::newRow("type only") << QStringList{"y:dB(A)"} << "ST - dB(A)";
        QTest::newRow("title then type") << QStringList{"t:Average A-weighted", "y:dB(A)"} << "Average A-weighted - dB(A)";
        QTest::newRow("type then title") << QStringList{"y:dB(A)", "t:Average A-weighted"} << "Average A-weighted - dB(A)";
        QTest::newRow("empty type") << QStringList{"t:Display 2", "y:"} << "Display 2 - ";
        QTest::newRow("type through slot") << QStringList{"t:Display 3", "s:dB(C) - Leq(30sec)"}
                                           << "Display 3 - dB(C) - Leq(30sec)";
    }
    void legendCheckBox()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        checkBoxST box;
        box.setText(QStringLiteral("form"));
        for (const QString &s : steps) {
            // Strips the two-character step tag, so "y:" yields an empty type.
            const QString arg = s.mid(2);
            if (s.startsWith(QLatin1String("t:")))
                box.setLegendTitle(arg);
            else if (s.startsWith(QLatin1String("y:")))
                box.setLegendType(arg);
            else
                QMetaObject::invokeMethod(&box, "NewLegendType", Q_ARG(QString, arg));
        }
        QCOMPARE(box.text(), text);
    }
};

// QTEST_MAIN supplies main() for this test object, and the moc include is needed because the
// Q_OBJECT class is defined in the .cpp file.
QTEST_MAIN(TestValueWidgets)
#include "tst_valuewidgets.moc"
