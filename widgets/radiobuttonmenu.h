#pragma once

#include <QRadioButton>

// Configuration sub-menu button: on a click asks for its content page.
class RadiobuttonMenu : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(int ControlIndex READ ControlIndex WRITE setControlIndex)

public:
    explicit RadiobuttonMenu(QWidget *parent = nullptr);

    int ControlIndex() const { return m_controlIndex; }
    void setControlIndex(int index) { m_controlIndex = index; }

signals:
    void ShowMenuPage(int index);   // never emitted; offered like PushbuttonMenu's
    void ShowMenuControlPage(int index);

public slots:
    void HandleButton();

private:
    int m_controlIndex = -1;
};
