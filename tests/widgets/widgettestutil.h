#pragma once

// Helpers for driving real widgets in offscreen tests.

#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>
#include <qtestspontaneevent.h>

namespace testutil {

// A shown, active window holding the widgets under test and a line edit that
// takes the focus away from them.
class FocusWindow : public QWidget
{
public:
    FocusWindow()
    {
        layout = new QVBoxLayout(this);
        other = new QLineEdit(this);
        layout->addWidget(other);
        resize(400, 300);
    }
    template <typename W>
    W *add(W *w)
    {
        layout->addWidget(w);
        return w;
    }
    bool activate()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }
    void focusAway() { other->setFocus(Qt::OtherFocusReason); }

    QVBoxLayout *layout;
    QLineEdit *other;
};

inline QWheelEvent wheelEvent(QWidget *w, QPoint pos, int deltaY)
{
    return QWheelEvent(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

inline void sendWheel(QWidget *w, int deltaY, QPoint pos = QPoint())
{
    if (pos.isNull())
        pos = w->rect().center();
    QWheelEvent ev = wheelEvent(w, pos, deltaY);
    QApplication::sendEvent(w, &ev);
}

// A wheel turn of the user's over `w`: delivered, as the window system does,
// to the widget under the pointer as a spontaneous event, which gives the
// focus to a widget that takes it from the wheel (sendWheel gives none).
inline void userWheel(QWidget *w, int deltaY, QPoint pos = QPoint())
{
    if (pos.isNull())
        pos = w->rect().center();
    QWidget *target = w;
    if (QWidget *child = w->childAt(pos)) {
        pos = child->mapFrom(w, pos);
        target = child;
    }
    QWheelEvent ev = wheelEvent(target, pos, deltaY);
    QSpontaneKeyEvent::setSpontaneous(&ev);
    qApp->notify(target, &ev);
}

inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// A mouse event of the user's on `w`: spontaneous, as the window system
// delivers it, so that a press gives the focus to a widget that takes it
// from a click (sendMouse gives none).
inline void userMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&ev);
    qApp->notify(w, &ev);
}

inline QStyleOptionSlider sliderOption(const QSlider *s)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = s->orientation();
    opt.maximum = s->maximum();
    opt.minimum = s->minimum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    opt.upsideDown = (s->orientation() == Qt::Horizontal) ? (s->invertedAppearance() != (opt.direction == Qt::RightToLeft))
                                                          : (!s->invertedAppearance());
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    if (s->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return opt;
}

inline QPoint sliderHandleCenter(const QSlider *s)
{
    const QStyleOptionSlider opt = sliderOption(s);
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

// Presses the handle of a horizontal slider, drags it to the x positions given
// and releases it at the last one.
inline void dragSlider(QSlider *s, const QList<int> &xs)
{
    const QPoint start = sliderHandleCenter(s);
    sendMouse(s, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QPoint p = start;
    for (int x : xs) {
        p = QPoint(x, start.y());
        sendMouse(s, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    }
    sendMouse(s, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

} // namespace testutil
