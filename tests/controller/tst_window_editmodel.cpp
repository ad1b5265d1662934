// The edit model under random interleavings: a stateful property test that
// drives the real window against the emulated mkII unit, over TCP or the USB
// stand-in, with random sequences of user actions (typing into spin boxes, a
// time-slot start time and an address field, Backspace, Tab, Enter, Escape,
// the wheel, the keys, the wheel and a drag on a slider, the threshold pairs
// of every display and the VU bar through their sliders and spin boxes,
// Monday's neighbouring slot starts, the VU link, another window, a context
// menu, a page switch, a focus pass, closing, a factory reset, also after
// edits on their way) and unit events (a read-back, the unit changing or
// refusing a value or moving a threshold's partner, a record disabling or
// enabling a control, a live frame, a drop and reconnect, slow replies).
// After every step:
// - no set command carries a value the user did not finish typing (or the
//   unit did not hold), and none breaks the record's rules (threshold
//   pairs, slot order);
// - a control being typed in shows exactly what the user typed (a slider,
//   where the user put it; a slider and its spin box, one value), and every
//   other control shows what the working record holds;
// - a focus pass changes nothing that would be sent.
// At the end of each sequence, once the window is idle and the records are
// read back: every control shows the unit's value, a value the user
// finished (and the unit did not change or refuse since, nor a rule made
// give way) is the unit's, and after a factory reset the unit holds its
// defaults but for the fields edited after the confirmation.
//
// RC_PARAMS as RapidCheck reads it (seed=, max_success=, max_size=,
// reproduce=); by default 50 sequences of up to 15 steps a link.
// ORVIK_SOAK_MINUTES=N runs sequences for N minutes a link (set
// QTEST_FUNCTION_TIMEOUT above it). The link:
// ORVIK_EDITMODEL_LINK=tcp or usb (default: both). ORVIK_EDITMODEL_LOG=1
// prints the window's log with a failure.

#include "controller/mainwindow.h"
#include "controller/recordrules.h"
#include "links/ctcpclient.h"
#include "links/ctcplineedit.h"
#include "links/udpbroadcast.h"
#include "tests/controller/unitonlink.h"
#include "tests/controller/windowtest.h"
#include "tests/widgets/widgettestutil.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"
#include "widgets/radiobuttonmenu.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QLCDNumber>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QWheelEvent>
#include <QtTest>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";

// The controls typed into come first, then the Leq slider; then the
// fields edited whole in one step: the threshold pairs (slider and spin box),
// the VU link and the start times of Monday's time slots 2 and 3 (edited in
// Monday's editor with the slot selected, not shown at the end of a step).
enum Ctl {
    Delay, Leq1, Reduction1, Gateway, Time1, SliderLeq1,
    GrYe1, GrYe2, GrYe3, GrYeVu, YeRd1, YeRd2, YeRd3, YeRdVu, VuLinked,
    Slot2, Slot3, CtlCount
};

struct CtlInfo
{
    const char *name;
    int record; // 0 parameters, 1 network
    int offset;
    int minimum, maximum; // spin boxes and the slider
};

const CtlInfo Ctls[CtlCount] = {
    {"spinBoxSanctionDelay", 0, emu::param::SanctionDelay, 1, 360},
    {"spinBoxLeq_1", 0, emu::param::Displays + emu::param::DispLeqTime, 1, 60},
    {"spinBoxReduction_1", 0, emu::param::SlotCorrection1, -30, 0},
    {"lineEditGatewayAddress", 1, emu::netconf::Gateway, 0, 0},
    {"timeEditor_1", 0, emu::param::SlotTime, 0, 0}, // Monday, time slot 1
    {"horizontalSliderLeq_1", 0, emu::param::Displays + emu::param::DispLeqTime, 1, 60},
    {"horizontalSliderGrYe_1", 0, emu::param::Displays + emu::param::DispThresholdGrYe, 30, 110},
    {"horizontalSliderGrYe_2", 0, emu::param::Displays + 8 + emu::param::DispThresholdGrYe, 30, 110},
    {"horizontalSliderGrYe_3", 0, emu::param::Displays + 16 + emu::param::DispThresholdGrYe, 30, 110},
    {"horizontalSliderGrYe_4", 0, emu::param::VuThresholdGrYe, 50, 110},
    {"horizontalSliderYeRd_1", 0, emu::param::Displays + emu::param::DispThresholdYeRd, 70, 130},
    {"horizontalSliderYeRd_2", 0, emu::param::Displays + 8 + emu::param::DispThresholdYeRd, 70, 130},
    {"horizontalSliderYeRd_3", 0, emu::param::Displays + 16 + emu::param::DispThresholdYeRd, 70, 130},
    {"horizontalSliderYeRd_4", 0, emu::param::VuThresholdYeRd, 50, 130},
    {"checkBoxVuMeterLinked", 0, emu::param::VuMeterLinked, 0, 1},
    {"timeEditor_1", 0, emu::param::SlotTime + 4, 0, 0}, // Monday, time slot 2
    {"timeEditor_1", 0, emu::param::SlotTime + 8, 0, 0}, // Monday, time slot 3
};

bool threshold(int c)
{
    return c >= GrYe1 && c <= YeRdVu;
}

bool slotStart(int c)
{
    return c == Time1 || c == Slot2 || c == Slot3;
}

// The spin box paired with a threshold slider.
QString spinBoxOf(int c)
{
    return QString::fromLatin1(Ctls[c].name).replace(QStringLiteral("horizontalSlider"), QStringLiteral("spinBox"));
}

// The field's name in the window's log of an edit that gave way.
QString ruleName(int c)
{
    static const char *const Names[] = {
        "display 1 green/yellow threshold", "display 2 green/yellow threshold", "display 3 green/yellow threshold",
        "VU green/yellow threshold",        "display 1 yellow/red threshold",   "display 2 yellow/red threshold",
        "display 3 yellow/red threshold",   "VU yellow/red threshold"};
    if (threshold(c))
        return QLatin1String(Names[c - GrYe1]);
    if (c == Time1)
        return QStringLiteral("Monday time slot 1 start");
    if (c == Slot2)
        return QStringLiteral("Monday time slot 2 start");
    if (c == Slot3)
        return QStringLiteral("Monday time slot 3 start");
    return QString();
}

// The control whose field another edits too: the slider edits its spin
// box's field, and the model keeps what is allowed and finished there.
Ctl fieldOf(int c)
{
    return c == SliderLeq1 ? Leq1 : Ctl(c);
}

bool ownsField(int c)
{
    return fieldOf(c) == c;
}

bool numberBox(int c)
{
    return c == Delay || c == Leq1 || c == Reduction1;
}

// Time slot 1 starts at 00:01 at the earliest and a minute before time slot
// 2 at the latest (18:00 by the unit's default, moved by the steps that
// edit or change it): the editor's maximum, as it stands.
const QTime TimeMin(0, 1);
std::function<QTime()> timeMaxNow = [] { return QTime(17, 59); };

bool timeFits(int hour, int minute)
{
    if (hour > 23 || minute > 59)
        return false;
    const QTime t(hour, minute);
    return t >= TimeMin && t <= timeMaxNow();
}

QString timeText(int hour, int minute)
{
    return QString::asprintf("%02d:%02d", hour, minute);
}

// A time as text ("07:30"; "07:30:15" with seconds), from a BcdTime word;
// bits outside the digits are shown too.
QString bcdText(uint32_t word)
{
    const int s = int(word & 0x0F) + 10 * int((word >> 4) & 0x07);
    const int m = int((word >> 8) & 0x0F) + 10 * int((word >> 12) & 0x07);
    const int h = int((word >> 16) & 0x0F) + 10 * int((word >> 20) & 0x03);
    QString text = timeText(h, m);
    if (s != 0)
        text += QString::asprintf(":%02d", s);
    if (word & ~0x003F7F7Fu)
        text += QStringLiteral(" bits %1").arg(word & ~0x003F7F7Fu, 0, 16);
    return text;
}

constexpr int ResponseAt = emu::param::Displays + emu::param::DispResponse;

// A field's value in a record, as text ("123", "-5", "10.0.0.1").
QString fieldValue(Ctl c, const QByteArray &record)
{
    const CtlInfo &i = Ctls[c];
    if (threshold(c) || c == VuLinked)
        return QString::number(uint8_t(record.at(i.offset)));
    switch (c) {
    case Delay: {
        uint16_t v;
        std::memcpy(&v, record.constData() + i.offset, 2);
        return QString::number(v >> 4);
    }
    case Leq1:
    case SliderLeq1:
        return QString::number(uint8_t(record.at(i.offset)));
    case Reduction1:
        return QString::number(int8_t(record.at(i.offset)));
    case Time1:
    case Slot2:
    case Slot3: {
        uint32_t v;
        std::memcpy(&v, record.constData() + i.offset, 4);
        return bcdText(v);
    }
    default: {
        const QByteArray f = record.mid(i.offset, 16);
        const int end = f.indexOf('\0');
        const QString text = QString::fromLatin1(end < 0 ? f : f.left(end));
        return cTcpLineEdit::IsValidIpText(text) ? cTcpLineEdit(nullptr).Tcp232Output(text) : QStringLiteral("0.0.0.0");
    }
    }
}

// What a control shows for a value of the parameter record `param` (spin
// boxes, sliders and the time editor clamp; the editor shows no seconds and
// keeps time slot 1 a minute before time slot 2).
QString shownFor(Ctl c, const QString &value, const QByteArray &param)
{
    if (c == Gateway || c == Slot2 || c == Slot3)
        return value;
    if (c == VuLinked)
        return value.toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0");
    if (c == Time1) {
        const QTime t = QTime::fromString(value.left(5), QStringLiteral("HH:mm"));
        const QTime next = QTime::fromString(fieldValue(Slot2, param).left(5), QStringLiteral("HH:mm"));
        if (!t.isValid() || !next.isValid())
            return value;
        return qBound(TimeMin, t, next.addSecs(-60)).toString(QStringLiteral("HH:mm"));
    }
    return QString::number(qBound(Ctls[c].minimum, value.toInt(), Ctls[c].maximum));
}

// Text typed into an address field, compared group by group.
QStringList addressGroups(const QString &text)
{
    QStringList g = text.split(QLatin1Char('.'));
    for (QString &s : g)
        s = s.trimmed();
    while (g.size() < 4)
        g << QString();
    return g;
}

bool wholeText(Ctl c, const QString &typed)
{
    if (c == Time1) {
        // Both sections of two digits, within the editor's limits.
        static const QRegularExpression Whole(QStringLiteral("^(\\d\\d):(\\d\\d)$"));
        const QRegularExpressionMatch m = Whole.match(typed);
        return m.hasMatch() && timeFits(m.captured(1).toInt(), m.captured(2).toInt());
    }
    if (c == Gateway) {
        const QStringList g = addressGroups(typed);
        if (g.size() != 4)
            return false;
        for (const QString &s : g) {
            if (s.isEmpty() || s.toInt() > 255)
                return false;
        }
        return true;
    }
    bool ok = false;
    const int v = typed.toInt(&ok);
    return ok && v >= Ctls[c].minimum && v <= Ctls[c].maximum;
}

QString normalised(Ctl c, const QString &typed)
{
    if (c == Time1)
        return typed;
    if (c != Gateway)
        return QString::number(typed.toInt());
    QStringList g = addressGroups(typed);
    for (QString &s : g)
        s = QString::number(s.toInt());
    return g.join(QLatin1Char('.'));
}

// What the time editor makes of a text being typed as the user leaves a
// section (Tab, Enter, the focus going): each section padded to two digits;
// empty when that is no time within the limits (the editor then puts its
// last value back).
QString timeFixup(const QString &text)
{
    const QStringList s = text.split(QLatin1Char(':'));
    if (s.size() != 2 || s.at(0).isEmpty() || s.at(1).isEmpty())
        return QString();
    bool hourOk = false;
    bool minuteOk = false;
    const int h = s.at(0).toInt(&hourOk);
    const int m = s.at(1).toInt(&minuteOk);
    return hourOk && minuteOk && timeFits(h, m) ? timeText(h, m) : QString();
}

// The value of a slider after a key.
int sliderAfterKey(int key, int value)
{
    const int single = 1;
    const int page = 10;
    int v = value;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        v += single;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        v -= single;
        break;
    case Qt::Key_PageUp:
        v += page;
        break;
    case Qt::Key_PageDown:
        v -= page;
        break;
    case Qt::Key_Home:
        v = Ctls[SliderLeq1].minimum;
        break;
    case Qt::Key_End:
        v = Ctls[SliderLeq1].maximum;
        break;
    default:
        break;
    }
    return qBound(Ctls[SliderLeq1].minimum, v, Ctls[SliderLeq1].maximum);
}

const char *keyName(int key)
{
    switch (key) {
    case Qt::Key_Right:
        return "Right";
    case Qt::Key_Left:
        return "Left";
    case Qt::Key_Up:
        return "Up";
    case Qt::Key_Down:
        return "Down";
    case Qt::Key_PageUp:
        return "PageUp";
    case Qt::Key_PageDown:
        return "PageDown";
    case Qt::Key_Home:
        return "Home";
    case Qt::Key_End:
        return "End";
    default:
        return "?";
    }
}

// The messages the unit received, for a failure's log.
std::function<QStringList()> wireLog;

// Every failure is printed when found: a sequence that fails only now
// and then shows its first failure even when the shrunk one passes.
[[noreturn]] void failWith(const QString &what)
{
    std::fprintf(stderr, "edit model: %s\n", what.toUtf8().constData());
    if (qEnvironmentVariableIsSet("ORVIK_EDITMODEL_LOG")) {
        const QStringList &lines = logLines();
        for (int i = qMax(0, lines.size() - 80); i < lines.size(); ++i)
            std::fprintf(stderr, "  log: %s\n", lines.at(i).toUtf8().constData());
        const QStringList wire = wireLog ? wireLog() : QStringList();
        for (int i = qMax(0, wire.size() - 60); i < wire.size(); ++i)
            std::fprintf(stderr, "  unit got: %s\n", wire.at(i).toUtf8().constData());
    }
    RC_FAIL(what.toStdString());
}

int soakMinutes()
{
    return qEnvironmentVariableIntValue("ORVIK_SOAK_MINUTES");
}

} // namespace

// The window, the unit and what the user has done.
class EditSession : protected UnitOnLink
{
public:
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    bool usb = false;

    // The user's typing: the control, its text so far, the rest of the
    // value being typed, and the last whole value typed in it. In the time
    // editor the text so far is what it shows ("9:30" while the hour is
    // typed), in the section typed in (0 the hour, 1 the minutes), which is
    // selected until a digit is typed; a slider's text is its value.
    int cur = -1;
    QString typed;
    QString rest;
    QString lastWhole;
    int timeSection = 0;
    bool timeFresh = true;
    // The slider has been moved or pressed since the user went to it: a key
    // or the wheel that leaves it where it is begins no edit.
    bool sliderMoved = false;

    QSet<QString> allowed[CtlCount];   // values a set may carry
    QString finished[CtlCount];        // last value the user finished
    bool expectArrive[CtlCount] = {};  // ... that the unit must hold
    bool refusing = false;             // the unit refuses sets
    // A factory reset confirmed and nothing of the unit's changed since:
    // the unit ends at its defaults but for the fields edited after it.
    bool resetClean = false;
    bool editedSinceReset[CtlCount] = {};
    int scanned = 0;                   // delivered messages checked
    bool clean = false;                // the last sequence ended with its checks passed
    QStringList steps;                 // what was done, for the failure message

    emu::UnitEmulator *theUnit() const { return unit(); }
    QVector<emu::Message> messages() const { return delivered(); }

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(window.get(), name);
    }
    QWidget *control(int c) const { return w(Ctls[c].name); }

    QByteArray record(int r) const { return r == 0 ? unit()->parameters() : unit()->network(); }
    QString unitValue(Ctl c) const { return fieldValue(c, record(Ctls[c].record)); }

    // The unit's records at their defaults.
    static QByteArray defaults(int r)
    {
        const emu::UnitEmulator fresh(emu::UnitKind::MkIIApplication);
        return r == 0 ? fresh.parameters() : fresh.network();
    }

    QByteArray working(int r) const
    {
        const auto &records = window->records();
        return r == 0 ? RecordToByteArray(records.param.working) : RecordToByteArray(records.net.working);
    }

    void noteUnitValues()
    {
        for (int c = 0; c < CtlCount; ++c)
            allowed[c].insert(unitValue(Ctl(c)));
    }

    bool start(bool overUsb)
    {
        usb = overUsb;
        MainWindow::Dialogs dialogs;
        dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &) {};
        dialogs.confirm = [](QWidget *, const QString &, const QString &) { return true; };
        MainWindow::setDialogs(dialogs);
        timeMaxNow = [this] { return w<QTimeEdit>(Ctls[Time1].name)->maximumTime(); };
        wireLog = [this] {
            QStringList out;
            for (const emu::Message &m : delivered()) {
                QString line = QString::number(m.cmd, 16);
                if (m.cmd == emu::code::SetParameters)
                    line += QStringLiteral(" delay %1 leq %2 start %3")
                                .arg(fieldValue(Delay, m.payload), fieldValue(Leq1, m.payload),
                                     fieldValue(Time1, m.payload));
                else if (m.cmd == emu::code::SetEthParameters)
                    line += QStringLiteral(" gateway %1").arg(fieldValue(Gateway, m.payload));
                out << line;
            }
            return out;
        };
        return connect();
    }

    bool connect()
    {
        bool ok = false;
        [&] {
            connectWindow(window, dir, usb, UnitAddress);
            enterServiceMode(window.get());
            ok = true;
        }();
        if (!ok || QTest::currentTestFailed())
            return false;
        scanned = delivered().size();
        return true;
    }

    // A new window and unit, as after the program was started again.
    bool restart()
    {
        window.reset();
        releaseUnits();
        if (!connect())
            return false;
        dropTyping();
        refusing = false;
        resetClean = false;
        for (bool &e : expectArrive)
            e = false;
        noteUnitValues();
        return true;
    }

    void stop()
    {
        window.reset();
        releaseUnits();
        MainWindow::setDialogs({});
        wireLog = {};
        timeMaxNow = [] { return QTime(17, 59); };
    }

    void setReplyDelay(int ms)
    {
        if (usb)
            hidstub::setReplyDelay(m_id, ms);
        else
            m_server->setReplyDelay(ms);
    }

    // A new sequence: the unit at its defaults, shown by the window, nothing
    // being typed.
    bool reset()
    {
        steps.clear();
        logLines().clear();
        // A sequence that failed (or was cut short while shrinking) leaves
        // the window in any state: a new window and unit then.
        if (!clean || !window || !window->isVisible()) {
            window.reset();
            releaseUnits();
            if (!connect())
                return false;
        }
        clean = false;
        refusing = false;
        unit()->clearFailureModes();
        setReplyDelay(0);
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        unit()->resetToDefaults();
        if (!readBack() || !idle())
            return false;
        cur = -1;
        typed.clear();
        rest.clear();
        for (int c = 0; c < CtlCount; ++c) {
            allowed[c].clear();
            finished[c].clear();
            expectArrive[c] = false;
            editedSinceReset[c] = false;
        }
        resetClean = false;
        noteUnitValues();
        scanned = delivered().size();
        return true;
    }

    // The window has sent every change and has the read-backs.
    bool idle()
    {
        const auto &r = window->records();
        return QTest::qWaitFor(
            [&] { return r.param.received() && !r.param.differs() && r.net.received() && !r.net.differs(); },
            LongWait);
    }

    // Both records sent by the unit as if read; true once the window has them.
    bool readBack()
    {
        auto shown = [] { return logLines().filter(QStringLiteral("ProcessMsg-> CmdGetEthParameters DHCP:")).size(); };
        auto params = [] {
            return logLines().filter(QStringLiteral("ProcessMsg-> CmdGetParameters: received size")).size();
        };
        const int n = shown();
        const int p = params();
        unit()->sendUnsolicited(emu::code::GetParameters, unit()->parameters());
        unit()->sendUnsolicited(emu::code::GetEthParameters, unit()->network());
        return QTest::qWaitFor([&] { return shown() > n && params() > p; }, LongWait);
    }

    QString textOf(int c) const
    {
        QWidget *x = control(c);
        if (auto *line = qobject_cast<QLineEdit *>(x))
            return line->text();
        if (auto *slider = qobject_cast<QSlider *>(x))
            return QString::number(slider->value());
        QString t = x->findChild<QLineEdit *>()->text();
        if (auto *box = qobject_cast<QSpinBox *>(x)) {
            if (t.startsWith(box->prefix()))
                t.remove(0, box->prefix().size());
            if (!box->suffix().isEmpty() && t.endsWith(box->suffix()))
                t.chop(box->suffix().size());
        }
        return t;
    }

    QString shownValue(int c) const
    {
        if (c == Gateway)
            return normalised(Gateway, textOf(c));
        if (c == Time1)
            return qobject_cast<QTimeEdit *>(control(c))->time().toString(QStringLiteral("HH:mm"));
        if (c == SliderLeq1 || threshold(c))
            return QString::number(qobject_cast<QSlider *>(control(c))->value());
        if (c == VuLinked)
            return qobject_cast<QCheckBox *>(control(c))->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        if (c == Slot2 || c == Slot3)
            return QString(); // not shown
        return QString::number(qobject_cast<QSpinBox *>(control(c))->value());
    }

    // --- the shadow of the user's typing
    // The value the control reports as the user leaves it.
    QString leftValue() const
    {
        const Ctl c = Ctl(cur);
        if (wholeText(c, typed))
            return normalised(c, typed);
        if (c == Time1) {
            const QString fixed = timeFixup(typed);
            return fixed.isEmpty() ? lastWhole : fixed;
        }
        if (c == Gateway) {
            // A blank group reads as 0; the field pads and reports it.
            QStringList g = addressGroups(typed);
            for (QString &x : g) {
                if (x.toInt() > 255)
                    return QString();
                x = QString::number(x.toInt());
            }
            return g.join(QLatin1Char('.'));
        }
        // A spin box leaving a text that is no value keeps its last value.
        return lastWhole;
    }
    void finish(bool reported)
    {
        if (cur < 0)
            return;
        const Ctl f = fieldOf(cur);
        const QString value = leftValue();
        if (!value.isEmpty()) {
            allowed[f].insert(value);
            editedSinceReset[f] = true;
            // A set made while the unit refuses does not take; whether it is
            // made before the end of the sequence takes sets is timing.
            if (reported && !refusing) {
                finished[f] = value;
                expectArrive[f] = true;
            } else if (refusing) {
                expectArrive[f] = false;
            }
        }
        cur = -1;
        typed.clear();
        rest.clear();
    }
    bool typingInto(int c) const
    {
        QWidget *f = QApplication::focusWidget();
        QWidget *x = control(c);
        return f && (f == x || x->isAncestorOf(f));
    }
    // The edit is over, reported or not.
    void endUnknown()
    {
        if (cur < 0)
            return;
        const Ctl c = Ctl(cur);
        const Ctl f = fieldOf(c);
        if (wholeText(c, typed))
            allowed[f].insert(normalised(c, typed));
        if (!leftValue().isEmpty())
            allowed[f].insert(leftValue());
        if (c != Gateway && !lastWhole.isEmpty())
            allowed[f].insert(lastWhole);
        expectArrive[f] = false;
        editedSinceReset[f] = true;
        dropTyping();
    }
    void dropTyping()
    {
        cur = -1;
        typed.clear();
        rest.clear();
    }
    void unitTouched()
    {
        for (bool &e : expectArrive)
            e = false;
        resetClean = false;
        noteUnitValues();
    }

    // A whole edit of field `c` that the control reported as `value`.
    void finishedWhole(int c, const QString &value)
    {
        allowed[c].insert(value);
        editedSinceReset[c] = true;
        // While the unit refuses sets, whether one is taken before the end
        // of the sequence is timing.
        finished[c] = value;
        expectArrive[c] = !refusing;
    }

    // The user goes for control `x` (a click): the page shows it, the
    // control being typed in reports as the focus leaves it.
    void leaveFor(QWidget *x)
    {
        if (cur >= 0 && !typingInto(cur))
            endUnknown();
        if (!x->isVisible())
            switchPageTo(x);
        x->setFocus(Qt::MouseFocusReason);
        if (cur >= 0)
            finish(true);
    }

    // A user's edit of `c` that gave way to the unit's value (logged).
    bool gaveWay(int c) const
    {
        const QString name = ruleName(c);
        if (name.isEmpty())
            return false;
        for (const QString &line : logLines()) {
            if (line.contains(QStringLiteral("edit of ") + name) && line.contains(QLatin1String("gave way")))
                return true;
        }
        return false;
    }

    // --- invariants checked after every step
    void checkSets()
    {
        const QVector<emu::Message> all = delivered();
        for (int i = scanned; i < all.size(); ++i) {
            const emu::Message &m = all.at(i);
            const int rec = m.cmd == emu::code::SetParameters ? 0 : m.cmd == emu::code::SetEthParameters ? 1 : -1;
            if (rec < 0)
                continue;
            typeParamData sent;
            if (rec == 0 && RecordFromPayload(sent, m.payload) && !RecordRuleBreaks(sent).isEmpty())
                failWith(QStringLiteral("a set breaks the record's rules: %1; steps: %2")
                             .arg(RecordRuleBreaks(sent).join(QStringLiteral(", ")), steps.join(QStringLiteral("; "))));
            for (int c = 0; c < CtlCount; ++c) {
                if (Ctls[c].record != rec || !ownsField(c))
                    continue;
                const QString v = fieldValue(Ctl(c), m.payload);
                if (!allowed[c].contains(v)) {
                    failWith(QStringLiteral("a set carries %1 = %2, not typed by the user (allowed: %3); steps: %4")
                                .arg(QLatin1String(Ctls[c].name), v, QStringList(allowed[c].values()).join(QLatin1Char(',')),
                                     steps.join(QStringLiteral("; ")))
                                );
                }
            }
        }
        scanned = all.size();
    }

    void checkTyping()
    {
        if (cur < 0)
            return;
        const QString shown = textOf(cur);
        const bool same = cur == Gateway ? addressGroups(shown) == addressGroups(typed) : shown == typed;
        if (!same)
            failWith(QStringLiteral("%1 shows \"%2\" while the user typed \"%3\"; steps: %4")
                        .arg(QLatin1String(Ctls[cur].name), shown, typed, steps.join(QStringLiteral("; ")))
                        );
        // A slider and its spin box show one value: where the user put the
        // slider, or the last value typed into the box.
        if (cur == SliderLeq1 || cur == Leq1) {
            const int partner = cur == SliderLeq1 ? Leq1 : SliderLeq1;
            const QString expected = cur == SliderLeq1 ? typed : lastWhole;
            if (shownValue(partner) != expected)
                failWith(QStringLiteral("%1 shows %2 while %3 stands at %4; steps: %5")
                            .arg(QLatin1String(Ctls[partner].name), shownValue(partner), QLatin1String(Ctls[cur].name),
                                 expected, steps.join(QStringLiteral("; "))));
        }
    }

    // Every control not being typed in shows the working record (within
    // its range); a refresh the window posts is waited for.
    QString viewMismatch() const
    {
        const QByteArray param = working(0);
        const int typedField = cur >= 0 ? fieldOf(cur) : -1;
        for (int c = 0; c < Slot2; ++c) {
            if (fieldOf(c) == typedField || (c == Time1 && w<QComboBox>("comboBoxSelectTimeSlot")->currentIndex() != 0))
                continue;
            // What the user entered and has not left (the model lost track
            // of it: the focus went elsewhere without a report).
            if (window->controlBeingEdited(control(c))
                || (c == Leq1 && window->controlBeingEdited(control(SliderLeq1)))
                || (c == SliderLeq1 && window->controlBeingEdited(control(Leq1))))
                continue;
            const QString holds = fieldValue(Ctl(c), working(Ctls[c].record));
            const QString expected = shownFor(Ctl(c), holds, param);
            if (shownValue(c) != expected)
                return QStringLiteral("%1 shows %2, the working record holds %3").arg(QLatin1String(Ctls[c].name), shownValue(c), holds);
            if (threshold(c)) {
                const int box = w<QSpinBox>(spinBoxOf(c).toLatin1().constData())->value();
                if (QString::number(box) != expected)
                    return QStringLiteral("%1 shows %2, the working record holds %3").arg(spinBoxOf(c)).arg(box).arg(holds);
            }
        }
        return QString();
    }

    void checkView()
    {
        if (!window || !window->records().param.received())
            return;
        if (!QTest::qWaitFor([&] { return viewMismatch().isEmpty(); }, 3000))
            failWith(QStringLiteral("%1; steps: %2").arg(viewMismatch(), steps.join(QStringLiteral("; "))));
    }

    void checkStep()
    {
        checkSets();
        checkTyping();
        checkView();
    }

    // --- the end of a sequence
    void checkEnd()
    {
        // The unit takes what the user finishes last, at once.
        setReplyDelay(0);
        unit()->clearFailureModes();
        if (!window->isActiveWindow()) {
            window->activateWindow();
            RC_ASSERT(QTest::qWaitForWindowActive(window.get(), LongWait));
        }
        if (cur >= 0) {
            if (typingInto(cur)) {
                // Tab goes from the time editor's hour to its minutes, then on.
                for (int tabs = 0; tabs < 2 && cur >= 0; ++tabs) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    keyLeaves(Qt::Key_Tab);
                }
            } else {
                // The focus went elsewhere (a control disabled, a dialog):
                // what the control reported then is not known here.
                endUnknown();
            }
        }
        // Whatever the window may still take for an edit (the focus having
        // gone elsewhere meanwhile) ends as the user leaves for a button.
        if (QApplication::focusWidget())
            w("pushButtonConfiguration")->setFocus(Qt::MouseFocusReason);
        setReplyDelay(0);
        unit()->clearFailureModes();
        refusing = false;
        RC_ASSERT(idle());
        // A reply older than a set in flight may pass for its read-back: the
        // window looks idle while the set is still on its way. The link is
        // first in, first out: once two more clock requests have reached the
        // unit, so has everything queued before them.
        RC_ASSERT(waitForTicks([this] { return delivered(); }, 2));
        RC_ASSERT(idle());
        checkSets();
        RC_ASSERT(readBack());
        RC_ASSERT(idle());
        checkSets();
        checkView();
        for (int c = 0; c < CtlCount; ++c) {
            const QString unitHolds = unitValue(Ctl(c));
            const QString shown = shownValue(c);
            if (c != Slot2 && c != Slot3 && shown != shownFor(Ctl(c), unitHolds, record(0)))
                failWith(QStringLiteral("%1 shows %2, the unit holds %3; steps: %4")
                            .arg(QLatin1String(Ctls[c].name), shown, unitHolds, steps.join(QStringLiteral("; ")))
                            );
            if (ownsField(c) && expectArrive[c] && unitHolds != finished[c] && !gaveWay(c))
                failWith(QStringLiteral("%1: %2 finished, the unit holds %3; steps: %4")
                            .arg(QLatin1String(Ctls[c].name), finished[c], unitHolds, steps.join(QStringLiteral("; ")))
                            );
        }
        if (resetClean)
            checkDefaultsKept();
        clean = true;
    }

    // After a factory reset: the unit holds its defaults in every field but
    // those edited after the confirmation (and the check bytes).
    void checkDefaultsKept()
    {
        for (int r = 0; r < 2; ++r) {
            QByteArray holds = record(r);
            QByteArray expected = defaults(r);
            auto blank = [&](int at, int size) {
                holds.replace(at, size, QByteArray(size, '\0'));
                expected.replace(at, size, QByteArray(size, '\0'));
            };
            blank(holds.size() - 1, 1);
            for (int c = 0; c < CtlCount; ++c) {
                if (Ctls[c].record == r && editedSinceReset[c])
                    blank(Ctls[c].offset, c == Gateway ? 16 : slotStart(c) ? 4 : c == Delay ? 2 : 1);
                // The gateway is written to the DNS server as well.
                if (c == Gateway && r == 1 && editedSinceReset[c])
                    blank(emu::netconf::DnsServer, 16);
            }
            if (holds != expected)
                failWith(QStringLiteral("after the factory reset the unit's %1 record differs from its defaults at %2; steps: %3")
                             .arg(r == 0 ? "parameter" : "network")
                             .arg(QStringList([&] {
                                      QStringList at;
                                      for (int i : differingOffsets(holds, expected))
                                          at << QString::number(i);
                                      return at;
                                  }())
                                      .join(QLatin1Char(',')),
                                  steps.join(QStringLiteral("; "))));
        }
    }

    // --- helpers for the commands
    bool usable(int c) const
    {
        QWidget *x = control(c);
        return x->isEnabled() && x->window()->isActiveWindow();
    }

    // The user moves to the control (by a click), its text selected.
    void moveTo(int c)
    {
        QWidget *x = control(c);
        if (!x->isVisible()) {
            // The page's button first; the control being edited loses the focus to it.
            switchPageTo(x);
        }
        if (cur >= 0 && cur != c)
            finish(true);
        x->setFocus(Qt::MouseFocusReason);
        cur = c;
        rest.clear();
        if (c == Time1) {
            // The hour selected; a minute left half typed is padded as the
            // editor leaves its section. Typing starts from what it shows.
            qobject_cast<QDateTimeEdit *>(x)->setSelectedSection(QDateTimeEdit::HourSection);
            timeSection = 0;
            timeFresh = true;
            typed = textOf(c);
            lastWhole = shownValue(c);
            return;
        }
        if (c == SliderLeq1) {
            typed = lastWhole = shownValue(c);
            sliderMoved = false;
            return;
        }
        if (auto *box = qobject_cast<QAbstractSpinBox *>(x))
            box->selectAll();
        else if (auto *line = qobject_cast<QLineEdit *>(x))
            line->selectAll();
        typed.clear();
        lastWhole = c == Gateway ? QString() : shownValue(c);
    }

    // Tab or Enter pressed in the control being typed in.
    void keyLeaves(int key)
    {
        // A slider takes no Enter: it reports as the focus leaves it.
        if (cur < 0 || (cur == SliderLeq1 && key == Qt::Key_Return))
            return;
        if (cur == Time1 && key == Qt::Key_Tab && timeSection == 0)
            leaveTimeSection(); // from the hour to the minutes
        else
            finish(true);
    }

    // --- the time editor, as Qt's time editor takes keys
    // The user selects the hour of the time being typed.
    void selectHour()
    {
        if (timeSection == 1)
            leaveTimeSection();
        qobject_cast<QDateTimeEdit *>(control(Time1))->setSelectedSection(QDateTimeEdit::HourSection);
        timeSection = 0;
        timeFresh = true;
    }

    // A section left (Tab from the hour, the hour selected from the
    // minutes): the text is padded, or the last value put back.
    void leaveTimeSection()
    {
        const QString fixed = timeFixup(typed);
        typed = fixed.isEmpty() ? lastWhole : fixed;
        lastWhole = typed;
        timeSection = 1;
        timeFresh = true;
    }

    // A digit typed: it replaces a selected section or extends the section's
    // one digit; the editor goes on to the minutes once the hour can take no
    // further digit. A digit that makes no time within the limits is refused.
    void typeTimeDigit(QChar k)
    {
        QStringList s = typed.split(QLatin1Char(':'));
        if (s.size() != 2)
            return;
        QString &h = s[0];
        QString &m = s[1];
        const int d = k.digitValue();
        auto extends = [](int first, const std::function<bool(int)> &fits) {
            for (int x = 0; x <= 9; ++x) {
                if (fits(first * 10 + x))
                    return true;
            }
            return false;
        };
        if (timeSection == 0) {
            const int minute = m.toInt();
            auto fits = [minute](int hour) { return timeFits(hour, minute); };
            if (timeFresh) {
                if (extends(d, fits)) {
                    h = k;
                    timeFresh = false;
                } else if (fits(d)) {
                    h = QStringLiteral("0") + k;
                    timeSection = 1;
                    timeFresh = true;
                }
            } else if (h.size() == 1 && fits(h.toInt() * 10 + d)) {
                h += k;
                timeSection = 1;
                timeFresh = true;
            }
        } else {
            const int hour = h.toInt();
            auto fits = [hour](int minute) { return timeFits(hour, minute); };
            if (timeFresh) {
                if (extends(d, fits)) {
                    m = k;
                    timeFresh = false;
                } else if (fits(d)) {
                    m = QStringLiteral("0") + k;
                    timeFresh = false;
                }
            } else if (m.size() == 1 && fits(m.toInt() * 10 + d)) {
                m += k;
            }
        }
        typed = h + QLatin1Char(':') + m;
        if (wholeText(Time1, typed))
            lastWhole = typed;
    }

    // --- the slider
    QSlider *slider() const { return w<QSlider>(Ctls[SliderLeq1].name); }

    // The user goes for the slider with the mouse (the wheel, a press): it
    // takes the focus, and the control being typed in reports.
    void reachSlider()
    {
        if (cur >= 0 && !typingInto(cur))
            endUnknown();
        if (!slider()->isVisible())
            switchPageTo(slider());
        if (cur >= 0 && cur != SliderLeq1)
            finish(true);
    }

    // The wheel over the slider (a step of the wheel's lines, a page at most).
    void wheelSlider(int notches)
    {
        QSlider *x = slider();
        const int before = x->value();
        testutil::userWheel(x, 120 * notches);
        const int step = qMin(QApplication::wheelScrollLines() * x->singleStep(), x->pageStep());
        const int after = qBound(Ctls[SliderLeq1].minimum, before + notches * step, Ctls[SliderLeq1].maximum);
        if (cur != SliderLeq1) {
            rest.clear();
            sliderMoved = false;
        }
        cur = SliderLeq1;
        typed = lastWhole = QString::number(after);
        sliderStepped(before, after);
    }

    // A step of the slider by a key or the wheel.
    void sliderStepped(int before, int after)
    {
        if (after != before)
            sliderMoved = true;
        if (!sliderMoved)
            dropTyping();
    }

    void switchPageTo(QWidget *x)
    {
        auto *pages = w<QStackedWidget>("stackedWidgetControls");
        for (RadiobuttonMenu *radio : window->findChildren<RadiobuttonMenu *>()) {
            const int index = radio->ControlIndex();
            if (index >= 0 && index < pages->count() && pages->widget(index)->isAncestorOf(x)) {
                clickPage(radio);
                return;
            }
        }
    }

    void clickPage(RadiobuttonMenu *radio)
    {
        // A click on a window that has lost the activation (a popup closed)
        // activates it first: the control left there has the focus again.
        if (!window->isActiveWindow()) {
            window->activateWindow();
            RC_ASSERT(QTest::qWaitForWindowActive(window.get(), LongWait));
        }
        // A click takes the focus: the edit is reported, or (when the page
        // goes first) ends; either way it is over.
        endUnknown();
        QTest::mouseClick(radio, Qt::LeftButton);
        auto *pages = w<QStackedWidget>("stackedWidgetControls");
        if (pages->currentIndex() != radio->ControlIndex())
            window->ShowPageMenuControl(radio->ControlIndex());
    }

    void typeKeys(const QString &keys)
    {
        QWidget *x = control(cur);
        QWidget *target = QApplication::focusWidget();
        if (!target || (target != x && !x->isAncestorOf(target)))
            target = x;
        for (const QChar k : keys) {
            if (cur == Time1) {
                typeTimeDigit(k);
                QTest::keyClick(target, k.toLatin1());
                continue;
            }
            // A selected text (after a step by the wheel) is replaced.
            if (selected())
                typed.clear();
            QTest::keyClick(target, k.toLatin1());
            typed += k;
            if (cur != Gateway && wholeText(Ctl(cur), typed))
                lastWhole = normalised(Ctl(cur), typed);
        }
    }

    bool selected() const
    {
        QWidget *x = control(cur);
        auto *line = qobject_cast<QLineEdit *>(x);
        if (!line)
            line = x->findChild<QLineEdit *>();
        return line->hasSelectedText();
    }

    void unitParameters(const std::function<void(QByteArray &)> &change)
    {
        QByteArray p = unit()->parameters();
        change(p);
        unit()->setParameters(p);
        unit()->sendUnsolicited(emu::code::GetParameters, unit()->parameters());
    }

    bool waitProcessed(const QString &logLine, int before)
    {
        return QTest::qWaitFor([&] { return logLines().filter(logLine).size() > before; }, LongWait);
    }

    void dropAndReconnect()
    {
        const auto &r = window->records();
        QWidget *lamp = w("labelConnectState");
        if (usb) {
            hidstub::unplug(m_id);
            RC_ASSERT(QTest::qWaitFor([&] { return !lamp->isEnabled(); }, LongWait));
            hidstub::replug(m_id);
        } else {
            unit()->dropConnection();
            RC_ASSERT(QTest::qWaitFor([&] { return !lamp->isEnabled() && discoveryDialog() && discoveryDialog()->isVisible(); },
                                      LongWait));
            UdpBroadcast *dialog = discoveryDialog();
            RC_ASSERT(dialog != nullptr);
            emit dialog->connectToServer(QLatin1String(UnitAddress), cTcpClient::DefaultPort);
        }
        RC_ASSERT(QTest::qWaitFor([&] { return r.param.received() && r.net.received(); }, LongWait));
        RC_ASSERT(QTest::qWaitFor([] { return !discoveryDialog() || !discoveryDialog()->isVisible(); }, LongWait));
        window->activateWindow();
        RC_ASSERT(QTest::qWaitForWindowActive(window.get(), LongWait));
    }
};

// ---------------------------------------------------------------------------
// Commands

struct Model
{
};

using Command = rc::state::Command<Model, EditSession>;

namespace {

// An integer in [min, max), any of them whatever the sequence's size: a
// range of RapidCheck's own grows with the size, which here sets the number
// of steps (a size of 15 would pick the first of six controls only).
rc::Gen<int> anyIn(int min, int max)
{
    return rc::gen::resize(rc::kNominalSize, rc::gen::inRange(min, max));
}

// A value for the control, as the user types it (the time editor's digits:
// "0930"; hours above the limit and 00:00 are refused key by key).
rc::Gen<QString> valueFor(Ctl c)
{
    if (c == Time1) {
        return rc::gen::map(rc::gen::pair(anyIn(0, 20), anyIn(0, 60)),
                            [](const std::pair<int, int> &t) { return QString::asprintf("%02d%02d", t.first, t.second); });
    }
    if (c == Gateway) {
        return rc::gen::map(rc::gen::container<std::vector<int>>(4, rc::gen::element(0, 1, 10, 168, 192, 254)),
                            [](const std::vector<int> &g) {
                                return QStringLiteral("%1.%2.%3.%4").arg(g[0]).arg(g[1]).arg(g[2]).arg(g[3]);
                            });
    }
    return rc::gen::map(anyIn(Ctls[c].minimum, Ctls[c].maximum + 1),
                        [](int v) { return QString::number(v); });
}

// A value of the control's field as the unit may hold it.
rc::Gen<QString> unitValueFor(Ctl c)
{
    if (slotStart(c)) {
        return rc::gen::map(rc::gen::pair(anyIn(0, 24), anyIn(0, 60)),
                            [](const std::pair<int, int> &t) { return timeText(t.first, t.second); });
    }
    return valueFor(c);
}

std::string show(const QString &s) { return s.toStdString(); }

} // namespace

struct Type : Command
{
    int c = *anyIn(0, int(SliderLeq1));
    QString value = *valueFor(Ctl(c));
    int keys = *anyIn(1, 16);

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("type %1 of \"%2\" into %3").arg(keys).arg(value, QLatin1String(Ctls[c].name));
        if (!s.usable(c)) {
            s.checkStep();
            return;
        }
        if (s.cur != c) {
            s.moveTo(c);
        } else if (c == Time1) {
            s.selectHour();
        } else {
            // The user selects what is there and types anew.
            QWidget *x = s.control(c);
            if (auto *box = qobject_cast<QAbstractSpinBox *>(x))
                box->selectAll();
            else if (auto *line = qobject_cast<QLineEdit *>(x))
                line->selectAll();
            s.typed.clear();
        }
        // One to four of the time editor's four digits.
        const QString now = value.left(c == Time1 ? 1 + (keys - 1) % 4 : keys);
        s.typeKeys(now);
        s.rest = value.mid(now.size());
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "Type " << Ctls[c].name << " " << ::show(value) << " keys " << keys;
    }
};

struct TypeRest : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("type the rest");
        if (s.cur >= 0 && !s.typingInto(s.cur))
            s.endUnknown();
        if (s.cur >= 0 && !s.rest.isEmpty() && s.usable(s.cur)) {
            const QString keys = s.rest;
            s.rest.clear();
            s.typeKeys(keys);
        }
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "TypeRest"; }
};

struct Backspace : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("backspace");
        if (s.cur >= 0 && !s.typingInto(s.cur))
            s.endUnknown();
        if (s.cur >= 0 && numberBox(s.cur) && !s.typed.isEmpty() && s.usable(s.cur)) {
            const bool all = s.selected();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
            if (all)
                s.typed.clear();
            else
                s.typed.chop(1);
            s.rest.clear();
            if (wholeText(Ctl(s.cur), s.typed))
                s.lastWhole = normalised(Ctl(s.cur), s.typed);
        }
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "Backspace"; }
};

struct Key : Command
{
    int key = *rc::gen::element(int(Qt::Key_Tab), int(Qt::Key_Return), int(Qt::Key_Escape));

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("key %1").arg(key == Qt::Key_Tab ? "Tab" : key == Qt::Key_Return ? "Enter" : "Escape");
        QWidget *f = QApplication::focusWidget();
        if (!f || !s.window->isActiveWindow()) {
            s.checkStep();
            return;
        }
        if (s.cur >= 0 && !s.typingInto(s.cur))
            s.endUnknown();
        QTest::keyClick(f, Qt::Key(key));
        if (key == Qt::Key_Tab || key == Qt::Key_Return)
            s.keyLeaves(key);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "Key " << key; }
};

struct Wheel : Command
{
    int notches = *rc::gen::element(-1, 1);

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("wheel %1").arg(notches);
        if (s.cur >= 0 && !s.typingInto(s.cur))
            s.endUnknown();
        if (s.cur == SliderLeq1 && s.usable(s.cur)) {
            s.wheelSlider(notches);
        } else if (s.cur >= 0 && s.cur != Gateway && s.usable(s.cur)) {
            // The time editor steps the minutes (not the hour).
            auto *box = qobject_cast<QAbstractSpinBox *>(s.control(s.cur));
            const QPoint at = box->rect().center();
            QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &e);
            // The user's own step: the text is now the box's value.
            s.typed = s.textOf(s.cur);
            s.rest.clear();
            if (wholeText(Ctl(s.cur), s.typed))
                s.lastWhole = normalised(Ctl(s.cur), s.typed);
        }
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "Wheel " << notches; }
};

struct SliderKey : Command
{
    int key = *rc::gen::element(int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Up), int(Qt::Key_Down),
                                int(Qt::Key_PageUp), int(Qt::Key_PageDown), int(Qt::Key_Home), int(Qt::Key_End));

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("slider key %1").arg(QLatin1String(keyName(key)));
        if (!s.usable(SliderLeq1)) {
            s.checkStep();
            return;
        }
        if (s.cur >= 0 && !s.typingInto(s.cur))
            s.endUnknown();
        if (s.cur != SliderLeq1)
            s.moveTo(SliderLeq1);
        QTest::keyClick(s.slider(), Qt::Key(key));
        const int before = s.typed.toInt();
        const int after = sliderAfterKey(key, before);
        s.typed = s.lastWhole = QString::number(after);
        s.sliderStepped(before, after);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "SliderKey " << keyName(key); }
};

struct SliderWheel : Command
{
    int notches = *rc::gen::element(-1, 1);

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("wheel %1 over the slider").arg(notches);
        if (!s.usable(SliderLeq1)) {
            s.checkStep();
            return;
        }
        s.reachSlider();
        s.wheelSlider(notches);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "SliderWheel " << notches; }
};

// The handle pressed, dragged and let go; while it is held, the record may
// be read back or the unit change the field.
struct SliderDrag : Command
{
    int to = *anyIn(0, 101); // percent of the slider's width
    int held = *anyIn(0, 3); // 0 nothing, 1 a read-back, 2 the unit's value
    QString value = *unitValueFor(SliderLeq1);

    void run(const Model &, EditSession &s) const override
    {
        static const char *const Held[] = {"", ", a read-back while held", ", the unit's value while held: "};
        s.steps << QStringLiteral("drag the slider to %1%%2%3").arg(to).arg(QLatin1String(Held[held]),
                                                                        held == 2 ? value : QString());
        if (!s.usable(SliderLeq1)) {
            s.checkStep();
            return;
        }
        s.reachSlider();
        QSlider *x = s.slider();
        const QPoint start = testutil::sliderHandleCenter(x);
        testutil::userMouse(x, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        if (!x->isSliderDown())
            failWith(QStringLiteral("a press on the slider's handle does not hold it; steps: %1")
                        .arg(s.steps.join(QStringLiteral("; "))));
        if (s.cur != SliderLeq1)
            s.rest.clear();
        s.cur = SliderLeq1;
        s.sliderMoved = true; // pressed
        auto dragTo = [&](int px) {
            testutil::userMouse(x, QEvent::MouseMove, QPoint(px, start.y()), Qt::NoButton, Qt::LeftButton);
            // Where the user put it.
            s.typed = s.lastWhole = s.textOf(SliderLeq1);
            s.checkStep();
        };
        const int end = x->width() * to / 100;
        dragTo((start.x() + end) / 2);
        if (held == 1) {
            RC_ASSERT(s.readBack());
        } else if (held == 2) {
            const QString line = QStringLiteral("ProcessMsg-> CmdGetParameters: received size");
            const int before = logLines().filter(line).size();
            s.unitParameters([&](QByteArray &p) { p[Ctls[Leq1].offset] = char(value.toInt()); });
            s.unitTouched();
            RC_ASSERT(s.waitProcessed(line, before));
        }
        s.checkStep();
        dragTo(end);
        testutil::userMouse(x, QEvent::MouseButtonRelease, QPoint(end, start.y()), Qt::LeftButton, Qt::NoButton);
        s.finish(true);
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "SliderDrag " << to << " held " << held << " " << ::show(value);
    }
};

struct OtherWindow : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("another window");
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        RC_ASSERT(QTest::qWaitForWindowActive(&other, LongWait));
        s.checkStep();
        other.hide();
        s.window->activateWindow();
        RC_ASSERT(QTest::qWaitForWindowActive(s.window.get(), LongWait));
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "OtherWindow"; }
};

struct ContextMenu : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("context menu");
        QMenu menu;
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(s.window->mapToGlobal(QPoint(50, 50)));
        RC_ASSERT(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &menu; }, LongWait));
        s.checkStep();
        menu.close();
        RC_ASSERT(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, LongWait));
        if (!s.window->isActiveWindow()) {
            s.window->activateWindow();
            RC_ASSERT(QTest::qWaitForWindowActive(s.window.get(), LongWait));
        }
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "ContextMenu"; }
};

struct PageSwitch : Command
{
    int page = *anyIn(0, 4);

    void run(const Model &, EditSession &s) const override
    {
        static const char *const Radios[] = {"radioButtonDisplays", "radioButtonTimeSlots",
                                             "radioButtonCircuitBreaker", "radioButtonSystem"};
        s.steps << QStringLiteral("page %1").arg(QLatin1String(Radios[page]));
        s.clickPage(s.w<RadiobuttonMenu>(Radios[page]));
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "PageSwitch " << page; }
};

struct FocusPass : Command
{
    int c = *anyIn(0, int(Slot2));

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("focus pass over %1").arg(QLatin1String(Ctls[c].name));
        if (s.cur >= 0 || !s.usable(c)) {
            s.checkStep();
            return;
        }
        const auto &r = s.window->records();
        const typeParamData param = r.param.working;
        const typeNetconfData net = r.net.working;
        QWidget *x = s.control(c);
        if (!x->isVisible())
            s.switchPageTo(x);
        x->setFocus(Qt::TabFocusReason);
        x->clearFocus();
        if (std::memcmp(&param, &r.param.working, sizeof param) != 0 || std::memcmp(&net, &r.net.working, sizeof net) != 0)
            failWith(QStringLiteral("a focus pass over %1 changed a working copy; steps: %2")
                        .arg(QLatin1String(Ctls[c].name), s.steps.join(QStringLiteral("; ")))
                        );
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "FocusPass " << Ctls[c].name; }
};

struct Close : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("close");
        if (s.cur >= 0) {
            const Ctl c = Ctl(s.cur);
            if (wholeText(c, s.typed))
                s.finish(true);
            else
                s.dropTyping();
        }
        RC_ASSERT(s.window->close());
        s.checkSets();
        // What the close sent has been answered, or it said it was not.
        for (int c = 0; c < CtlCount; ++c) {
            // An edit that gave way to the unit's value is not sent.
            if (s.expectArrive[c] && s.unitValue(Ctl(c)) != s.finished[c] && !s.gaveWay(c)) {
                // Logged by the close, or refused by the unit (and logged so).
                const QStringList lines = logLines().filter(QStringLiteral("closeEvent->"))
                                          + logLines().filter(QStringLiteral("Settings saving error"));
                if (lines.isEmpty())
                    failWith(QStringLiteral("close: %1 finished at %2, the unit holds %3 and nothing was logged; steps: %4")
                                 .arg(QLatin1String(Ctls[c].name), s.finished[c], s.unitValue(Ctl(c)),
                                      s.steps.join(QStringLiteral("; "))));
                s.expectArrive[c] = false;
            }
        }
        logLines().clear();
        RC_ASSERT(s.restart());
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "Close"; }
};

struct ReadBack : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("read-back");
        RC_ASSERT(s.readBack());
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "ReadBack"; }
};

struct UnitChanges : Command
{
    int c = *anyIn(0, int(CtlCount));
    QString value = *unitValueFor(Ctl(c));

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("unit sets %1 to %2").arg(QLatin1String(Ctls[c].name), value);
        // Done once the window has the record: a key after it comes after it.
        const QString line = c == Gateway ? QStringLiteral("ProcessMsg-> CmdGetEthParameters DHCP:")
                                          : QStringLiteral("ProcessMsg-> CmdGetParameters: received size");
        const int before = logLines().filter(line).size();
        if (c == Gateway) {
            QByteArray n = s.theUnit()->network();
            // The unit pads the text with zeros.
            QByteArray text = value.toLatin1();
            text.append(QByteArray(16 - text.size(), '\0'));
            n.replace(Ctls[c].offset, 16, text);
            s.theUnit()->setNetwork(n);
            s.unitTouched();
            s.theUnit()->sendUnsolicited(emu::code::GetEthParameters, s.theUnit()->network());
        } else {
            s.unitParameters([&](QByteArray &p) {
                const QByteArray was = p;
                const int v = value.toInt();
                if (slotStart(c)) {
                    const QTime t = QTime::fromString(value, QStringLiteral("HH:mm"));
                    const uint32_t stored = emu::UnitEmulator::bcdTime(t.hour(), t.minute(), 0);
                    std::memcpy(p.data() + Ctls[c].offset, &stored, 4);
                } else if (c == Delay) {
                    const uint16_t stored = uint16_t(v << 4);
                    std::memcpy(p.data() + Ctls[c].offset, &stored, 2);
                } else {
                    p[Ctls[c].offset] = char(v);
                }
                // The unit keeps its own rules: it moves a threshold's
                // partner along, and takes no start time out of order.
                if (threshold(c)) {
                    const bool lower = c < YeRd1;
                    const int partner = lower ? c + (YeRd1 - GrYe1) : c - (YeRd1 - GrYe1);
                    const int other = uint8_t(p.at(Ctls[partner].offset));
                    if (lower && other <= v)
                        p[Ctls[partner].offset] = char(v + 1);
                    else if (!lower && other >= v)
                        p[Ctls[partner].offset] = char(v - 1);
                }
                typeParamData unitHolds;
                if (RecordFromPayload(unitHolds, p) && !RecordRuleBreaks(unitHolds).isEmpty())
                    p = was;
            });
            s.unitTouched();
        }
        RC_ASSERT(s.waitProcessed(line, before));
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "UnitChanges " << Ctls[c].name << " " << ::show(value); }
};

struct UnitRefuses : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("unit refuses sets");
        s.theUnit()->setStatusReply(emu::code::SetParameters, emu::status::ChecksumFault);
        s.theUnit()->setStatusReply(emu::code::SetEthParameters, emu::status::ChecksumFault);
        s.refusing = true;
        s.unitTouched();
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "UnitRefuses"; }
};

struct UnitTakes : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("unit takes sets");
        s.theUnit()->setStatusReply(emu::code::SetParameters, emu::status::Ok);
        s.theUnit()->setStatusReply(emu::code::SetEthParameters, emu::status::Ok);
        s.refusing = false;
        s.unitTouched();
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "UnitTakes"; }
};

struct LeqResponse : Command
{
    bool leq = *rc::gen::arbitrary<bool>();

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("record sets display 1 to %1").arg(leq ? "Leq" : "Fast");
        auto *box = s.control(Leq1);
        const QString line = QStringLiteral("ProcessMsg-> CmdGetParameters: received size");
        const int before = logLines().filter(line).size();
        s.unitParameters([&](QByteArray &p) { p[ResponseAt] = char(leq ? 255 : 10); });
        RC_ASSERT(s.waitProcessed(line, before));
        s.unitTouched();
        RC_ASSERT(QTest::qWaitFor([&] { return box->isEnabled() == leq || !s.window->records().param.received(); },
                                  LongWait));
        if (!box->isEnabled() && (s.cur == Leq1 || s.cur == SliderLeq1))
            s.dropTyping();
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "LeqResponse " << leq; }
};

struct LiveFrame : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("live frame");
        static int frame = 0;
        const uint8_t response = uint8_t(s.theUnit()->parameters().at(ResponseAt));
        const int leq = 1 + (frame++ % 150);
        QByteArray live = s.theUnit()->liveValues();
        live[emu::live::Response] = char(response);
        live[emu::live::LeqValue] = char(leq);
        s.theUnit()->setLiveValues(live);
        s.theUnit()->sendUnsolicited(emu::code::GetLiveValues, live);
        auto *lcd = s.w<QLCDNumber>("lcdDisplayTopLeq");
        const uint8_t shownResponse = s.window->records().param.working.displays[0].response;
        // Shown when the window holds the record (not while it reads it again).
        if (response >= 254 && shownResponse >= 254)
            (void)QTest::qWaitFor([&] { return lcd->intValue() == leq; }, 2000);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "LiveFrame"; }
};

// "Restore factory default" confirmed; with `pending`, after the theatre
// mode was changed and sent (its read-back on its way) and the sanction
// delay typed and left, both finished before the confirmation.
struct FactoryReset : Command
{
    bool pending = *rc::gen::arbitrary<bool>();
    int delay = *anyIn(1, 361);

    void run(const Model &, EditSession &s) const override
    {
        s.steps << (pending ? QStringLiteral("theatre mode changed, sanction delay %1 entered, default settings").arg(delay)
                            : QStringLiteral("default settings"));
        const auto &r = s.window->records();
        if (pending && s.usable(Delay) && s.window->isActiveWindow()) {
            auto *mode = s.w<QComboBox>("comboBoxTheaterMode");
            s.leaveFor(mode);
            mode->setCurrentIndex((mode->currentIndex() + 1) % 3);
            // The saving tick sends it (a record already on its way first).
            if (r.param.received())
                (void)QTest::qWaitFor([&] { return !r.param.received(); }, 2000);
            s.moveTo(Delay);
            s.typeKeys(QString::number(delay));
            QWidget *f = QApplication::focusWidget();
            QTest::keyClick(f ? f : s.control(Delay), Qt::Key_Tab);
            s.keyLeaves(Qt::Key_Tab);
        }
        const QString line = QStringLiteral("ProcessMsg-> CmdFactoryEthParameters: succesfull restored");
        const int before = logLines().filter(line).size();
        s.w<QPushButton>("pushButtonDefaultParameters")->click();
        // The reset replaces every edit made until now, and what is being
        // typed (the control shows the record again).
        s.dropTyping();
        for (int c = 0; c < CtlCount; ++c) {
            const QString v = fieldValue(Ctl(c), EditSession::defaults(Ctls[c].record));
            s.allowed[c].insert(v);
            s.finished[c] = v;
            s.expectArrive[c] = ownsField(c);
            s.editedSinceReset[c] = false;
        }
        s.resetClean = true;
        RC_ASSERT(s.waitProcessed(line, before) || !s.window->records().net.received());
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "FactoryReset " << pending << " " << delay; }
};

// A threshold edited whole: the slider set and let go, or a value typed
// into its spin box and left with Tab or Enter; while it is being edited
// the record may be read back or the unit change the field or its partner.
struct ThresholdEdit : Command
{
    int c = *anyIn(int(GrYe1), int(YeRdVu) + 1);
    int via = *anyIn(0, 3); // 0 slider, 1 spin box and Tab, 2 spin box and Enter
    int value = *anyIn(Ctls[c].minimum, Ctls[c].maximum + 1);
    int held = *anyIn(0, 4); // 0 nothing, 1 a read-back, 2 the unit's value, 3 the partner's
    int unitValue = *anyIn(Ctls[c].minimum, Ctls[c].maximum + 1);

    void run(const Model &, EditSession &s) const override
    {
        static const char *const Via[] = {"slider", "spin box, Tab", "spin box, Enter"};
        static const char *const Held[] = {"", ", a read-back meanwhile", ", the unit's value meanwhile: ",
                                           ", the unit's partner value meanwhile: "};
        s.steps << QStringLiteral("%1 to %2 by %3%4%5")
                       .arg(QLatin1String(Ctls[c].name))
                       .arg(value)
                       .arg(QLatin1String(Via[via]), QLatin1String(Held[held]),
                            held >= 2 ? QString::number(unitValue) : QString());
        auto *slider = s.w<ThresholdSlider>(Ctls[c].name);
        auto *box = s.w<QSpinBox>(spinBoxOf(c).toLatin1().constData());
        if (!s.usable(c) || !box->isEnabled()) {
            s.checkStep();
            return;
        }
        // A report of the value the control was last left with is no edit,
        // unless the record was shown while the user was changing it.
        bool refreshedWhileEditing = false;
        auto meanwhile = [&] {
            refreshedWhileEditing = held >= 1 && s.window->controlBeingEdited(box);
            if (held == 1) {
                RC_ASSERT(s.readBack());
            } else if (held >= 2) {
                const QString line = QStringLiteral("ProcessMsg-> CmdGetParameters: received size");
                const int before = logLines().filter(line).size();
                const int partner = c < YeRd1 ? c + (YeRd1 - GrYe1) : c - (YeRd1 - GrYe1);
                const int target = held == 2 ? c : partner;
                s.unitParameters([&](QByteArray &p) {
                    const QByteArray was = p;
                    p[Ctls[target].offset] = char(unitValue);
                    const bool lower = target < YeRd1;
                    const int other = target == c ? partner : c;
                    const int v = uint8_t(p.at(Ctls[other].offset));
                    if (lower && v <= unitValue)
                        p[Ctls[other].offset] = char(unitValue + 1);
                    else if (!lower && v >= unitValue)
                        p[Ctls[other].offset] = char(unitValue - 1);
                    typeParamData unitHolds;
                    if (RecordFromPayload(unitHolds, p) && !RecordRuleBreaks(unitHolds).isEmpty())
                        p = was;
                });
                s.unitTouched();
                RC_ASSERT(s.waitProcessed(line, before));
            }
        };
        // The window may have lost the activation while the record was
        // shown (a popup closed before): the user's key or release comes
        // after a click that activates it again.
        auto active = [&] {
            if (!s.window->isActiveWindow()) {
                s.window->activateWindow();
                RC_ASSERT(QTest::qWaitForWindowActive(s.window.get(), LongWait));
            }
        };
        QString reported;
        QString before;
        if (via == 0) {
            s.leaveFor(slider);
            before = QString::number(slider->value());
            slider->setValue(value);
            meanwhile();
            active();
            QTest::mouseRelease(slider, Qt::LeftButton);
            reported = QString::number(slider->value());
        } else {
            s.leaveFor(box);
            before = QString::number(box->value());
            box->selectAll();
            QTest::keyClicks(box, QString::number(value));
            meanwhile();
            active();
            // The window may have lost the activation meanwhile (no focus widget).
            QWidget *f = QApplication::focusWidget();
            QTest::keyClick(f ? f : box, via == 1 ? Qt::Key_Tab : Qt::Key_Return);
            reported = QString::number(box->value());
        }
        if (refreshedWhileEditing || reported != before)
            s.finishedWhole(c, reported);
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "ThresholdEdit " << Ctls[c].name << " " << value << " via " << via << " held " << held << " "
           << unitValue;
    }
};

// Monday's start of time slot 2 or 3 set in its editor, the slot chosen in
// the selector first and time slot 1 chosen again after.
struct SlotEdit : Command
{
    int slot = *anyIn(1, 3);
    int hour = *anyIn(0, 24);
    int minute = *anyIn(0, 60);

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("Monday time slot %1 start to %2").arg(slot + 1).arg(timeText(hour, minute));
        auto *editor = s.w<QTimeEdit>(Ctls[Time1].name);
        auto *selector = s.w<QComboBox>("comboBoxSelectTimeSlot");
        if (!s.usable(Time1)) {
            s.checkStep();
            return;
        }
        s.leaveFor(selector);
        selector->setCurrentIndex(slot);
        const QString before = editor->time().toString(QStringLiteral("HH:mm"));
        editor->setTime(QTime(hour, minute));
        QTest::mouseRelease(editor, Qt::LeftButton);
        const QString reported = editor->time().toString(QStringLiteral("HH:mm"));
        selector->setCurrentIndex(0);
        // The time it showed (the editor keeps it within its limits) is no edit.
        if (reported != before)
            s.finishedWhole(slot == 1 ? Slot2 : Slot3, reported);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "SlotEdit " << slot << " " << hour << ":" << minute; }
};

// The VU thresholds linked to the displays, or not.
struct VuLink : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("VU link toggled");
        auto *box = s.w<QCheckBox>(Ctls[VuLinked].name);
        if (!s.usable(VuLinked)) {
            s.checkStep();
            return;
        }
        s.leaveFor(box);
        box->setChecked(!box->isChecked());
        s.finishedWhole(VuLinked, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "VuLink"; }
};

struct DropAndReconnect : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("drop and reconnect");
        s.dropTyping();
        s.dropAndReconnect();
        s.unitTouched();
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "DropAndReconnect"; }
};

struct SlowReplies : Command
{
    bool slow = *rc::gen::arbitrary<bool>();

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("replies %1").arg(slow ? "slow" : "quick");
        s.setReplyDelay(slow ? 600 : 0);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "SlowReplies " << slow; }
};

// ---------------------------------------------------------------------------

class TestWindowEditModel : public QObject
{
    Q_OBJECT

    void runProperty(bool usb)
    {
        EditSession session;
        QVERIFY(session.dir.isValid());
        QVERIFY(session.start(usb));
        const int minutes = soakMinutes();
        QElapsedTimer clock;
        clock.start();
        int sequences = 0;
        const bool ok = rc::check(usb ? "edit model over usb" : "edit model over tcp", [&] {
            // A soak runs sequences until its time is over; the rest pass at once.
            if (minutes > 0 && clock.elapsed() >= qint64(minutes) * 60000)
                return;
            RC_ASSERT(session.reset());
            ++sequences;
            if (minutes > 0 && sequences % 25 == 0) {
                std::printf("edit model over %s: %d sequences in %lld s so far\n", usb ? "usb" : "tcp", sequences,
                            static_cast<long long>(clock.elapsed() / 1000));
                std::fflush(stdout);
            }
            rc::state::check(Model{}, session,
                             rc::state::gen::execOneOfWithArgs<
                                 Type, Type, Type, Type, Type, TypeRest, TypeRest, TypeRest, Backspace, Backspace, Key,
                                 Key, Key, Key, Wheel, Wheel, SliderKey, SliderKey, SliderWheel, SliderDrag,
                                 SliderDrag, OtherWindow, ContextMenu, PageSwitch, FocusPass, FocusPass,
                                 Close, ReadBack, ReadBack, ReadBack, UnitChanges, UnitChanges, UnitRefuses, UnitTakes,
                                 LeqResponse, LeqResponse, LiveFrame, LiveFrame, FactoryReset, FactoryReset,
                                 DropAndReconnect, SlowReplies, ThresholdEdit, ThresholdEdit, ThresholdEdit,
                                 ThresholdEdit, SlotEdit, SlotEdit, VuLink>());
            session.checkEnd();
        });
        std::printf("edit model over %s: %d sequences in %lld s\n", usb ? "usb" : "tcp", sequences,
                    static_cast<long long>(clock.elapsed() / 1000));
        std::fflush(stdout);
        session.stop();
        QVERIFY2(ok, "a sequence broke the edit model (its RC_PARAMS reproduce line is printed)");
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        qRegisterMetaType<emu::Message>();
        // Short sequences, fifty a link, unless RC_PARAMS says otherwise;
        // a soak runs as many as its minutes allow.
        QByteArray params = qgetenv("RC_PARAMS");
        if (!params.contains("max_success"))
            params += soakMinutes() > 0 ? " max_success=100000000" : " max_success=50";
        if (!params.contains("max_size"))
            params += " max_size=15";
        qputenv("RC_PARAMS", params.trimmed());
    }

    void overTcp()
    {
        if (qgetenv("ORVIK_EDITMODEL_LINK") == "usb")
            QSKIP("usb only");
        runProperty(false);
    }

    void overUsb()
    {
        if (qgetenv("ORVIK_EDITMODEL_LINK") == "tcp")
            QSKIP("tcp only");
        runProperty(true);
    }
};

WINDOWTEST_MAIN(TestWindowEditModel)
#include "tst_window_editmodel.moc"
