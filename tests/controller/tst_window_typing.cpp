// What reaches a unit (emulated, over TCP or the USB stand-in) while the
// user types at an ordinary pace: records read back meanwhile, focus lost to
// another window or a popup, Enter and a closing window never drop or alter
// what the user entered.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "links/ctcplineedit.h"
#include "links/udpbroadcast.h"
#include "tests/controller/unitonlink.h"
#include "tests/controller/windowtest.h"
#include "tests/widgets/widgettestutil.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/thresholdslider.h"
#include "widgets/timeslotspinbox.h"
#include "widgets/timeslottimeedit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";

// A field of a record: where it is and how wide.
struct Field
{
    // Picks the record: 0 selects the parameter record, its SetParameters command and a parameter
    // read-back; 1 selects the network record, SetEthParameters and an unsolicited network reply.
    int record; // 0 parameters, 1 network
    // Byte offset of the field. The same offset is used both in the unit's stored record and in a
    // set command's payload, so the payload is laid out as the record.
    int offset;
    int size;
};

// Uses mid(), so a record shorter than offset + size yields fewer bytes and the comparison fails
// rather than reading past the end.
QByteArray fieldOf(const QByteArray &record, const Field &f)
{
    return record.mid(f.offset, f.size);
}

// Stores the low 16 bits of v in host byte order, as the emulator's records are compared byte for
// byte. The tests encode a second count shifted left four bits, so 123 s becomes 123 << 4 = 1968 =
// 0x07B0.
QByteArray u16(int v)
{
    const uint16_t x = uint16_t(v);
    return QByteArray(reinterpret_cast<const char *>(&x), 2);
}

// Same as u16 but four bytes, used for the BCD slot times that UnitEmulator::bcdTime builds.
QByteArray u32(uint32_t x)
{
    return QByteArray(reinterpret_cast<const char *>(&x), 4);
}

QByteArray text16(const char *s)
{
    QByteArray b(16, '\0');
    std::memcpy(b.data(), s, std::strlen(s));
    return b;
}

// Two bytes at the emulator's parameter offset. The delay starts at 30 s, seen as u16(30 << 4) in
// the rows below.
const Field SanctionDelay{0, emu::param::SanctionDelay, 2};
const Field SanctionTime{0, emu::param::SanctionTime, 2};
// The first display block starts at Displays; its yellow-red threshold lies DispThresholdYeRd
// bytes into it, one byte wide.
const Field YeRd1{0, emu::param::Displays + emu::param::DispThresholdYeRd, 1};
const Field Reduction1{0, emu::param::SlotCorrection1, 1};
// Four bytes compared against bcdTime values, so the field holds a BCD start time. The unit starts
// at 08:00 in the rows below.
const Field SlotTime1{0, emu::param::SlotTime, 4};
// Fields of record 1 are read from unit()->network() and from SetEthParameters payloads.
const Field Gateway{1, emu::netconf::Gateway, 16};
const Field IpAddress{1, emu::netconf::IpAddress, 16};

} // namespace

// Lets Field be stored in the QVariant-based data rows that QTest::addColumn<Field> and QFETCH
// use.
Q_DECLARE_METATYPE(Field)

class TestWindowTyping : public QObject, protected UnitOnLink
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Destroyed in cleanup() before the units are released, so each test gets a fresh window.
    std::unique_ptr<MainWindow> m_window;
    // Set by connectUnit and read only by setReplyDelay, to choose between the USB stub and the
    // TCP server.
    bool m_usb = false;

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(m_window.get(), name);
    }

    // A shown, active window connected to the emulated mkII unit.
    void connectUnit(bool usb)
    {
        // Recorded before connecting, so later calls to setReplyDelay reach the link the window
        // actually uses.
        m_usb = usb;
        connectWindow(m_window, m_dir, usb, UnitAddress);
        // Forgets the traffic of the connection itself, so countOf and sentValues in a test see
        // only what happens after the window is up. The log is cleared for the same reason.
        clearDelivered();
        logLines().clear();
    }

    void activate()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), LongWait));
    }

    void setReplyDelay(int ms)
    {
        if (m_usb)
            hidstub::setReplyDelay(m_id, ms);
        else
            m_server->setReplyDelay(ms);
    }

    // The record as the emulated unit holds it now: what the unit ended up with, not what the
    // window shows.
    QByteArray unitRecord(int record) const { return record == 0 ? unit()->parameters() : unit()->network(); }
    uint8_t setCode(int record) const
    {
        return record == 0 ? emu::code::SetParameters : emu::code::SetEthParameters;
    }

    // The values of the field in every set command the unit received.
    QVector<QByteArray> sentValues(const Field &f) const
    {
        // Walks the delivered messages in order and keeps only the set command of the field's
        // record. Get commands and sets of the other record are skipped, then the field is cut
        // from each payload.
        QVector<QByteArray> out;
        for (const emu::Message &m : delivered()) {
            if (m.cmd == setCode(f.record))
                out << fieldOf(m.payload, f);
        }
        return out;
    }

    // Every set command carried the field's old value or `typed`.
    void onlyTypedValuesSent(const Field &f, const QByteArray &old, const QByteArray &typed)
    {
        // Passing the same value as both old and typed means no set may carry anything but the
        // unit's current value. With no sets at all, the check passes.
        for (const QByteArray &v : sentValues(f))
            QVERIFY2(v == old || v == typed, v.toHex().constData());
    }

    void focus(QWidget *control) { focusControl(m_window.get(), control); }

    void focusSelected(QWidget *control) { windowtest::focusSelected(m_window.get(), control); }

    // The parameter record sent and read back: the theatre mode (a combo
    // box, written at once) changed while the user types elsewhere.
    void parameterReadBack()
    {
        // The mode is only a trigger: any change of it makes the window write the parameter
        // record, and the read-back that follows is what the test waits for.
        auto *mode = w<QComboBox>("comboBoxTheaterMode");
        // Counted before the change, so the wait below needs a new GetParameters, not one left
        // from earlier traffic.
        const int gets = countOf(delivered(), emu::code::GetParameters);
        // Steps to the next mode, wrapping around: with three modes, index 2 goes to 0. This
        // guarantees a real change whatever the current mode is.
        mode->setCurrentIndex((mode->currentIndex() + 1) % mode->count());
        QTRY_VERIFY_WITH_TIMEOUT(countOf(delivered(), emu::code::GetParameters) > gets, LongWait);
        // Waiting for the read-back to be counted is not enough; the window must also have taken
        // the reply in.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
    }

    // The unit's network record arrives (as it does after any network set).
    void networkReadBack()
    {
        // Counts the log lines the window writes on processing a network reply, so the wait below
        // ends only once the reply has been handled, not merely sent.
        auto shown = [] {
            return logLines().filter(QStringLiteral("ProcessMsg-> CmdGetEthParameters DHCP:")).size();
        };
        const int before = shown();
        // Sends the unit's current network record without a request, the same reply the window
        // gets after a network set.
        unit()->sendUnsolicited(emu::code::GetEthParameters, unit()->network());
        QTRY_VERIFY_WITH_TIMEOUT(shown() > before, LongWait);
    }

    void readBack(const Field &f)
    {
        if (f.record == 0)
            parameterReadBack();
        else
            networkReadBack();
    }

    void leaveWithTab(QWidget *control)
    {
        // Sends Tab to whatever holds focus, which for a spin box or time edit is its inner line
        // edit rather than the control itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Uses QTRY_VERIFY's default timeout: leaving may be handled a few events later.
        QTRY_VERIFY(!control->hasFocus());
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole case; init() and connectUnit only empty the captured lines.
        installLogCapture();
        QVERIFY(m_dir.isValid());
        // Registers emu::Message at run time, which queued signals carrying it need.
        qRegisterMetaType<emu::Message>();
    }

    void init() { logLines().clear(); }

    void cleanup()
    {
        // The window is destroyed before the units are released, so its link goes away first.
        m_window.reset();
        releaseUnits();
    }

    // Typed key by key, the record read back between the keys: the control
    // keeps what was typed, the unit ends with it, and no set carries a
    // value the user never typed.
    void typingAcrossReadBacks_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Field>("field");
        QTest::addColumn<QByteArray>("old");
        QTest::addColumn<QByteArray>("typed");
        // Each row runs twice, once over TCP and once over the USB stub.
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            // The old value is the unit's 30 s; "123" is typed and shown with the spin box suffix
            // as "123s".
            QTest::addRow("%s sanction delay", link)
                << usb << "spinBoxSanctionDelay" << "123" << "123s" << SanctionDelay << u16(30 << 4) << u16(123 << 4);
            QTest::addRow("%s sanction time", link)
                << usb << "spinBoxSanctionTime" << "250" << "250s" << SanctionTime << u16(60 << 4) << u16(250 << 4);
            // The threshold is one unsigned byte: 95 before, 105 typed, shown with its "dB"
            // suffix.
            QTest::addRow("%s threshold", link)
                << usb << "spinBoxYeRd_1" << "105" << "105dB" << YeRd1 << QByteArray(1, char(95)) << QByteArray(1, char(105));
            // The reduction is a signed byte, so -12 is sent as char(-12) and the old 0 as a zero
            // byte.
            QTest::addRow("%s time-slot reduction", link)
                << usb << "spinBoxReduction_1" << "-12" << "-12" << Reduction1 << QByteArray(1, '\0')
                << QByteArray(1, char(-12));
            // Four digits typed into the time editor show as "07:30". The values are BCD times,
            // 08:00 before and 07:30 after.
            QTest::addRow("%s time-slot start", link)
                << usb << "timeEditor_1" << "0730" << "07:30" << SlotTime1 << u32(emu::UnitEmulator::bcdTime(8, 0, 0))
                << u32(emu::UnitEmulator::bcdTime(7, 30, 0));
            QTest::addRow("%s gateway", link)
                << usb << "lineEditGatewayAddress" << "10.0.0.1" << "10.0.0.1" << Gateway
                << text16("192.168.1.1") << text16("10.0.0.1");
        }
    }
    void typingAcrossReadBacks()
    {
        QFETCH(bool, usb);
        QFETCH(QString, control);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(Field, field);
        QFETCH(QByteArray, old);
        QFETCH(QByteArray, typed);
        connectUnit(usb);
        QWidget *c = w(control.toLatin1().constData());
        // A precondition: the row's old value must match the emulator's starting record, or every
        // later comparison is meaningless.
        QCOMPARE(fieldOf(unitRecord(field.record), field), old);

        focusSelected(c);
        for (const QChar key : keys) {
            // Each key goes to the current focus widget, and a full read-back completes between
            // keys. With "123" the field passes through 1 and 12 while the unit's record comes
            // back.
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
            readBack(field);
            // A read-back must not move focus out of the control; a child such as the inner line
            // edit also counts.
            QVERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == c || c->isAncestorOf(QApplication::focusWidget())));
        }
        // Spin boxes and the time editor keep their text in an inner QLineEdit; the gateway field
        // is a QLineEdit itself.
        const QString text = c->findChild<QLineEdit *>() ? c->findChild<QLineEdit *>()->text()
                                                          : qobject_cast<QLineEdit *>(c)->text();
        QCOMPARE(text, shown);
        // The read-backs sent the record with the field as the unit held it.
        onlyTypedValuesSent(field, old, old);

        leaveWithTab(c);
        QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unitRecord(field.record), field), typed, LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 3));
        // After leaving, sets may carry only the old value or the full typed one, so no
        // intermediate value ever reached the unit.
        onlyTypedValuesSent(field, old, typed);
        // The typed value goes out exactly once: neither per key nor repeated after the read-back.
        QCOMPARE(sentValues(field).count(typed), 1);
        QCOMPARE(fieldOf(unitRecord(field.record), field), typed);
    }

    // A slider held down and moved while the record is read back keeps
    // its position; released, the unit gets it.
    void heldSliderKeepsItsPosition_data() { addLinkRows(); }
    void heldSliderKeepsItsPosition()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        auto *slider = w<QSlider>("horizontalSliderSanctionDelay");
        auto *box = w<QSpinBox>("spinBoxSanctionDelay");
        focus(slider);
        // Pressing on the handle's centre grabs it; a press elsewhere could page the slider
        // instead.
        const QPoint start = testutil::sliderHandleCenter(slider);
        testutil::sendMouse(slider, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(slider->isSliderDown());
        parameterReadBack();
        // Drags right by a quarter of the slider's width; the handle must end above the starting
        // 30.
        const QPoint to(start.x() + slider->width() / 4, start.y());
        testutil::sendMouse(slider, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        const int held = slider->value();
        QVERIFY(held > 30);
        // Two read-backs while the button is still down; neither may reset the handle or its spin
        // box.
        parameterReadBack();
        parameterReadBack();
        QCOMPARE(slider->value(), held);
        QCOMPARE(box->value(), held);
        // While the slider is held, no set may carry the moved value; only the unit's 30 s may be
        // resent.
        onlyTypedValuesSent(SanctionDelay, u16(30 << 4), u16(30 << 4));
        testutil::sendMouse(slider, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        // Release is what sends the value: the unit then holds held << 4.
        QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unit()->parameters(), SanctionDelay), u16(held << 4), LongWait);
    }

    // Two values typed at five keys a second, each left with Tab, while the
    // first one's read-back arrives: the unit holds both, round after round.
    void ordinaryPace_data() { addLinkRows(); }
    void ordinaryPace()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        auto *time = w<QSpinBox>("spinBoxSanctionTime");
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        struct Round
        {
            int time, delay;
        };
        // Four rounds, each changing both values, starting from the unit's 60 s time and 30 s
        // delay in `before`.
        const Round rounds[] = {{90, 123}, {45, 200}, {300, 17}, {8, 321}};
        Round before{60, 30};
        for (const Round &r : rounds) {
            focusSelected(time);
            // 200 ms between keys gives five keys a second.
            QTest::keyClicks(time, QString::number(r.time), Qt::NoModifier, 200);
            leaveWithTab(time);
            focusSelected(delay);
            QTest::keyClicks(delay, QString::number(r.delay), Qt::NoModifier, 200);
            leaveWithTab(delay);
            QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unit()->parameters(), SanctionTime), u16(r.time << 4), LongWait);
            QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unit()->parameters(), SanctionDelay), u16(r.delay << 4), LongWait);
            QVERIFY(waitForTicks([this] { return delivered(); }, 2));
            // Each round allows only its previous and new values: in round two, time sets may
            // carry 90 or 45 and nothing else.
            onlyTypedValuesSent(SanctionTime, u16(before.time << 4), u16(r.time << 4));
            onlyTypedValuesSent(SanctionDelay, u16(before.delay << 4), u16(r.delay << 4));
            QCOMPARE(fieldOf(unit()->parameters(), SanctionDelay), u16(r.delay << 4));
            QCOMPARE(time->value(), r.time);
            QCOMPARE(delay->value(), r.delay);
            // Clearing per round keeps the previous round's sets out of this round's checks;
            // `before` then becomes the allowed old value.
            clearDelivered();
            before = r;
        }
    }

    // A second threshold stepped while the first one's set is being
    // answered: both reach the unit, and the screen shows both.
    void secondEditDuringTheFirstsAnswer_data() { addLinkRows(); }
    void secondEditDuringTheFirstsAnswer()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        // Delays every reply by 700 ms, so the second edit falls while the first set is still
        // being answered.
        setReplyDelay(700);
        auto *first = w<ThresholdSlider>("horizontalSliderGrYe_1");
        auto *second = w<ThresholdSlider>("horizontalSliderGrYe_2");
        focus(first);
        first->setValue(80);
        QTest::mouseRelease(first, Qt::LeftButton);
        // Exactly one set so far: the first slider's value is on its way.
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 1, LongWait);
        // The first answer has not arrived yet, so the second edit below really happens during it.
        QVERIFY(!m_window->records().param.received());
        focus(second);
        second->setValue(95);
        QTest::mouseRelease(second, Qt::LeftButton);
        // The first set's read-back, which comes before the second set is
        // written, must not put the unit's old value back meanwhile.
        QSignalSpy secondShown(second, &QAbstractSlider::valueChanged);

        const int gy1 = emu::param::Displays + emu::param::DispThresholdGrYe;
        // Display blocks lie DisplayStride bytes apart, so the second display's green-yellow
        // threshold sits one stride after the first's.
        const int gy2 = gy1 + emu::param::DisplayStride;
        QTRY_COMPARE_WITH_TIMEOUT(int(unit()->parameters().at(gy2)), 95, LongWait);
        QCOMPARE(int(unit()->parameters().at(gy1)), 80);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->records().param.received(), LongWait);
        QVERIFY(!m_window->records().param.differs());
        QCOMPARE(first->value(), 80);
        QCOMPARE(second->value(), 95);
        QCOMPARE(w<QSpinBox>("spinBoxGrYe_2")->value(), 95);
        // The second slider never showed anything but 95, not even briefly when the first set's
        // read-back came in.
        for (const QList<QVariant> &shown : qAsConst(secondShown))
            QCOMPARE(shown.at(0).toInt(), 95);
    }

    // Mid-typing the window is deactivated (another window) or a popup
    // opens: nothing of the field is sent meanwhile; on return the user
    // finishes, Tab sends the whole value once.
    void passingFocusLossSendsNothing_data()
    {
        QTest::addColumn<bool>("usb");
        // True opens a context menu over the control; false activates another top-level window.
        QTest::addColumn<bool>("popup"); // else another window
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<Field>("field");
        QTest::addColumn<QByteArray>("typed");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            for (bool popup : {false, true}) {
                const char *loss = popup ? "popup" : "other window";
                QTest::addRow("%s %s address", link, loss)
                    << usb << popup << "lineEditIpAddress" << "192.168." << "1.30" << IpAddress << text16("192.168.1.30");
                QTest::addRow("%s %s spin box", link, loss)
                    << usb << popup << "spinBoxSanctionDelay" << "1" << "23" << SanctionDelay << u16(123 << 4);
            }
        }
    }
    void passingFocusLossSendsNothing()
    {
        QFETCH(bool, usb);
        QFETCH(bool, popup);
        QFETCH(QString, control);
        QFETCH(QString, first);
        QFETCH(QString, rest);
        QFETCH(Field, field);
        QFETCH(QByteArray, typed);
        connectUnit(usb);
        QWidget *c = w(control.toLatin1().constData());
        focusSelected(c);
        QTest::keyClicks(QApplication::focusWidget(), first);

        // Both are created in every row; only one is used, and each is destroyed when the test
        // ends.
        QWidget other;
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        if (popup) {
            // Opened at a point inside the control, as a right-click there would.
            menu.popup(c->mapToGlobal(QPoint(5, 5)));
            QTRY_VERIFY(QApplication::activePopupWidget() == &menu);
        } else {
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other, LongWait));
        }
        QVERIFY(waitForTicks([this] { return delivered(); }, 3));
        // While focus is away, no set of the field's record may go out, not even the partial
        // value.
        QCOMPARE(countOf(delivered(), setCode(field.record)), 0);

        if (popup) {
            menu.close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
        } else {
            other.hide();
            activate();
        }
        // Focus must come back to the same control, or the rest of the keys would go elsewhere.
        QTRY_VERIFY(c->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), rest);
        leaveWithTab(c);
        QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unitRecord(field.record), field), typed, LongWait);
        QVERIFY(waitForTicks([this] { return delivered(); }, 2));
        // The complete value goes out in exactly one set.
        QCOMPARE(countOf(delivered(), setCode(field.record)), 1);
    }

    // A serial number being typed: the unit's serial reply and a while in
    // another window leave it alone; leaving the field takes it.
    void serialNumberBeingTyped_data() { addLinkRows(); }
    void serialNumberBeingTyped()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        // The serial number field is used only in service mode.
        enterServiceMode(m_window.get());
        auto *edit = w<QLineEdit>("lineEditSetSerialNumber");
        focusSelected(edit);
        QTest::keyClicks(edit, QStringLiteral("123"));

        auto replies = [] { return logLines().filter(QStringLiteral("ProcessMsg-> CmdGetSerialNumberOrvik:")).size(); };
        const int before = replies();
        // An unsolicited serial reply arrives while "123" is being typed; the edit must keep the
        // typed text.
        unit()->sendUnsolicited(emu::code::GetSerialNumber, unit()->serialNumber());
        QTRY_VERIFY_WITH_TIMEOUT(replies() > before, LongWait);
        QCOMPARE(edit->text(), QStringLiteral("123"));

        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, LongWait));
        // Deactivating the window must not take or reset the edit: it is still marked modified.
        QVERIFY(edit->isModified());
        other.hide();
        activate();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, QStringLiteral("456"));
        leaveWithTab(edit);
        // The window's serial buffer holds all six typed characters once the field is left, not
        // the first three alone.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_window->serialNumberBuffer()), 6), QByteArray("123456"));
    }

    // Enter takes the value as leaving does; the focus stays.
    void enterSends_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<Field>("field");
        QTest::addColumn<QByteArray>("typed");
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            // The threshold is typed as 100 and expected in the unit as the single byte 100.
            QTest::addRow("%s threshold", link) << usb << "spinBoxYeRd_1" << "100" << YeRd1 << QByteArray(1, char(100));
            QTest::addRow("%s time-slot reduction", link)
                << usb << "spinBoxReduction_1" << "-5" << Reduction1 << QByteArray(1, char(-5));
            QTest::addRow("%s time-slot start", link)
                << usb << "timeEditor_1" << "0615" << SlotTime1 << u32(emu::UnitEmulator::bcdTime(6, 15, 0));
            QTest::addRow("%s gateway", link) << usb << "lineEditGatewayAddress" << "10.0.0.1" << Gateway << text16("10.0.0.1");
        }
    }
    void enterSends()
    {
        QFETCH(bool, usb);
        QFETCH(QString, control);
        QFETCH(QString, keys);
        QFETCH(Field, field);
        QFETCH(QByteArray, typed);
        connectUnit(usb);
        QWidget *c = w(control.toLatin1().constData());
        focusSelected(c);
        QTest::keyClicks(QApplication::focusWidget(), keys);
        // Return instead of Tab: the value must reach the unit while the control keeps focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(fieldOf(unitRecord(field.record), field), typed, LongWait);
        QVERIFY(c->hasFocus());
        // Only for the threshold row: the slider paired with the spin box must follow the entered
        // value.
        if (control == QLatin1String("spinBoxYeRd_1"))
            QCOMPARE(w<ThresholdSlider>("horizontalSliderYeRd_1")->value(), 100);
    }

    // The window closed right after an edit: the unit holds it before
    // close() returns.
    void closeSendsTheLastEdit_data()
    {
        QTest::addColumn<bool>("usb");
        // In case 2 the delay is typed but neither Enter nor Tab is pressed, so only the close can
        // take it.
        QTest::addColumn<int>("how"); // 0 Enter, 1 spin arrow, 2 typed and left only by closing
        for (bool usb : {false, true}) {
            const char *link = usb ? "usb" : "tcp";
            QTest::addRow("%s enter", link) << usb << 0;
            QTest::addRow("%s arrow", link) << usb << 1;
            QTest::addRow("%s typed", link) << usb << 2;
        }
    }
    void closeSendsTheLastEdit()
    {
        QFETCH(bool, usb);
        QFETCH(int, how);
        connectUnit(usb);
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        // An edit already on its way: the last one waits for its read-back.
        auto *time = w<QSpinBox>("spinBoxSanctionTime");
        // The sanction time is sent first with Enter, so a set is already in flight when the delay
        // is edited and closed.
        focusSelected(time);
        QTest::keyClicks(time, QStringLiteral("77"));
        QTest::keyClick(time, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(countOf(delivered(), emu::code::SetParameters), 1, LongWait);
        int expected = 0;
        focusSelected(delay);
        if (how == 1) {
            // Asks the style where the up arrow lies, filling the option as a spin box would, so
            // the click lands on the arrow in any style.
            QStyleOptionSpinBox option;
            option.initFrom(delay);
            option.subControls = QStyle::SC_SpinBoxUp;
            option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            const QRect up = delay->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, delay);
            QTest::mouseClick(delay, Qt::LeftButton, {}, up.center());
            // One step up from the unit's 30 s gives 31.
            expected = 31;
            QCOMPARE(delay->value(), expected);
        } else {
            QTest::keyClicks(delay, QStringLiteral("44"));
            if (how == 0)
                QTest::keyClick(delay, Qt::Key_Return);
            expected = 44;
        }
        // close() must return true, and the unit must already hold both values as it returns, with
        // no waiting afterwards.
        QVERIFY(m_window->close());
        QCOMPARE(fieldOf(unit()->parameters(), SanctionDelay), u16(expected << 4));
        QCOMPARE(fieldOf(unit()->parameters(), SanctionTime), u16(77 << 4));
        // These lines report edits that were not confirmed; a clean close writes none.
        QCOMPARE(logLines().filter(QStringLiteral("closeEvent->")), QStringList());
    }

    // A unit that answers nothing more: the window still closes, within
    // its bound, and the log says what the unit did not take.
    void closeWithSilentUnit_data() { addLinkRows(); }
    void closeWithSilentUnit()
    {
        QFETCH(bool, usb);
        connectUnit(usb);
        // The unit stops answering sets and parameter reads, so nothing the window sends is ever
        // confirmed.
        unit()->withholdReplies(emu::code::SetParameters);
        unit()->withholdReplies(emu::code::GetParameters);
        auto *delay = w<QSpinBox>("spinBoxSanctionDelay");
        focusSelected(delay);
        // Typed but not left, so only the close can try to send it.
        QTest::keyClicks(delay, QStringLiteral("44"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_window->close());
        // close() must return within LongWait even though no reply comes.
        QVERIFY2(clock.elapsed() < LongWait, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!m_window->isVisible());
        // Exactly one report, naming the parameter record as sent but not confirmed.
        QCOMPARE(logLines().filter(QStringLiteral("closeEvent->")),
                 QStringList{QStringLiteral("closeEvent-> parameter record: sent, not confirmed by the unit")});
    }
};

WINDOWTEST_MAIN(TestWindowTyping)
#include "tst_window_typing.moc"
