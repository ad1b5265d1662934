#pragma once

#include <QPushButton>

// Main menu button: on a click asks for its menu page and its content page.
class PushbuttonMenu : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int MenuIndex READ MenuIndex WRITE setMenuIndex)
    Q_PROPERTY(int ControlIndex READ ControlIndex WRITE setControlIndex)

public:
    explicit PushbuttonMenu(QWidget *parent = nullptr);

    int MenuIndex() const { return m_menuIndex; }
    void setMenuIndex(int index) { m_menuIndex = index; }
    int ControlIndex() const { return m_controlIndex; }
    void setControlIndex(int index) { m_controlIndex = index; }

signals:
    void ShowMenuPage(int index);
    void ShowMenuControlPage(int index);

public slots:
    void HandleButton();

private:
    int m_menuIndex = -1;
    int m_controlIndex = -1;
};
