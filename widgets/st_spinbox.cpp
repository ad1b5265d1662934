#include "widgets/st_spinbox.h"

#include "widgets/editevents.h"

#include <QEvent>
#include <QLineEdit>

st_spinbox::st_spinbox(QWidget *parent)
    : QSpinBox(parent)
{
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    connect(this, QOverload<int>::of(&QSpinBox::valueChanged), this, &st_spinbox::reemitValueChanged);
    m_maxLimit = maximum();
}

void st_spinbox::setMaxLimit(int limit)
{
    m_maxLimit = limit;
    if (limit < value()) {
        // The owner stores the value the box is about to take.
        emit MouseUpEvent(limit);
    }
    setMaximum(limit);
}

void st_spinbox::reemitValueChanged(int NewValue)
{
    m_lastValue = NewValue;
}

bool st_spinbox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this || watched == lineEdit()) {
        if (endsEditing(event))
            emit MouseUpEvent(m_lastValue);
        return false;
    }
    return QSpinBox::eventFilter(watched, event);
}

void st_spinbox::keyPressEvent(QKeyEvent *event)
{
    QSpinBox::keyPressEvent(event);
    // Enter takes the value as leaving the box does; the focus stays.
    if (isEnterKey(event))
        emit MouseUpEvent(m_lastValue);
}

void st_spinbox::focusOutEvent(QFocusEvent *event)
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
