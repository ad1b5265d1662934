#pragma once

#include <QSpinBox>

#include <cstdint>

// Level reduction (-30..0 dB) of one weekday and display of a time slot;
// reports the user's edit with its address once the user lets go.
class TimeSlotSpinBox : public QSpinBox
{
    Q_OBJECT
    Q_PROPERTY(uint8_t Day READ Day WRITE setDay)
    Q_PROPERTY(uint8_t DisplayNr READ DisplayNr WRITE setDisplayNr)

public:
    explicit TimeSlotSpinBox(QWidget *parent = nullptr);

    uint8_t Day() const { return m_day; }
    void setDay(uint8_t day) { m_day = day; }
    uint8_t DisplayNr() const { return m_displayNr; }
    void setDisplayNr(uint8_t displayNr) { m_displayNr = displayNr; }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // A passing focus loss (another window, a popup) leaves the text as typed.
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public:

signals:
    void CorrectionChanged(int8_t correction, uint8_t day, uint8_t displaynr);
    void MouseUpEvent(int8_t correction, uint8_t day, uint8_t displaynr);

public slots:
    void reemitValueChanged(int NewValue);

private:
    uint8_t m_day = 0;
    uint8_t m_displayNr = 0;
    int8_t m_lastCorrection = 0;
};
