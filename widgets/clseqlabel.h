#pragma once

#include <QLabel>

// Value label (or frequency caption) of one equaliser band.
class clsEqLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index WRITE setIndex)

public:
    explicit clsEqLabel(QWidget *parent = nullptr);

    int Index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

public slots:
    void setEqValue(int Value, int index);

private:
    int m_index = -1;
};
