/*
 * Qt Test cases for cTcpLineEdit, an IPv4 entry field that shows four zero-padded groups and
 * reports the plain dotted address. The cases cover the default state, the conversion done by
 * Tcp232Output, what happens when the focus leaves or the mouse button is released, typing over
 * the selected address, and SetIpText. Each data-driven case pairs a _data function that fills a
 * table with a body that fetches one row. The focus cases need TwoFields::activate() to succeed
 * before any key or focus change can reach the field. Spies are made after the setup steps, so
 * only signals from the step under test are counted.
 */
#include "links/ctcplineedit.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// An active window with the field under test, showing 192.168.001.020 and
// holding the focus, and a second field to take the focus away.
struct TwoFields : QWidget
{
    // Both fields are children of the window, so they are deleted with it; activate() lays them
    // out side by side.
    cTcpLineEdit *edit = new cTcpLineEdit(this);
    cTcpLineEdit *other = new cTcpLineEdit(this);

    // Returns false if the window never becomes active or the field never gets the focus, so
    // callers fail through QVERIFY instead of sending keys to a widget without focus.
    bool activate()
    {
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(other);
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        edit->SetIpText(QStringLiteral("192.168.1.20"));
        edit->setFocus();
        // The focus arrives after the window is activated, not at once, so this polls instead of
        // checking a single time.
        return QTest::qWaitFor([this] { return edit->hasFocus(); });
    }
};

// After the focus left `edit`: it shows `shown` and reported `reported` once
// (a null text: it reported nothing).
void verifyLeft(const cTcpLineEdit *edit, const QSignalSpy &lost, const QString &shown, const QString &reported)
{
    QCOMPARE(edit->text(), shown);
    // A null QString means "no signal". An empty but non-null string would instead require one
    // signal carrying empty text.
    if (reported.isNull()) {
        QCOMPARE(lost.count(), 0);
    } else {
        QCOMPARE(lost.count(), 1);
        // This is the first argument of the first emission, which is the reported address text.
        QCOMPARE(lost.at(0).at(0).toString(), reported);
    }
}

class TestTcpLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void output_data();
    void output();
    void focusOut_data();
    void focusOut();
    void mouseRelease();
    void typed_data();
    void typed();
    void setIpText_data();
    void setIpText();
};

// A fresh field shows the all-zero address in the shape of its input mask, four groups of three
// digits, and DHCP is off.
void TestTcpLineEdit::construction()
{
    cTcpLineEdit edit;
    QCOMPARE(edit.text(), QStringLiteral("000.000.000.000"));
    QCOMPARE(edit.inputMask(), QStringLiteral("000.000.000.000"));
    QCOMPARE(edit.property("DHCP").toBool(), false);
}

void TestTcpLineEdit::output_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("leading zeros") << "010.000.001.100" << "10.0.1.100";
    QTest::newRow("all zero") << "000.000.000.000" << "0.0.0.0";
    QTest::newRow("plain") << "192.168.1.5" << "192.168.1.5";
    QTest::newRow("top values") << "255.255.255.255" << "255.255.255.255";
    QTest::newRow("empty group") << "1..2.3" << "1.0.2.3";
    QTest::newRow("empty last group") << "10.0.5." << "10.0.5.0";
    QTest::newRow("group above 255") << "999.1.1.1" << "0.0.0.0";
    QTest::newRow("256") << "192.168.1.256" << "0.0.0.0";
    QTest::newRow("four digits") << "0012.1.1.1" << "0.0.0.0";
    QTest::newRow("three groups") << "192.168.1" << "0.0.0.0";
    QTest::newRow("five groups") << "1.2.3.4.5" << "0.0.0.0";
    QTest::newRow("letters") << "a.b.c.d" << "0.0.0.0";
    QTest::newRow("sign") << "+1.2.3.4" << "0.0.0.0";
    QTest::newRow("three dots") << "..." << "0.0.0.0";
    QTest::newRow("empty") << "" << "0.0.0.0";
}

void TestTcpLineEdit::output()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    cTcpLineEdit edit;
    // The field is fresh, so the result depends only on the argument.
    QCOMPARE(edit.Tcp232Output(value), expected);
}

// What the user leaves in the field, what the field then shows and what it
// reports. An empty group reads as 0; an invalid entry falls back to the
// last shown address silently.
void TestTcpLineEdit::focusOut_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reported"); // null: no report

    // This is the padded form of the address that activate() set, and the one restored after an
    // invalid entry.
    const QString previous = QStringLiteral("192.168.001.020");
    QTest::newRow("leading zeros") << "010.000.001.100" << "010.000.001.100" << "10.0.1.100";
    QTest::newRow("all zero") << "000.000.000.000" << "000.000.000.000" << "0.0.0.0";
    QTest::newRow("short groups") << "192.168.1.5" << "192.168.001.005" << "192.168.1.5";
    // Leaving the field with an unchanged address still reports it once.
    QTest::newRow("unchanged") << "192.168.001.020" << previous << "192.168.1.20";
    QTest::newRow("empty group") << "1..2.3" << "001.000.002.003" << "1.0.2.3";
    QTest::newRow("group above 255") << "999.1.1.1" << previous << QString();
    QTest::newRow("256") << "10.256.1.1" << previous << QString();
    // The text passes through the input mask here, which pads it to four groups, unlike the same
    // text given straight to Tcp232Output in output(). The missing group then reads as 0.
    QTest::newRow("three groups") << "10.0.1" << "010.000.001.000" << "10.0.1.0";
    QTest::newRow("emptied") << "" << "000.000.000.000" << "0.0.0.0";
    QTest::newRow("three dots") << "..." << "000.000.000.000" << "0.0.0.0";
}

void TestTcpLineEdit::focusOut()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, reported);

    TwoFields window;
    QVERIFY(window.activate());
    cTcpLineEdit *edit = window.edit;
    cTcpLineEdit *other = window.other;
    // setText changes the text without key events and while the field still has the focus.
    edit->setText(typed);

    // The spies start only after setup, so signals from activate() and setText are not counted.
    QSignalSpy lost(edit, &cTcpLineEdit::LostFocusEvent);
    QSignalSpy mouse(edit, &cTcpLineEdit::MouseUpEvent);
    other->setFocus();
    // The focus change happens through the event loop, so QTRY_VERIFY polls until other holds the
    // focus before anything is checked.
    QTRY_VERIFY(other->hasFocus());

    verifyLeft(edit, lost, shown, reported);
    // Leaving the field must not also produce a mouse-up report.
    QCOMPARE(mouse.count(), 0);
}

// A release over a valid address reports the plain form and pads what is shown. A release over an
// invalid one restores the last shown address and reports nothing.
void TestTcpLineEdit::mouseRelease()
{
    cTcpLineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setText(QStringLiteral("10.1.2.3"));
    QSignalSpy mouse(&edit, &cTcpLineEdit::MouseUpEvent);
    QSignalSpy lost(&edit, &cTcpLineEdit::LostFocusEvent);
    // The release is sent with no press before it, at the widget's centre.
    QTest::mouseRelease(&edit, Qt::LeftButton);
    QCOMPARE(mouse.count(), 1);
    QCOMPARE(mouse.at(0).at(0).toString(), QStringLiteral("10.1.2.3"));
    QCOMPARE(edit.text(), QStringLiteral("010.001.002.003"));
    QCOMPARE(lost.count(), 0);

    // 300 is out of range, so the count stays at 1 and the earlier padded address comes back.
    edit.setText(QStringLiteral("300.1.2.3"));
    QTest::mouseRelease(&edit, Qt::LeftButton);
    QCOMPARE(mouse.count(), 1);
    QCOMPARE(edit.text(), QStringLiteral("010.001.002.003"));
}

// Keys typed over the selected address 192.168.001.020, optionally a click
// inside the field, then the focus leaves: what the field shows and the one
// value it reports on leaving. A click pads the typing; it does not drop it.
void TestTcpLineEdit::typed_data()
{
    QTest::addColumn<QString>("keys"); // empty: backspace
    QTest::addColumn<bool>("click");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reported"); // null: no report

    // "10.0.5" replaces the selected address. The fourth group is left empty and reads as 0.
    QTest::newRow("part typed, click") << "10.0.5" << true << "010.000.005.000" << "10.0.5.0";
    QTest::newRow("part typed") << "10.0.5" << false << "010.000.005.000" << "10.0.5.0";
    QTest::newRow("emptied") << "" << false << "000.000.000.000" << "0.0.0.0";
    QTest::newRow("emptied, click") << "" << true << "000.000.000.000" << "0.0.0.0";
    QTest::newRow("group above 255") << "10.300.1.1" << false << "192.168.001.020" << QString();
    // The click already put the field back; leaving reports what it shows.
    QTest::newRow("group above 255, click") << "10.300.1.1" << true << "192.168.001.020" << "192.168.1.20";
}

void TestTcpLineEdit::typed()
{
    QFETCH(QString, keys);
    QFETCH(bool, click);
    QFETCH(QString, shown);
    QFETCH(QString, reported);

    TwoFields window;
    QVERIFY(window.activate());
    cTcpLineEdit *edit = window.edit;
    cTcpLineEdit *other = window.other;
    // Everything is selected so that the first key replaces the whole address.
    edit->selectAll();
    // An empty key string stands for one Backspace, which deletes the selection.
    if (keys.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, keys);

    // Only the click and the focus change fall inside this spy's window.
    QSignalSpy lost(edit, &cTcpLineEdit::LostFocusEvent);
    if (click) {
        // The click lands 5 px from the left edge at half the height, inside the field. It must
        // leave the field focused, and the text must already be its final shown value.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
        QCOMPARE(edit->text(), shown);
        QVERIFY(edit->hasFocus());
    }
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    verifyLeft(edit, lost, shown, reported);
}

void TestTcpLineEdit::setIpText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString before = QStringLiteral("001.002.003.004");
    QTest::newRow("pads") << "192.168.1.5" << "192.168.001.005";
    QTest::newRow("already padded") << "010.000.001.100" << "010.000.001.100";
    QTest::newRow("zero") << "0.0.0.0" << "000.000.000.000";
    QTest::newRow("three groups") << "192.168.1" << before;
    QTest::newRow("five groups") << "1.2.3.4.5" << before;
    QTest::newRow("four digits") << "1234.1.1.1" << before;
    QTest::newRow("above 255") << "256.1.1.1" << before;
    // An empty group is accepted and shown as 000.
    QTest::newRow("empty group") << "1..2.3" << "001.000.002.003";
    QTest::newRow("letters") << "a.b.c.d" << before;
    QTest::newRow("empty") << "" << before;
}

void TestTcpLineEdit::setIpText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    cTcpLineEdit edit;
    edit.SetIpText(QStringLiteral("1.2.3.4"));
    QSignalSpy lost(&edit, &cTcpLineEdit::LostFocusEvent);
    QSignalSpy mouse(&edit, &cTcpLineEdit::MouseUpEvent);
    edit.SetIpText(text);
    QCOMPARE(edit.text(), shown);
    // SetIpText emits neither signal, whether its input is valid or not.
    QCOMPARE(lost.count() + mouse.count(), 0);
}

QTEST_MAIN(TestTcpLineEdit)
#include "tst_tcplineedit.moc"
