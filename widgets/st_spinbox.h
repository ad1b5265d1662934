#pragma once

#include <QSpinBox>

// Spin box that reports its value once the user lets go: on a mouse-button
// release over it or its text field, or when it loses the focus.
class st_spinbox : public QSpinBox
{
    Q_OBJECT
    Q_PROPERTY(int MaxLimit READ MaxLimit WRITE setMaxLimit)

public:
    explicit st_spinbox(QWidget *parent = nullptr);

    int MaxLimit() const { return m_maxLimit; }
    void setMaxLimit(int limit);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // A passing focus loss (another window, a popup) leaves the text as typed.
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

public:

signals:
    void MouseUpEvent(int NewValue);

public slots:
    void reemitValueChanged(int NewValue);

private:
    int m_lastValue = 0;
    int m_maxLimit = 0;
};
