#pragma once

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>

// Events that end the user's work with a report-on-release control.

// A focus loss that leaves the user where they were: the window was
// deactivated (another window, a dialog of the program) or a popup or
// context menu opened. On return the user goes on typing.
inline bool isPassingFocusLoss(const QEvent *event)
{
    if (event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

// A mouse-button release, or a focus loss to another control or none.
inline bool endsEditing(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonRelease
           || (event->type() == QEvent::FocusOut && !isPassingFocusLoss(event));
}

inline bool isEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
