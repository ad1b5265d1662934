/*
 * Turns a click into a request for the content page at the control index, but only once an index
 * of 0 or more is set.
 */
#include "widgets/radiobuttonmenu.h"

RadiobuttonMenu::RadiobuttonMenu(QWidget *parent)
    : QRadioButton(parent)
{
    connect(this, &QRadioButton::clicked, this, &RadiobuttonMenu::HandleButton);
}

void RadiobuttonMenu::HandleButton()
{
    if (m_controlIndex >= 0)
        emit ShowMenuControlPage(m_controlIndex);
}
