#include "widgets/st_slider.h"

#include "widgets/editevents.h"

#include <QEvent>

st_slider::st_slider(QWidget *parent)
    : QSlider(parent)
{
    installEventFilter(this);
    // Like a spin box the slider takes the focus from the wheel, so that a
    // wheel change is reported when the focus leaves it.
    setFocusPolicy(Qt::WheelFocus);
    connect(this, &QSlider::valueChanged, this, &st_slider::reemitValueChanged);
    m_maxLimit = maximum();
}

void st_slider::setMaxLimit(int limit)
{
    m_maxLimit = limit;
    if (limit < value()) {
        // The owner stores the value the slider is about to take.
        emit MouseUpEvent(limit);
    }
    setMaximum(limit);
}

void st_slider::reemitValueChanged(int NewValue)
{
    m_lastValue = NewValue;
}

bool st_slider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (endsEditing(event))
            emit MouseUpEvent(m_lastValue);
        return false;
    }
    return QSlider::eventFilter(watched, event);
}
