/*
 * Fills combo boxes whose item data are the unit's codes, and later rewrites only their texts for
 * a new language. Each fill method and its retranslate method must keep the same item order,
 * because retranslation rewrites text by index and leaves the data alone. Also pairs a slider with
 * a spin box over one range and writes the end labels. For threshold pairs, the spin box goes
 * through ThresholdSlider, so that the partner limit holds in both widgets.
 */
#include "widgets/uicontrols.h"

#include "widgets/thresholdslider.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

UIControls::UIControls(QObject *parent)
    : QObject(parent)
{
}

// Texts are built as in the fillers: each word translated on its own, then joined.

void UIControls::fillEnabledDisabled(QComboBox *box)
{
    box->clear();
    // Data 1 means enabled and 0 means disabled, the reverse of the item order.
    box->addItem(tr("Enabled"), 1);
    box->addItem(tr("Disabled"), 0);
}

void UIControls::fillWeighting(QComboBox *box)
{
    box->clear();
    // The data are the weighting byte of SampleDisplaySetting: 0 for A, 1 for C, and 2 for
    // unweighted.
    box->addItem(tr("A-weighted"), 0);
    box->addItem(tr("C-weighted"), 1);
    box->addItem(tr("Unweighted"), 2);
}

void UIControls::fillResponse(QComboBox *box)
{
    box->clear();
    // The data are the logged response codes (16 slow, 10 fast, 254 Leq seconds, 255 Leq minutes),
    // which are not in item order, so items are found by their data.
    box->addItem(tr("Slow"), 16);
    box->addItem(tr("Fast"), 10);
    box->addItem(tr("Leq ") + tr("sec"), 254);
    box->addItem(tr("Leq ") + tr("min"), 255);
}

void UIControls::fillTimeSlots(QComboBox *box)
{
    // The data is the zero-based slot, one less than the number in the text, e.g. "Time Slot 2"
    // carries 1.
    box->addItem(tr("Time Slot") + QStringLiteral(" 1"), 0);
    box->addItem(tr("Time Slot") + QStringLiteral(" 2"), 1);
    box->addItem(tr("Time Slot") + QStringLiteral(" 3"), 2);
}

void UIControls::fillTheaterMode(QComboBox *box)
{
    box->clear();
    // Data 0 disables the mode; 1 and 2 pick the orange or the red display.
    box->addItem(tr("Disabled"), 0);
    box->addItem(tr("Orange") + QStringLiteral(" ") + tr("Display"), 1);
    box->addItem(tr("Red") + QStringLiteral(" ") + tr("Display"), 2);
}

void UIControls::fillSanctionDisplay(QComboBox *box)
{
    // Data 0..2 is the zero-based display and 3 means disabled.
    box->addItem(tr("Display") + QStringLiteral(" 1"), 0);
    box->addItem(tr("Display") + QStringLiteral(" 2"), 1);
    box->addItem(tr("Display") + QStringLiteral(" 3"), 2);
    box->addItem(tr("Disabled"), 3);
}

void UIControls::setItemText(QComboBox *box, int index, const QString &text)
{
    // An index past the end is skipped, so a box that holds fewer items, or none yet, is left as
    // it is.
    if (index < box->count())
        box->setItemText(index, text);
}

void UIControls::retranslateEnabledDisabled(QComboBox *box)
{
    setItemText(box, 0, tr("Enabled"));
    setItemText(box, 1, tr("Disabled"));
}

void UIControls::retranslateWeighting(QComboBox *box)
{
    setItemText(box, 0, tr("A-weighted"));
    setItemText(box, 1, tr("C-weighted"));
    setItemText(box, 2, tr("Unweighted"));
}

void UIControls::retranslateResponse(QComboBox *box)
{
    setItemText(box, 0, tr("Slow"));
    setItemText(box, 1, tr("Fast"));
    setItemText(box, 2, tr("Leq ") + tr("sec"));
    setItemText(box, 3, tr("Leq ") + tr("min"));
}

void UIControls::retranslateTimeSlots(QComboBox *box)
{
    setItemText(box, 0, tr("Time Slot") + QStringLiteral(" 1"));
    setItemText(box, 1, tr("Time Slot") + QStringLiteral(" 2"));
    setItemText(box, 2, tr("Time Slot") + QStringLiteral(" 3"));
}

void UIControls::retranslateTheaterMode(QComboBox *box)
{
    setItemText(box, 0, tr("Disabled"));
    setItemText(box, 1, tr("Orange") + QStringLiteral(" ") + tr("Display"));
    setItemText(box, 2, tr("Red") + QStringLiteral(" ") + tr("Display"));
}

void UIControls::retranslateSanctionDisplay(QComboBox *box)
{
    setItemText(box, 0, tr("Display") + QStringLiteral(" 1"));
    setItemText(box, 1, tr("Display") + QStringLiteral(" 2"));
    setItemText(box, 2, tr("Display") + QStringLiteral(" 3"));
    setItemText(box, 3, tr("Disabled"));
}

void UIControls::setupSliderSpinBox(QSlider *slider, QSpinBox *spinBox, QLabel *maxLabel, QLabel *minLabel,
                                    int maximum, int minimum, const QString &prefix, const QString &suffix)
{
    spinBox->setRange(minimum, maximum);
    slider->setRange(minimum, maximum);
    // The two widgets drive each other in both directions. The echo stops because both emit
    // valueChanged only on a real change: the spin box set to 40 moves the slider to 40, and the
    // slider's signal back finds the spin box already at 40.
    connect(spinBox, SIGNAL(valueChanged(int)), slider, SLOT(setValue(int)));
    connect(slider, SIGNAL(valueChanged(int)), spinBox, SLOT(setValue(int)));
    setRangeLabels(maxLabel, minLabel, maximum, minimum, prefix, suffix);
}

void UIControls::setupThresholdSlider(ThresholdSlider *slider, QSpinBox *spinBox, bool grYe, QLabel *maxLabel,
                                      QLabel *minLabel, int maximum, int minimum, const QString &prefix,
                                      const QString &suffix)
{
    spinBox->setRange(minimum, maximum);
    slider->setRange(minimum, maximum);
    // The flag chooses whether the slider keeps values at or below its limit (green/yellow) or at
    // or above it (yellow/red).
    slider->setGrYeLimit(grYe);
    // A value typed beyond the limit is refused in setValueFromSpinbox. The slider then sets
    // itself to the limit and emits valueChanged, so the connection below puts the spin box back
    // too.
    connect(spinBox, SIGNAL(valueChanged(int)), slider, SLOT(setValueFromSpinbox(int)));
    connect(slider, SIGNAL(valueChanged(int)), spinBox, SLOT(setValue(int)));
    setThresholdRangeLabels(maxLabel, minLabel, maximum, minimum, prefix, suffix);
}

void UIControls::setupThresholdSliderGrYe(ThresholdSlider *slider, QSpinBox *spinBox, QLabel *maxLabel,
                                          QLabel *minLabel, int maximum, int minimum, const QString &prefix,
                                          const QString &suffix)
{
    setupThresholdSlider(slider, spinBox, true, maxLabel, minLabel, maximum, minimum, prefix, suffix);
}

void UIControls::setupThresholdSliderYeRd(ThresholdSlider *slider, QSpinBox *spinBox, QLabel *maxLabel,
                                          QLabel *minLabel, int maximum, int minimum, const QString &prefix,
                                          const QString &suffix)
{
    setupThresholdSlider(slider, spinBox, false, maxLabel, minLabel, maximum, minimum, prefix, suffix);
}

void UIControls::setRangeLabels(QLabel *maxLabel, QLabel *minLabel, int maximum, int minimum,
                                const QString &prefix, const QString &suffix)
{
    // A negative minimum carries its own sign, so the prefix is left out there.
    if (minimum < 0)
        minLabel->setText(QStringLiteral("%1").arg(minimum) + suffix);
    else
        minLabel->setText(prefix + QStringLiteral("%1").arg(minimum) + suffix);
    // The maximum always carries the prefix, e.g. prefix "+", maximum 10 and suffix " dB" give
    // "+10 dB".
    maxLabel->setText(prefix + QStringLiteral("%1").arg(maximum) + suffix);
}

void UIControls::setThresholdRangeLabels(QLabel *maxLabel, QLabel *minLabel, int maximum, int minimum,
                                         const QString &prefix, const QString &suffix)
{
    // Unlike setRangeLabels, both ends here always carry the prefix, even a negative minimum.
    minLabel->setText(prefix + QStringLiteral("%1").arg(minimum) + suffix);
    maxLabel->setText(prefix + QStringLiteral("%1").arg(maximum) + suffix);
}
