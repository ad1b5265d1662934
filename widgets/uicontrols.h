/*
 * Declares a stateless helper that prepares option combo boxes and groups made of a slider, a spin
 * box and two range labels. Each fill method has a retranslate counterpart that takes the same
 * kind of box, and the two threshold setups share one private routine.
 */
#pragma once

#include <QObject>
#include <QString>

// Forward declarations are enough because the interface only passes pointers, so any source that
// uses these classes' members must include their full headers.
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class ThresholdSlider;

// Fills the option combo boxes (texts plus the unit's codes as item data) and
// sets up slider/spin-box pairs with their range labels. Holds no state.
class UIControls : public QObject
{
    Q_OBJECT

public:
    explicit UIControls(QObject *parent = nullptr);

    void fillEnabledDisabled(QComboBox *box);
    void fillWeighting(QComboBox *box);
    void fillResponse(QComboBox *box);
    void fillTimeSlots(QComboBox *box);
    void fillTheaterMode(QComboBox *box);
    void fillSanctionDisplay(QComboBox *box);

    void retranslateEnabledDisabled(QComboBox *box);
    void retranslateWeighting(QComboBox *box);
    void retranslateResponse(QComboBox *box);
    void retranslateTimeSlots(QComboBox *box);
    void retranslateTheaterMode(QComboBox *box);
    void retranslateSanctionDisplay(QComboBox *box);

    // Arguments come maximum before minimum, matching the maxLabel, minLabel order, and both are
    // int, so swapping them at a call site is not caught by the types.
    void setupSliderSpinBox(QSlider *slider, QSpinBox *spinBox, QLabel *maxLabel, QLabel *minLabel,
                            int maximum, int minimum, const QString &prefix, const QString &suffix);
    void setupThresholdSliderGrYe(ThresholdSlider *slider, QSpinBox *spinBox, QLabel *maxLabel,
                                  QLabel *minLabel, int maximum, int minimum, const QString &prefix,
                                  const QString &suffix);
    void setupThresholdSliderYeRd(ThresholdSlider *slider, QSpinBox *spinBox, QLabel *maxLabel,
                                  QLabel *minLabel, int maximum, int minimum, const QString &prefix,
                                  const QString &suffix);

    void setRangeLabels(QLabel *maxLabel, QLabel *minLabel, int maximum, int minimum,
                        const QString &prefix, const QString &suffix);
    void setThresholdRangeLabels(QLabel *maxLabel, QLabel *minLabel, int maximum, int minimum,
                                 const QString &prefix, const QString &suffix);

private:
    // Takes the same parameters as the two public threshold setups plus the grYe flag, which picks
    // between the variants those public names stand for.
    void setupThresholdSlider(ThresholdSlider *slider, QSpinBox *spinBox, bool grYe, QLabel *maxLabel,
                              QLabel *minLabel, int maximum, int minimum, const QString &prefix,
                              const QString &suffix);
    // Being static, it uses no instance data and addresses a single combo entry by its position.
    static void setItemText(QComboBox *box, int index, const QString &text);
};
