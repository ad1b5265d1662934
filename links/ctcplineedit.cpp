/*
 * Implements an entry field for a dotted IPv4 address that keeps the text valid, shows it
 * zero-padded and reports it without leading zeros. The input mask fixes the four-group layout and
 * m_shown keeps the last accepted padded text. Settle is the common path for a mouse release, an
 * event accepted by endsEditing and the Enter key: it validates the text, restores m_shown when
 * the text is invalid, pads it through SetIpText and converts it with Tcp232Output. The widget
 * filters its own events only to observe them; QLineEdit still handles every event.
 */
#include "links/ctcplineedit.h"

#include "widgets/editevents.h"

#include <QEvent>
#include <QStringList>

namespace {

const QString kInitialText = QStringLiteral("000.000.000.000");

// A group left empty reads as 0.
bool IsValidGroup(const QString &group)
{
    // A group longer than three characters fails even when it is numeric, e.g. "0255".
    if (group.size() > 3)
        return false;
    for (const QChar c : group) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // An empty group gives toInt() 0 and passes; "256" fails.
    return group.toInt() <= 255;
}

} // namespace

cTcpLineEdit::cTcpLineEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setInputMask(QStringLiteral("000.000.000.000"));
    setText(kInitialText);
    m_shown = kInitialText;
    installEventFilter(this);
}

bool cTcpLineEdit::IsValidIpText(const QString &text)
{
    // "1..2.3" splits into "1", "", "2", "3": four groups, and the empty one reads as 0.
    const QStringList groups = text.split(QLatin1Char('.'));
    if (groups.size() != 4)
        return false;
    for (const QString &g : groups) {
        if (!IsValidGroup(g))
            return false;
    }
    return true;
}

void cTcpLineEdit::SetIpText(QString text)
{
    if (!IsValidIpText(text))
        return;
    QStringList groups = text.split(QLatin1Char('.'));
    // Pads on the left: "1" becomes "001" and "" becomes "000".
    for (QString &g : groups)
        g = g.rightJustified(3, QLatin1Char('0'));
    m_shown = groups.join(QLatin1Char('.'));
    setText(m_shown);
}

QString cTcpLineEdit::Tcp232Output(QString value)
{
    if (!IsValidIpText(value))
        return QStringLiteral("0.0.0.0");
    QStringList groups = value.split(QLatin1Char('.'));
    // Round-tripping through int drops leading zeros: "010" gives "10", and both "000" and "" give
    // "0".
    for (QString &g : groups)
        g = QString::number(g.toInt());
    return groups.join(QLatin1Char('.'));
}

bool cTcpLineEdit::Settle(QString *value)
{
    const QString current = text();
    if (!IsValidIpText(current)) {
        // The field is never left holding an invalid text; the last shown one comes back.
        setText(m_shown);
        emit Refused();
        return false;
    }
    // Padding first makes the shown text and the reported value describe the same address.
    SetIpText(current);
    *value = Tcp232Output(text());
    return true;
}

bool cTcpLineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        QString value;
        if (event->type() == QEvent::MouseButtonRelease) {
            if (Settle(&value))
                emit MouseUpEvent(value);
        } else if (endsEditing(event)) {
            if (Settle(&value))
                emit LostFocusEvent(value);
        }
    }
    // Returning false lets every event go on to QLineEdit's own handling.
    return false;
}

void cTcpLineEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter takes the address as leaving the field does; the focus stays.
    if (isEnterKey(event)) {
        QString value;
        if (Settle(&value))
            emit LostFocusEvent(value);
    }
    // Enter is still passed on, so QLineEdit's own handling runs after the value is reported.
    QLineEdit::keyPressEvent(event);
}
