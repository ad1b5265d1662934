#include "widgets/timeslottimeedit.h"

#include "widgets/editevents.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaType>

namespace {
constexpr uint32_t DigitFieldMask = 0x003F7F7F;
}

TimeSlotTimeEdit::TimeSlotTimeEdit(QWidget *parent)
    : QTimeEdit(parent)
{
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    // Fixed format: the stepping rule works on the hour and minute sections.
    setDisplayFormat(QStringLiteral("HH:mm"));
    setWrapping(true);
    setAccelerated(true);
    installEventFilter(this);
    lineEdit()->installEventFilter(this);
    connect(this, &QTimeEdit::timeChanged, this, &TimeSlotTimeEdit::reemitTimeChanged);
}

QTime TimeSlotTimeEdit::decodeBcdTime(uint32_t word)
{
    const int seconds = int(word & 0x0F) + 10 * int((word >> 4) & 0x07);
    const int minutes = int((word >> 8) & 0x0F) + 10 * int((word >> 12) & 0x07);
    const int hours = int((word >> 16) & 0x0F) + 10 * int((word >> 20) & 0x03);
    return QTime(hours, minutes, seconds);   // invalid when a digit is out of range
}

uint32_t TimeSlotTimeEdit::encodeBcdTime(const QTime &time, uint32_t word)
{
    const uint32_t s = uint32_t(time.second());
    const uint32_t m = uint32_t(time.minute());
    const uint32_t h = uint32_t(time.hour());
    const uint32_t digits = (s % 10) | ((s / 10) << 4) | ((m % 10) << 8) | ((m / 10) << 12)
                            | ((h % 10) << 16) | ((h / 10) << 20);
    return (word & ~DigitFieldMask) | (digits & DigitFieldMask);
}

void TimeSlotTimeEdit::showTime(const QTime &time)
{
    // Clamp rather than let the wrapping editor turn an out-of-range time
    // into the opposite bound.
    QTime t = time;
    if (t < minimumTime())
        t = minimumTime();
    else if (t > maximumTime())
        t = maximumTime();
    setTime(t);
}

void TimeSlotTimeEdit::setTimeStamp(uint32_t timeStamp)
{
    m_timeStamp = timeStamp;
    const QTime t = decodeBcdTime(timeStamp);
    if (!t.isValid())
        return;
    showTime(t);
    // Clamped onto the time already shown: no change signal, so write the
    // digits of the shown time here.
    if (time() != t)
        reemitTimeChanged(time());
}

void TimeSlotTimeEdit::setMaxTimeStamp(uint32_t timeStamp)
{
    m_maxTimeStamp = timeStamp;
    const QTime current = time();
    setMaximumTime(QTime(23, 59, 59, 999));
    const QTime t = decodeBcdTime(timeStamp);
    if (t.isValid())
        setMaximumTime(t);
    showTime(current);
}

void TimeSlotTimeEdit::setMinTimeStamp(uint32_t timeStamp)
{
    m_minTimeStamp = timeStamp;
    const QTime current = time();
    setMinimumTime(QTime(0, 0));
    const QTime t = decodeBcdTime(timeStamp);
    if (t.isValid())
        setMinimumTime(t);
    showTime(current);
}

void TimeSlotTimeEdit::reemitTimeChanged(const QTime &time)
{
    m_timeStamp = encodeBcdTime(time, m_timeStamp);
    emit TimeStampChanged(m_timeStamp, m_day);
}

void TimeSlotTimeEdit::stepBy(int steps)
{
    int seconds;
    switch (currentSection()) {
    case QDateTimeEdit::MinuteSection:
        seconds = steps * 60;
        break;
    case QDateTimeEdit::SecondSection:
        seconds = steps;
        break;
    default:
        return;
    }
    setTime(time().addSecs(seconds));
}

void TimeSlotTimeEdit::fixup(QString &input) const
{
    // The text field fixes its text up as it loses the focus, whatever the
    // reason; a passing loss leaves a half-typed "9:3" as it is.
    if (m_keepText)
        return;
    QTimeEdit::fixup(input);
}

bool TimeSlotTimeEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this || watched == lineEdit()) {
        // A focus loss reports from focusOutEvent, once the text is taken.
        if (endsEditing(event) && event->type() != QEvent::FocusOut)
            emit MouseUpEvent(m_timeStamp, m_day);
        return false;
    }
    return QTimeEdit::eventFilter(watched, event);
}

void TimeSlotTimeEdit::keyPressEvent(QKeyEvent *event)
{
    QTimeEdit::keyPressEvent(event);
    if (isEnterKey(event))
        emit MouseUpEvent(m_timeStamp, m_day);
}

void TimeSlotTimeEdit::focusOutEvent(QFocusEvent *event)
{
    // The spin box would put its value back into a text that is not one
    // (an emptied field) on every focus loss; the user is coming back.
    if (isPassingFocusLoss(event)) {
        m_keepText = true;
        lineEdit()->event(event);
        m_keepText = false;
        QWidget::focusOutEvent(event);
        return;
    }
    // A half-typed "12:5" becomes 12:05 here: the report carries it.
    QTimeEdit::focusOutEvent(event);
    emit MouseUpEvent(m_timeStamp, m_day);
}
