#include "widgets/timeslotspinbox.h"

#include "widgets/editevents.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaType>

TimeSlotSpinBox::TimeSlotSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<int8_t>("int8_t");
    setSingleStep(1);
    setMinimum(-30);
    setMaximum(0);
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &TimeSlotSpinBox::reemitValueChanged);
}

void TimeSlotSpinBox::reemitValueChanged(int NewValue)
{
    m_lastCorrection = static_cast<int8_t>(NewValue);
    emit CorrectionChanged(m_lastCorrection, m_day, m_displayNr);
}

bool TimeSlotSpinBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this || watched == lineEdit()) {
        if (endsEditing(event))
            emit MouseUpEvent(m_lastCorrection, m_day, m_displayNr);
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
