// Combo fillers, retranslators and slider/spin-box range set-up.

#include "widgets/st_slider.h"
#include "widgets/st_spinbox.h"
#include "widgets/thresholdslider.h"
#include "widgets/uicontrols.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QTranslator>
#include <QtTest>

namespace {

using Filler = void (UIControls::*)(QComboBox *);

// Pairs a fill member with its matching retranslate member, so one string key in a data row
// selects both routines under test.
struct Routines {
    Filler fill;
    Filler retranslate;
};

// Builds the lookup table once, on the first call, as a function-local static. Each row's routine
// string must be one of these keys, because QHash::value returns a value-initialised Routines,
// with null member pointers, for any other key.
const QHash<QString, Routines> &routines()
{
    static const QHash<QString, Routines> table = {
        {"EnabledDisabled", {&UIControls::fillEnabledDisabled, &UIControls::retranslateEnabledDisabled}},
        {"Weighting", {&UIControls::fillWeighting, &UIControls::retranslateWeighting}},
        {"Response", {&UIControls::fillResponse, &UIControls::retranslateResponse}},
        {"TimeSlots", {&UIControls::fillTimeSlots, &UIControls::retranslateTimeSlots}},
        {"TheaterMode", {&UIControls::fillTheaterMode, &UIControls::retranslateTheaterMode}},
        {"SanctionDisplay", {&UIControls::fillSanctionDisplay, &UIControls::retranslateSanctionDisplay}},
    };
    return table;
}

// A catalogue for the "UIControls" context that translates word by word.
class WordTranslator : public QTranslator
{
public:
    // Answers only for the "UIControls" context and ignores disambiguation and plural count.
    // Unknown words give an empty string, and QCoreApplication::translate then falls back to the
    // source text. The keys are the fragments the routines are expected to translate one by one:
    // "Leq " and "sec" together give "Mittel Sek" for "Leq sec".
    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "UIControls") != 0)
            return QString();
        return words.value(QString::fromUtf8(sourceText));
    }
    // The base class reports a translator that loaded no file as empty; this catalogue keeps its
    // words in the hash below instead.
    bool isEmpty() const override { return false; }

    QHash<QString, QString> words = {
        {"Enabled", "An"}, {"Disabled", "Aus"}, {"A-weighted", "A-bewertet"}, {"C-weighted", "C-bewertet"},
        {"Unweighted", "Linear"}, {"Slow", "Langsam"}, {"Fast", "Schnell"}, {"Leq ", "Mittel "},
        {"sec", "Sek"}, {"min", "Min"}, {"Time Slot", "Zeitfenster"}, {"Orange", "Orange"},
        {"Red", "Rot"}, {"Display", "Anzeige"},
    };
};

// Item texts in combo order, so a comparison also checks the order of the entries.
QStringList texts(const QComboBox &box)
{
    QStringList list;
    for (int i = 0; i < box.count(); ++i)
        list << box.itemText(i);
    return list;
}

// Item data as ints; an item with no data reads as 0 through toInt.
QList<int> codes(const QComboBox &box)
{
    QList<int> list;
    for (int i = 0; i < box.count(); ++i)
        list << box.itemData(i).toInt();
    return list;
}

} // namespace

class TestUIControls : public QObject
{
    Q_OBJECT

private slots:
    // The appends column marks routines whose second call adds another full set of entries instead
    // of clearing the box first. The codes are the item data, for example 16, 10, 254, 255 for the
    // response entries. The translated column is read only by retranslators.
    void fillers_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<bool>("appends");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<QStringList>("translated");
        QTest::newRow("enabled/disabled") << "EnabledDisabled" << false << QStringList{"Enabled", "Disabled"}
                                          << QList<int>{1, 0} << QStringList{"An", "Aus"};
        QTest::newRow("weighting") << "Weighting" << false << QStringList{"A-weighted", "C-weighted", "Unweighted"}
                                   << QList<int>{0, 1, 2} << QStringList{"A-bewertet", "C-bewertet", "Linear"};
        QTest::newRow("response") << "Response" << false << QStringList{"Slow", "Fast", "Leq sec", "Leq min"}
                                  << QList<int>{16, 10, 254, 255}
                                  << QStringList{"Langsam", "Schnell", "Mittel Sek", "Mittel Min"};
        QTest::newRow("time slots") << "TimeSlots" << true << QStringList{"Time Slot 1", "Time Slot 2", "Time Slot 3"}
                                    << QList<int>{0, 1, 2}
                                    << QStringList{"Zeitfenster 1", "Zeitfenster 2", "Zeitfenster 3"};
        QTest::newRow("theater mode") << "TheaterMode" << false
                                      << QStringList{"Disabled", "Orange Display", "Red Display"} << QList<int>{0, 1, 2}
                                      << QStringList{"Aus", "Orange Anzeige", "Rot Anzeige"};
        QTest::newRow("sanction display") << "SanctionDisplay" << true
                                          << QStringList{"Display 1", "Display 2", "Display 3", "Disabled"}
                                          << QList<int>{0, 1, 2, 3}
                                          << QStringList{"Anzeige 1", "Anzeige 2", "Anzeige 3", "Aus"};
    }
    // Runs each fill routine twice on the same combo box: once to check texts and codes, once to
    // see how it treats entries already present.
    void fillers()
    {
        QFETCH(QString, routine);
        QFETCH(bool, appends);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, codes);
        const Routines r = routines().value(routine);
        UIControls ui;
        QComboBox box;
        (ui.*r.fill)(&box);
        QCOMPARE(::texts(box), texts);
        QCOMPARE(::codes(box), codes);

        // Called again: either starts afresh or appends a second set.
        (ui.*r.fill)(&box);
        // For example, TimeSlots has 3 entries and appends, so it expects 6; a routine that starts
        // afresh keeps 3.
        QCOMPARE(box.count(), texts.size() * (appends ? 2 : 1));
        // Only the first set's codes are compared, so the codes of an appended second set are not
        // checked.
        QCOMPARE(::codes(box).mid(0, codes.size()), codes);
    }

    // Reuses the filler rows so both tests cover the same routines; the appends column is simply
    // not fetched here.
    void retranslators_data()
    {
        fillers_data();
    }
    void retranslators()
    {
        QFETCH(QString, routine);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, codes);
        QFETCH(QStringList, translated);
        const Routines r = routines().value(routine);
        UIControls ui;
        QComboBox box;
        (ui.*r.fill)(&box);
        // Selects the second entry, so the test can see that retranslating renames the entries in
        // place and does not reset the selection.
        box.setCurrentIndex(1);

        WordTranslator catalogue;
        // installTranslator returns false if the translator is not installed, which would make the
        // translated comparisons meaningless.
        QVERIFY(QCoreApplication::installTranslator(&catalogue));
        (ui.*r.retranslate)(&box);
        QCOMPARE(::texts(box), translated);
        QCOMPARE(::codes(box), codes);
        QCOMPARE(box.currentIndex(), 1);

        // A fresh fill under the catalogue gives the same texts.
        QComboBox fresh;
        (ui.*r.fill)(&fresh);
        // Shows that fill and retranslate produce the same wording from the same catalogue.
        QCOMPARE(::texts(fresh), translated);

        // Once no translator answers, translate returns the source text, so retranslating has to
        // restore the original English texts.
        QCoreApplication::removeTranslator(&catalogue);
        (ui.*r.retranslate)(&box);
        QCOMPARE(::texts(box), texts);
    }

    // The rows pin down the prefix rule. setRangeLabels gives the maximum the prefix even when it
    // is negative ("+-1dB") but drops it from a negative minimum ("-12dB"), and 0 keeps it
    // ("+0dB"). setThresholdRangeLabels always adds it ("+-5dB").
    void rangeLabels_data()
    {
        QTest::addColumn<bool>("threshold");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("maxText");
        QTest::addColumn<QString>("minText");
        QTest::newRow("microphone correction") << false << 12 << -12 << "+" << "dB" << "+12dB" << "-12dB";
        QTest::newRow("zero keeps the prefix") << false << 12 << 0 << "+" << "dB" << "+12dB" << "+0dB";
        QTest::newRow("Leq minutes") << false << 60 << 1 << "" << "min" << "60min" << "1min";
        QTest::newRow("illumination") << false << 100 << 10 << "" << "%" << "100%" << "10%";
        QTest::newRow("negative maximum") << false << -1 << -12 << "+" << "dB" << "+-1dB" << "-12dB";
        QTest::newRow("threshold") << true << 110 << 30 << "+" << "dB" << "+110dB" << "+30dB";
        QTest::newRow("threshold, negative minimum") << true << 10 << -5 << "+" << "dB" << "+10dB" << "+-5dB";
    }
    void rangeLabels()
    {
        QFETCH(bool, threshold);
        QFETCH(int, maximum);
        QFETCH(int, minimum);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, maxText);
        QFETCH(QString, minText);
        UIControls ui;
        QLabel maxLabel, minLabel;
        // Both routines take the maximum before the minimum.
        if (threshold)
            ui.setThresholdRangeLabels(&maxLabel, &minLabel, maximum, minimum, prefix, suffix);
        else
            ui.setRangeLabels(&maxLabel, &minLabel, maximum, minimum, prefix, suffix);
        QCOMPARE(maxLabel.text(), maxText);
        QCOMPARE(minLabel.text(), minText);
    }

    // setupSliderSpinBox is passed 12 then -12, maximum first, and both controls must end up with
    // the range -12 to 12.
    void sliderSpinBoxPair()
    {
        UIControls ui;
        st_slider slider;
        st_spinbox spin;
        QLabel maxLabel, minLabel;
        ui.setupSliderSpinBox(&slider, &spin, &maxLabel, &minLabel, 12, -12, "+", "dB");
        QCOMPARE(spin.minimum(), -12);
        QCOMPARE(spin.maximum(), 12);
        QCOMPARE(slider.minimum(), -12);
        QCOMPARE(slider.maximum(), 12);
        QCOMPARE(minLabel.text(), QStringLiteral("-12dB"));
        // Checks the link in both directions: the spin box moves the slider, and the slider moves
        // the spin box.
        spin.setValue(-7);
        QCOMPARE(slider.value(), -7);
        slider.setValue(9);
        QCOMPARE(spin.value(), 9);
    }

    void thresholdPair_data()
    {
        QTest::addColumn<bool>("grYe");
        QTest::newRow("green/yellow") << true;
        QTest::newRow("yellow/red") << false;
    }
    void thresholdPair()
    {
        QFETCH(bool, grYe);
        UIControls ui;
        ThresholdSlider slider;
        st_spinbox spin;
        QLabel maxLabel, minLabel;
        // Starts the slider in the opposite limit mode, so the check below proves that the setup
        // routine sets the mode itself.
        slider.setGrYeLimit(!grYe);
        if (grYe)
            ui.setupThresholdSliderGrYe(&slider, &spin, &maxLabel, &minLabel, 110, 30, "+", "dB");
        else
            ui.setupThresholdSliderYeRd(&slider, &spin, &maxLabel, &minLabel, 130, 70, "+", "dB");
        QCOMPARE(slider.GrYeLimit(), grYe);
        QCOMPARE(slider.minimum(), spin.minimum());
        QCOMPARE(slider.maximum(), spin.maximum());
        QCOMPARE(minLabel.text(), grYe ? QStringLiteral("+30dB") : QStringLiteral("+70dB"));
        QCOMPARE(maxLabel.text(), grYe ? QStringLiteral("+110dB") : QStringLiteral("+130dB"));

        // The spin box goes through the limit check, the slider back to the box.
        slider.setValueAndLimit(90, 90);
        QCOMPARE(spin.value(), 90);
        // A value on the permitted side of the limit passes through: below 90 in green/yellow
        // mode, above 90 in yellow/red mode.
        spin.setValue(grYe ? 85 : 95);
        QCOMPARE(slider.value(), grYe ? 85 : 95);
        // A value on the wrong side of the limit is refused: the slider stays at 90 and the spin
        // box is put back to 90.
        spin.setValue(grYe ? 100 : 80);
        QCOMPARE(slider.value(), 90);
        QCOMPARE(spin.value(), 90);
    }
};

// QTEST_MAIN supplies main() and runs every private slot; the moc include is needed because a
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestUIControls)
#include "tst_uicontrols.moc"
