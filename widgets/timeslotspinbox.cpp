/*
 * Holds the -30..0 dB level correction of one weekday and display. Each value change is reported
 * at once through CorrectionChanged, together with the day and display that address it.
 * MouseUpEvent repeats the last value when editing ends or on Enter.
 */
#include "widgets/timeslotspinbox.h"

#include "widgets/editevents.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaType>

TimeSlotSpinBox::TimeSlotSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    // Registered so that the int8_t and uint8_t signal arguments can pass through queued
    // connections.
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<int8_t>("int8_t");
    setSingleStep(1);
    setMinimum(-30);
    setMaximum(0);
    installEventFilter(this);
    // The text field receives its own mouse and key events, so it is filtered as well.
    lineEdit()->installEventFilter(this);
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &TimeSlotSpinBox::reemitValueChanged);
}

void TimeSlotSpinBox::reemitValueChanged(int NewValue)
{
    // The narrowing cast is lossless, because the range keeps the value within -30..0.
    m_lastCorrection = static_cast<int8_t>(NewValue);
    emit CorrectionChanged(m_lastCorrection, m_day, m_displayNr);
}

bool TimeSlotSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this || watched == lineEdit()) {
        if (endsEditing(event))
            emit MouseUpEvent(m_lastCorrection, m_day, m_displayNr);
        // Returning false lets the box handle every event as usual.
        return false;
    }
    return QSpinBox::eventFilter(watched, event);
}

void TimeSlotSpinBox::keyPressEvent(QKeyEvent *event)
{
    QSpinBox::keyPressEvent(event);
    if (isEnterKey(event))
        emit MouseUpEvent(m_lastCorrection, m_day, m_displayNr);
}

void TimeSlotSpinBox::focusOutEvent(QFocusEvent *event)
{
    // The spin box would put its value back into a text that is not one
    // (an emptied field) on every focus loss; the user is coming back.
    if (isPassingFocusLoss(event)) {
        lineEdit()->event(event);
        QWidget::focusOutEvent(event);
        return;
    }
    QSpinBox::focusOutEvent(event);
}
