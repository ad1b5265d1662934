/*
 * On each click emits the menu-page request and the content-page request, each only when its index
 * is non-negative.
 */
#include "widgets/pushbuttonmenu.h"

PushbuttonMenu::PushbuttonMenu(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &PushbuttonMenu::HandleButton);
}

void PushbuttonMenu::HandleButton()
{
    if (m_menuIndex >= 0)
        emit ShowMenuPage(m_menuIndex);
    if (m_controlIndex >= 0)
        emit ShowMenuControlPage(m_controlIndex);
}
