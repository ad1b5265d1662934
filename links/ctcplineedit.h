#pragma once

#include <QLineEdit>
#include <QString>

class QEvent;

// Entry field for a dotted IPv4 address. Shows four groups of three digits
// and reports its value once, on a mouse-button release over it or when it
// loses the keyboard focus, with the leading zeros of each group removed.
class cTcpLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool DHCP READ DHCP)

public:
    explicit cTcpLineEdit(QWidget *parent = nullptr);

    bool DHCP() const { return m_dhcp; }

    // Shows an address padded to three digits per group (an empty group as
    // 000). A text that is not four groups of up to 3 digits, each at most
    // 255, leaves the field as it is.
    void SetIpText(QString text);

    // True when text is four dot-separated groups of up to 3 digits, each at
    // most 255; an empty group reads as 0.
    static bool IsValidIpText(const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

public:

signals:
    void MouseUpEvent(QString value);
    void LostFocusEvent(QString value);
    // A text that is no address was put back to the last shown one.
    void Refused();

public slots:
    // The address without leading zeros ("010.000.001.100" -> "10.0.1.100",
    // "1..2.3" -> "1.0.2.3"), or "0.0.0.0" when value is not a valid address.
    QString Tcp232Output(QString value);

private:
    // Pads and reports the current text (an emptied field reports
    // "0.0.0.0"); an invalid text, such as a group above 255, restores the
    // last shown value and reports nothing. Returns whether value is to be reported.
    bool Settle(QString *value);

    bool m_dhcp = false;
    QString m_shown; // last text shown through SetIpText (or the initial one)
};
