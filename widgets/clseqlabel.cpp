/*
 * Shows a band value only when the signal's index matches this label's.
 */
#include "widgets/clseqlabel.h"

clsEqLabel::clsEqLabel(QWidget *parent)
    : QLabel(parent)
{
}

void clsEqLabel::setEqValue(int Value, int index)
{
    if (index == m_index)
        setText(QString::number(Value));
}
