#pragma once

#include <QTime>
#include <QTimeEdit>

#include <cstdint>

// Start time of one weekday of a time slot, held as the unit's BCD time word.
// Reports the user's edit with its weekday once the user lets go.
class TimeSlotTimeEdit : public QTimeEdit
{
    Q_OBJECT
    Q_PROPERTY(uint8_t Day READ Day WRITE setDay)
    Q_PROPERTY(uint32_t TimeStamp READ TimeStamp WRITE setTimeStamp)
    Q_PROPERTY(uint32_t MaxTimeStamp READ MaxTimeStamp WRITE setMaxTimeStamp)
    Q_PROPERTY(uint32_t MinTimeStamp READ MinTimeStamp WRITE setMinTimeStamp)

public:
    explicit TimeSlotTimeEdit(QWidget *parent = nullptr);

    uint8_t Day() const { return m_day; }
    void setDay(uint8_t day) { m_day = day; }
    uint32_t TimeStamp() const { return m_timeStamp; }
    void setTimeStamp(uint32_t timeStamp);
    uint32_t MaxTimeStamp() const { return m_maxTimeStamp; }
    void setMaxTimeStamp(uint32_t timeStamp);
    uint32_t MinTimeStamp() const { return m_minTimeStamp; }
    void setMinTimeStamp(uint32_t timeStamp);

    void stepBy(int steps) override;
    void fixup(QString &input) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // A passing focus loss (another window, a popup) leaves the text as typed;
    // any other takes the text (padded, or the last time put back) and then
    // reports the time shown.
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public:

    // BCD time word <-> time; bits outside the digit fields are ignored on
    // decoding and kept from `word` on encoding.
    static QTime decodeBcdTime(uint32_t word);
    static uint32_t encodeBcdTime(const QTime &time, uint32_t word);

signals:
    void TimeStampChanged(uint32_t timestamp, uint8_t day);
    void MouseUpEvent(uint32_t timestamp, uint8_t day);

public slots:
    void reemitTimeChanged(const QTime &time);

private:
    void showTime(const QTime &time);

    uint8_t m_day = 0;
    uint32_t m_timeStamp = 0;
    uint32_t m_maxTimeStamp = 0x235959;
    uint32_t m_minTimeStamp = 0;
    bool m_keepText = false; // a passing focus loss is being handled
};
