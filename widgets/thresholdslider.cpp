#include "widgets/thresholdslider.h"

#include "widgets/editevents.h"

#include <QEvent>
#include <QMetaType>

ThresholdSlider::ThresholdSlider(QWidget *parent)
    : QSlider(parent)
{
    qRegisterMetaType<uint8_t>("uint8_t");
    installEventFilter(this);
    // Like a spin box the slider takes the focus from the wheel, so that a
    // wheel change is reported when the focus leaves it.
    setFocusPolicy(Qt::WheelFocus);
}

bool ThresholdSlider::withinLimit(uint8_t v) const
{
    return m_grYeLimit ? v <= m_limit : v >= m_limit;
}

uint8_t ThresholdSlider::boundToLimit(uint8_t v) const
{
    return withinLimit(v) ? v : m_limit;
}

void ThresholdSlider::reemitValueChanged(int NewValue)
{
    const uint8_t v = static_cast<uint8_t>(NewValue);
    if (v == m_accepted)
        return;
    if (withinLimit(v)) {
        m_accepted = v;
        emit ThresholdChanged(v);
        return;
    }
    m_accepted = m_limit;
    setValue(m_limit);
    emit ThresholdChanged(m_limit);
}

void ThresholdSlider::setValueFromSpinbox(int NewValue)
{
    const uint8_t v = static_cast<uint8_t>(NewValue);
    if (v == m_accepted)
        return;
    if (withinLimit(v)) {
        m_accepted = v;
        setValue(v);
        emit ThresholdChanged(v);
        return;
    }
    // Put the paired spin box back as well, even when the slider already
    // stands at the limit.
    setValue(m_limit);
    emit valueChanged(m_limit);
}

void ThresholdSlider::setValueAndLimit(int value, int limit)
{
    // The limit is always taken over: records, resets and settings files may
    // arrive in any order, and a stale limit would let the thresholds cross.
    m_limit = static_cast<uint8_t>(limit);
    const uint8_t r = boundToLimit(static_cast<uint8_t>(value));
    m_accepted = r;
    setValue(r);
    emit valueChanged(r);
}

bool ThresholdSlider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (endsEditing(event)) {
            reemitValueChanged(value());
            emit MouseEventUp(value());
        }
        return false;
    }
    return QSlider::eventFilter(watched, event);
}
