#pragma once

#include <QSlider>

// Slider of one equaliser band: reports every change to its value label and
// the final value once the user lets go, both tagged with the band number.
class clsEqSlider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index WRITE setIndex)

public:
    explicit clsEqSlider(QWidget *parent = nullptr);

    int Index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void LevelChanged(int NewValue, int index);
    void NewLevel(int NewValue, int index);

public slots:
    void reemitValueChanged(int NewValue);

private:
    int m_index = -1;
    int m_lastValue = 0;
};
