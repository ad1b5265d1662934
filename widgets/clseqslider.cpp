#include "widgets/clseqslider.h"

#include "widgets/editevents.h"

#include <QEvent>

clsEqSlider::clsEqSlider(QWidget *parent)
    : QSlider(parent)
{
    installEventFilter(this);
    // Like a spin box the slider takes the focus from the wheel, so that a
    // wheel change is reported when the focus leaves it.
    setFocusPolicy(Qt::WheelFocus);
    connect(this, &QSlider::valueChanged, this, &clsEqSlider::reemitValueChanged);
}

void clsEqSlider::reemitValueChanged(int NewValue)
{
    if (NewValue == m_lastValue)
        return;
    m_lastValue = NewValue;
    emit LevelChanged(NewValue, m_index);
}

bool clsEqSlider::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (endsEditing(event)) {
            emit LevelChanged(m_lastValue, m_index);
            emit NewLevel(m_lastValue, m_index);
        }
        return false;
    }
    return QSlider::eventFilter(watched, event);
}
