// The edit model under random interleavings: a stateful property test that
// drives the real window against the emulated mkII unit, over TCP or the USB
// stand-in, with random sequences of user actions (typing into spin boxes, a
// time-slot start time and an address field, Backspace, Tab, Enter, Escape,
// the wheel, the keys, the wheel and a drag on a slider, the threshold pairs
// of every display and the VU bar through their sliders and spin boxes,
// Monday's neighbouring slot starts, also where the unit holds them out of
// order, the VU link, the theatre mode, a serial number that stamps the
// information record, another window, a context menu, a page switch, a focus
// pass, closing, LED tests queued ahead of an edit or a reset, a factory
// reset, also a second one before the first one's read) and unit events (a
// read-back, the unit changing or refusing a value or moving a threshold's
// partner, refusing a factory command, on the USB stand-in losing a factory
// or a parameter reply (over TCP a reply that never comes stalls the link
// until its heartbeat drops it), a record disabling or enabling a control, a
// live frame, a drop and reconnect, replies up to a second late).
//
// The checks compare with a model of the test's own (UnitModel), fed by
// what crosses the wire in both directions, in order: for every field it
// follows, the user's last finished edit, the value the window may hold as
// the unit's (replaced by each record it may take, never one that the unit
// sent before a set or factory command the window had written), the value
// the unit holds, and the values a set may carry since the window could take
// it. After every step:
// - no set carries a value the model does not allow, none crosses a
//   threshold pair or puts a day's slots out of order where the unit's
//   record keeps them, and none leaves between a factory command and the
//   record's read after it;
// - an edit gives way only where it would break a rule the unit's record
//   keeps, and the result line then says something;
// - a control being typed in shows exactly what the user typed (a slider,
//   where the user put it; a slider and its spin box, one value), and every
//   other control shows what the working record holds;
// - a focus pass changes nothing that would be sent.
// At the end of each sequence, once the window is idle and the records are
// read back: the unit holds the user's last finished edit of each field
// (unless it gave way or was refused), else what the model says it holds
// (its own value, the default after a reset), every other byte of its
// records at its default, and every control shows the unit's value.
//
// RC_PARAMS as RapidCheck reads it (seed=, max_success=, max_size=,
// reproduce=); by default 50 sequences of up to 15 steps a link.
// ORVIK_SOAK_MINUTES=N runs sequences for N minutes a link (set
// QTEST_FUNCTION_TIMEOUT above it). The link:
// ORVIK_EDITMODEL_LINK=tcp or usb (default: both). ORVIK_EDITMODEL_LOG=1
// prints the window's log and the wire with a failure.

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
#include "widgets/radiobuttonmenu.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

using namespace windowtest;

namespace {

const char *const UnitAddress = "127.0.0.2";

// The fields the test follows. The controls typed into come first, then the
// Leq slider (which edits the Leq spin box's field); then the fields edited
// whole in one step: the threshold pairs (slider and spin box), the VU link,
// the start times of Monday's time slots 2 and 3 (edited in Monday's editor
// with the slot selected, not shown at the end of a step), the theatre mode;
// then fields only the unit changes (display 1's response) or no control
// shows (the information record's serial-number date).
enum Ctl {
    Delay, Leq1, Reduction1, Gateway, Time1, SliderLeq1,
    GrYe1, GrYe2, GrYe3, GrYeVu, YeRd1, YeRd2, YeRd3, YeRdVu, VuLinked,
    Slot2, Slot3, Theatre, Response1, InfoDate, CtlCount
};

enum Rec { Param, Net, Info, RecCount };

struct CtlInfo
{
    const char *name;
    int record;
    int offset;
    int size;
    int minimum, maximum; // spin boxes, sliders, the combo box
};

const CtlInfo Ctls[CtlCount] = {
    {"spinBoxSanctionDelay", Param, emu::param::SanctionDelay, 2, 1, 360},
    {"spinBoxLeq_1", Param, emu::param::Displays + emu::param::DispLeqTime, 1, 1, 60},
    {"spinBoxReduction_1", Param, emu::param::SlotCorrection1, 1, -30, 0},
    {"lineEditGatewayAddress", Net, emu::netconf::Gateway, 16, 0, 0},
    {"timeEditor_1", Param, emu::param::SlotTime, 4, 0, 0}, // Monday, time slot 1
    {"horizontalSliderLeq_1", Param, emu::param::Displays + emu::param::DispLeqTime, 1, 1, 60},
    {"horizontalSliderGrYe_1", Param, emu::param::Displays + emu::param::DispThresholdGrYe, 1, 30, 110},
    {"horizontalSliderGrYe_2", Param, emu::param::Displays + 8 + emu::param::DispThresholdGrYe, 1, 30, 110},
    {"horizontalSliderGrYe_3", Param, emu::param::Displays + 16 + emu::param::DispThresholdGrYe, 1, 30, 110},
    {"horizontalSliderGrYe_4", Param, emu::param::VuThresholdGrYe, 1, 50, 110},
    {"horizontalSliderYeRd_1", Param, emu::param::Displays + emu::param::DispThresholdYeRd, 1, 70, 130},
    {"horizontalSliderYeRd_2", Param, emu::param::Displays + 8 + emu::param::DispThresholdYeRd, 1, 70, 130},
    {"horizontalSliderYeRd_3", Param, emu::param::Displays + 16 + emu::param::DispThresholdYeRd, 1, 70, 130},
    {"horizontalSliderYeRd_4", Param, emu::param::VuThresholdYeRd, 1, 50, 130},
    {"checkBoxVuMeterLinked", Param, emu::param::VuMeterLinked, 1, 0, 1},
    {"timeEditor_1", Param, emu::param::SlotTime + 4, 4, 0, 0}, // Monday, time slot 2
    {"timeEditor_1", Param, emu::param::SlotTime + 8, 4, 0, 0}, // Monday, time slot 3
    {"comboBoxTheaterMode", Param, emu::param::TheaterMode, 1, 0, 2},
    {"comboBoxResponse_1", Param, emu::param::Displays + emu::param::DispResponse, 1, 0, 0},
    {"lineEditSetSerialNumber", Info, emu::info::SerialChangeDate, 4, 0, 0},
};

const char *const RecNames[RecCount] = {"parameter", "network", "information"};

// Command codes of each record: get, set, factory.
const uint8_t GetOf[RecCount] = {emu::code::GetParameters, emu::code::GetEthParameters, emu::code::GetInformation};
const uint8_t SetOf[RecCount] = {emu::code::SetParameters, emu::code::SetEthParameters, emu::code::SetInformation};
const uint8_t FactoryOf[RecCount] = {emu::code::FactoryParameters, emu::code::FactoryEthParameters,
                                     emu::code::FactoryInformation};
const int SizeOf[RecCount] = {emu::size::Parameters, emu::size::Netconf, emu::size::Information};
const int CrcOf[RecCount] = {emu::param::Crc, emu::netconf::Crc, emu::info::Crc};

int recordOfCode(uint8_t cmd, int *kind = nullptr)
{
    for (int r = 0; r < RecCount; ++r) {
        const int k = cmd == GetOf[r] ? 0 : cmd == SetOf[r] ? 1 : cmd == FactoryOf[r] ? 2 : -1;
        if (k >= 0) {
            if (kind)
                *kind = k;
            return r;
        }
    }
    return -1;
}

bool threshold(int c)
{
    return c >= GrYe1 && c <= YeRdVu;
}

bool slotStart(int c)
{
    return c == Time1 || c == Slot2 || c == Slot3;
}

// The controls that show their field (and take part in the view check).
bool shown(int c)
{
    return c < Slot2 || c == Theatre;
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
// box's field.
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

// Seconds of the day of a time as bcdText writes it (or "hh:mm:ss").
int secondsOf(const QString &text)
{
    const QStringList p = text.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(':'));
    if (p.size() < 2)
        return -1;
    return p.at(0).toInt() * 3600 + p.at(1).toInt() * 60 + (p.size() > 2 ? p.at(2).toInt() : 0);
}

// A date as the information record holds it, as text.
QString dateText(const QDate &date)
{
    return QString::number(emu::UnitEmulator::bcdDate(date), 16);
}

// What a serial-number edit stamps.
QString today()
{
    return dateText(QDate::currentDate());
}

constexpr int ResponseAt = emu::param::Displays + emu::param::DispResponse;

// A field's value in a record, as text ("123", "-5", "10.0.0.1").
QString fieldValue(Ctl c, const QByteArray &record)
{
    const CtlInfo &i = Ctls[c];
    if (record.size() < i.offset + i.size)
        return QStringLiteral("?");
    switch (c) {
    case Delay: {
        uint16_t v;
        std::memcpy(&v, record.constData() + i.offset, 2);
        return QString::number(v >> 4);
    }
    case Reduction1:
        return QString::number(int8_t(record.at(i.offset)));
    case Time1:
    case Slot2:
    case Slot3: {
        uint32_t v;
        std::memcpy(&v, record.constData() + i.offset, 4);
        return bcdText(v);
    }
    case InfoDate: {
        uint32_t v;
        std::memcpy(&v, record.constData() + i.offset, 4);
        return QString::number(v, 16);
    }
    case Gateway: {
        const QByteArray f = record.mid(i.offset, 16);
        const int end = f.indexOf('\0');
        const QString text = QString::fromLatin1(end < 0 ? f : f.left(end));
        return cTcpLineEdit::IsValidIpText(text) ? cTcpLineEdit(nullptr).Tcp232Output(text) : QStringLiteral("0.0.0.0");
    }
    default:
        return QString::number(uint8_t(record.at(i.offset)));
    }
}

// The same value written as a log line writes it ("19:00:00" for 19:00).
bool sameValue(Ctl c, const QString &a, const QString &b)
{
    if (slotStart(c))
        return secondsOf(a) == secondsOf(b);
    return a == b;
}

// --- the record's rules, as the test sees them: a display's and the VU
// bar's green/yellow threshold below its yellow/red one, and each of Monday's
// slot starts at least a minute after the one before.
struct Pair
{
    Ctl lo, hi;
};
const Pair Pairs[] = {{GrYe1, YeRd1}, {GrYe2, YeRd2}, {GrYe3, YeRd3}, {GrYeVu, YeRdVu}, {Time1, Slot2}, {Slot2, Slot3}};

bool crosses(const Pair &p, const QString &lo, const QString &hi)
{
    if (slotStart(p.lo))
        return secondsOf(hi) - secondsOf(lo) < 60;
    return lo.toInt() >= hi.toInt();
}

// The pairs a parameter record breaks, one bit each.
unsigned pairsBroken(const QByteArray &param)
{
    unsigned out = 0;
    for (int k = 0; k < int(sizeof Pairs / sizeof *Pairs); ++k) {
        if (crosses(Pairs[k], fieldValue(Pairs[k].lo, param), fieldValue(Pairs[k].hi, param)))
            out |= 1u << k;
    }
    return out;
}

// What a control shows for a value of the parameter record `param` (spin
// boxes, sliders and the time editor clamp; the editor shows no seconds and
// keeps time slot 1 a minute before time slot 2).
QString shownFor(Ctl c, const QString &value, const QByteArray &param)
{
    if (c == Gateway || c == Slot2 || c == Slot3 || c == Theatre)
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

QString setText(const QSet<QString> &values)
{
    QStringList l = values.values();
    l.sort();
    return l.join(QLatin1Char(','));
}

// The steps so far and the wire, for a failure's message.
std::function<QString()> stepsText = [] { return QString(); };
std::function<QStringList()> wireLog;

// Every failure is printed when found: a sequence that fails only now
// and then shows its first failure even when the shrunk one passes.
[[noreturn]] void failWith(const QString &what)
{
    const QString text = QStringLiteral("%1; steps: %2").arg(what, stepsText());
    std::fprintf(stderr, "edit model: %s\n", text.toUtf8().constData());
    if (qEnvironmentVariableIsSet("ORVIK_EDITMODEL_LOG")) {
        const QStringList &lines = logLines();
        for (int i = qMax(0, lines.size() - 80); i < lines.size(); ++i)
            std::fprintf(stderr, "  log: %s\n", lines.at(i).toUtf8().constData());
        const QStringList wire = wireLog ? wireLog() : QStringList();
        for (int i = qMax(0, wire.size() - 80); i < wire.size(); ++i)
            std::fprintf(stderr, "  wire: %s\n", wire.at(i).toUtf8().constData());
    }
    RC_FAIL(text.toStdString());
}

int soakMinutes()
{
    return qEnvironmentVariableIntValue("ORVIK_SOAK_MINUTES");
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// The model: what crossed the wire, in order, what the user finished and what
// the unit changed on its own; from it, for every field the test follows,
// what the unit holds, what the window may hold as the unit's and what a set
// may carry. It judges every set as it reaches the unit, every log line of an
// edit that gave way, and at the end what the unit holds.
class UnitModel
{
public:
    struct Event
    {
        enum Kind { ToUnit, Unsolicited, ToWindow, Log, Result, Edit, Unsure, Own, Confirm, Drop } kind;
        explicit Event(Kind k, const emu::Message &message = {}, const QVector<emu::Message> &answers = {})
            : kind(k)
            , m(message)
            , replies(answers)
        {
        }
        emu::Message m;
        QVector<emu::Message> replies; // ToUnit: what the unit answered
        int c = -1;
        QString value;
        QSet<QString> values;
        bool sure = false;
        int rec = -1;
        QByteArray record;
        qint64 ms = 0;
    };

    UnitModel()
    {
        clock.start();
        const emu::UnitEmulator fresh(emu::UnitKind::MkIIApplication);
        defaults[Param] = fresh.parameters();
        defaults[Net] = fresh.network();
        defaults[Info] = fresh.information();
    }

    QByteArray defaults[RecCount];

    // A message or log line, as it happens.
    void push(Event e)
    {
        e.ms = clock.elapsed();
        queue.push_back(std::move(e));
    }
    // A user's action or the unit's own change, at `at` (a mark() taken
    // before the user's action) or now.
    void insert(Event e, int at = -1)
    {
        e.ms = clock.elapsed();
        if (at < 0 || at > int(queue.size()))
            queue.push_back(std::move(e));
        else
            queue.insert(queue.begin() + at, std::move(e));
    }
    int mark() const { return int(queue.size()); }

    void edit(int c, const QString &value, bool sure, int at = -1)
    {
        Event e(Event::Edit);
        e.c = fieldOf(c);
        e.value = value;
        e.sure = sure;
        insert(e, at);
    }
    void unsure(int c, const QSet<QString> &values)
    {
        Event e(Event::Unsure);
        e.c = fieldOf(c);
        e.values = values;
        insert(e);
    }
    void own(int rec, const QByteArray &record)
    {
        Event e(Event::Own);
        e.rec = rec;
        e.record = record;
        insert(e);
    }
    void confirm() { insert(Event(Event::Confirm)); }
    void drop() { insert(Event(Event::Drop)); }

    // Everything that happened until now.
    void drain()
    {
        std::vector<Event> events;
        events.swap(queue);
        for (const Event &e : events)
            process(e);
    }

    // A new unit: nothing on its way.
    void wireReset()
    {
        queue.clear();
        out.clear();
        for (RecState &r : recs)
            r = RecState();
    }

    // A new sequence: the unit holds `records`, the window holds them too,
    // nothing is edited.
    void startSequence(const QByteArray records[RecCount])
    {
        drain();
        for (int c = 0; c < CtlCount; ++c) {
            if (!ownsField(c))
                continue;
            Field &x = f[c];
            x = Field();
            x.holds = fieldValue(Ctl(c), records[Ctls[c].record]);
            x.seen = {x.holds};
            x.allowed = {x.holds};
            x.known = {x.holds};
        }
        for (RecState &r : recs) {
            r.waiting = false;
            r.held.clear();
            r.sets.clear();
            r.resets.clear();
            r.factoryAwaited = 0;
            r.definiteMs = -1;
        }
        wire.clear();
    }

    // The user's edit of `c` the unit must hold at the end, if any.
    bool editExpected(int c, QString *value) const
    {
        const Field &x = f[fieldOf(c)];
        if (!x.hasEdit || !x.sure)
            return false;
        *value = x.edit;
        return true;
    }
    QString holds(int c) const { return f[fieldOf(c)].holds; }
    QString story(int c) const { return f[fieldOf(c)].story.join(QStringLiteral(", ")); }
    // Every message the unit sent has reached the window, but for the
    // answers to the window's clock and live polls (one is nearly always on
    // its way when the unit answers slowly).
    bool nothingOnItsWay()
    {
        drain();
        return std::all_of(out.begin(), out.end(), [](const Out &o) {
            return o.request == emu::code::GetTimeDate || o.request == emu::code::GetLiveValues;
        });
    }

    // Nothing waits for a read: no reset holds a record, no edit waits to
    // be sent.
    bool settled() const
    {
        for (int r = 0; r < RecCount; ++r) {
            if (dirty(r) || !recs[r].held.isEmpty() || !recs[r].resets.isEmpty())
                return false;
        }
        return true;
    }

    // At the end of a sequence, idle and read back: the unit holds the user's
    // last finished edit, else what the model says, and every byte no step
    // edits at its default.
    void checkEnd(const QByteArray unit[RecCount])
    {
        drain();
        for (int c = 0; c < CtlCount; ++c) {
            if (!ownsField(c))
                continue;
            const Field &x = f[c];
            const QString u = fieldValue(Ctl(c), unit[Ctls[c].record]);
            if (x.hasEdit && x.sure) {
                if (!sameValue(Ctl(c), u, x.edit))
                    failWith(QStringLiteral("%1: the user finished %2, the unit holds %3 (%4)")
                                 .arg(fieldName(c), x.edit, u, story(c)));
            } else if (!sameValue(Ctl(c), u, x.holds)) {
                failWith(QStringLiteral("%1: the unit holds %2, by its own value, a reset or a set it took it "
                                        "holds %3 (%4)")
                             .arg(fieldName(c), u, x.holds, story(c)));
            }
        }
        for (int r = 0; r < RecCount; ++r) {
            const QVector<int> at = otherBytesChanged(r, unit[r]);
            if (!at.isEmpty())
                failWith(QStringLiteral("the unit's %1 record differs from its defaults at %2, which no step edits")
                             .arg(QLatin1String(RecNames[r]), offsetsText(at)));
        }
    }

    QStringList wireLines() const { return wire; }
    static QString fieldName(int c)
    {
        return c == InfoDate ? QStringLiteral("serialChangeDate") : QLatin1String(Ctls[c].name);
    }

private:
    struct Field
    {
        QString holds;           // what the unit holds
        QSet<QString> seen;      // what the window may hold as the unit's value
        bool hasEdit = false;    // the user's last finished edit, not given way, refused or replaced by a reset
        QString edit;
        bool sure = false;       // ... which the unit must end at
        bool arrived = false;    // ... which the unit holds
        bool mayGiveWay = false; // ... which would break a rule the unit's record keeps
        QSet<QString> unsure;    // values the window may have taken as the user's edit
        QSet<QString> allowed;   // what a set may carry: every value allowed since the window could take one
        QSet<QString> known;     // the unit's values the window may have held meanwhile
        QStringList story;       // what happened to the field, for a failure's message
    };
    struct Reset
    {
        QMap<int, QString> saved; // edits finished before the confirmation, not held by the unit
        QMap<int, QSet<QString>> unsure;
        qint64 arrivedAt = -1;    // the factory command reached the unit
        int before = 0;           // factory commands of the record the window awaited at the confirmation
        int answersSeen = 0;      // factory answers of the record at the window since the confirmation
        bool superseded = false;  // a later confirmation
    };
    struct SetOnWay
    {
        QByteArray payload;
        bool accepted;
    };
    struct RecState
    {
        bool waiting = false;     // a set reached the unit or the link dropped: no set is taken until a read lands
        qint64 readAfter = 0;     // ... the reply to a get that reached the unit after this
        qint64 lastChange = -1;   // the last set or factory command that reached the unit
        QVector<qint64> held;     // factory commands that reached the unit, the record not read after them
        QVector<SetOnWay> sets;   // sets that reached the unit, their status not yet at the window
        QVector<Reset> resets;    // confirmed, the record not yet read after them
        int factoryAwaited = 0;   // factory commands the window awaits an answer to (not given up)
        qint64 definiteMs = -1;   // the last record the window took for sure, and what it held before
        QMap<int, QSet<QString>> seenBefore;
    };
    // A message the unit sent, on its way to the window.
    struct Out
    {
        emu::Message m;
        qint64 seq;       // when the unit made it
        uint8_t request;  // the command it answers, 0 for one of the unit's own
        qint64 requestAt; // when that reached the unit
    };

    Field f[CtlCount];
    RecState recs[RecCount];
    std::deque<Out> out;
    std::vector<Event> queue;
    qint64 seq = 0;
    QElapsedTimer clock;
    QStringList wire;

    static bool inRecord(int c, int r) { return ownsField(c) && Ctls[c].record == r; }

    QSet<QString> allowedNow(int c) const
    {
        const Field &x = f[c];
        QSet<QString> a = x.seen + x.unsure;
        if (x.hasEdit)
            a.insert(x.edit);
        return a;
    }
    void accumulate(int r)
    {
        for (int c = 0; c < CtlCount; ++c) {
            if (inRecord(c, r)) {
                f[c].allowed += allowedNow(c);
                f[c].known += f[c].seen;
                f[c].known.insert(f[c].holds);
            }
        }
    }
    // The window may take a set from now on: what it carries is what is
    // allowed from now.
    void restartInterval(int r)
    {
        for (int c = 0; c < CtlCount; ++c) {
            if (inRecord(c, r)) {
                f[c].allowed = allowedNow(c);
                f[c].known = f[c].seen;
                f[c].known.insert(f[c].holds);
            }
        }
    }
    bool dirty(int r) const
    {
        for (int c = 0; c < CtlCount; ++c) {
            if (inRecord(c, r) && f[c].hasEdit && !f[c].arrived)
                return true;
        }
        return false;
    }
    bool confirmedNotSent(int r) const
    {
        for (const Reset &x : recs[r].resets) {
            if (x.arrivedAt < 0)
                return true;
        }
        return false;
    }
    void note(int c, const QString &what)
    {
        QStringList &s = f[c].story;
        s << what;
        if (s.size() > 12)
            s.removeFirst();
    }
    qint64 eventMs = 0; // the time of the event being processed
    void wireLine(const QString &line)
    {
        wire << QStringLiteral("%1 ms %2").arg(eventMs, 6).arg(line);
        if (wire.size() > 300)
            wire.removeFirst();
    }

    static QString offsetsText(const QVector<int> &at)
    {
        QStringList s;
        for (int i : at)
            s << QString::number(i);
        return s.join(QLatin1Char(','));
    }
    // Offsets of `record` outside the followed fields (and the check byte,
    // and the DNS server, which follows the gateway) that differ from the
    // defaults.
    QVector<int> otherBytesChanged(int r, const QByteArray &record) const
    {
        QByteArray a = record;
        QByteArray b = defaults[r];
        if (a.size() != b.size())
            return {-1};
        auto blank = [&](int at, int size) {
            a.replace(at, size, QByteArray(size, '\0'));
            b.replace(at, size, QByteArray(size, '\0'));
        };
        blank(CrcOf[r], 1);
        if (r == Net)
            blank(emu::netconf::DnsServer, 16);
        for (int c = 0; c < CtlCount; ++c) {
            if (inRecord(c, r))
                blank(Ctls[c].offset, Ctls[c].size);
        }
        return differingOffsets(a, b);
    }

    static QString describe(const emu::Message &m)
    {
        QString s = QString::asprintf("%02x", m.cmd);
        int kind = -1;
        const int r = recordOfCode(m.cmd, &kind);
        if (r < 0)
            return s;
        if (kind != 0 && m.payload.size() == 1)
            return s + QStringLiteral(" status %1").arg(uint8_t(m.payload.at(0)));
        if (m.payload.size() != SizeOf[r])
            return s + QStringLiteral(" (%1 bytes)").arg(m.payload.size());
        QStringList v;
        for (int c = 0; c < CtlCount; ++c) {
            if (inRecord(c, r) && c != Response1)
                v << QStringLiteral("%1 %2").arg(shortName(c), fieldValue(Ctl(c), m.payload));
        }
        return s + QLatin1Char(' ') + v.join(QLatin1Char(' '));
    }
    static QString shortName(int c)
    {
        static const char *const Names[CtlCount] = {"delay", "leq",  "red", "gw",   "s1",  "",   "gy1",
                                                     "gy2",   "gy3",  "gyv", "yr1",  "yr2", "yr3", "yrv",
                                                     "link",  "s2",   "s3",  "thea", "resp", "date"};
        return QLatin1String(Names[c]);
    }

    void process(const Event &e)
    {
        ++seq;
        eventMs = e.ms;
        switch (e.kind) {
        case Event::ToUnit:
            toUnit(e);
            break;
        case Event::Unsolicited:
            wireLine(QStringLiteral("unit sends %1").arg(describe(e.m)));
            out.push_back(Out{e.m, seq, 0, seq});
            break;
        case Event::ToWindow:
            toWindow(e);
            break;
        case Event::Log:
            logLine(e.value);
            break;
        case Event::Result:
            if (e.value.trimmed().isEmpty())
                failWith(QStringLiteral("an edit gave way (%1) and the result line says nothing")
                             .arg(QString::fromUtf8(e.record)));
            break;
        case Event::Edit:
            finishedEdit(e.c, e.value, e.sure);
            break;
        case Event::Unsure:
            f[e.c].unsure = e.values;
            f[e.c].sure = false;
            note(e.c, QStringLiteral("maybe edited to %1").arg(setText(e.values)));
            wireLine(QStringLiteral("user maybe edits %1 to %2").arg(fieldName(e.c), setText(e.values)));
            break;
        case Event::Own:
            ownChange(e.rec, e.record);
            break;
        case Event::Confirm:
            confirmed();
            break;
        case Event::Drop:
            dropped();
            break;
        }
        for (int r = 0; r < RecCount; ++r)
            accumulate(r);
    }

    void toUnit(const Event &e)
    {
        int kind = -1;
        const int r = recordOfCode(e.m.cmd, &kind);
        QStringList answers;
        for (const emu::Message &m : e.replies)
            answers << describe(m);
        if (e.m.cmd != emu::code::GetTimeDate && e.m.cmd != emu::code::GetLiveValues)
            wireLine(QStringLiteral("unit gets %1%2").arg(describe(e.m),
                                                         answers.isEmpty() ? QStringLiteral(", answers nothing")
                                                                           : QString()));
        const bool done = e.replies.isEmpty()
                          || (!e.replies.first().payload.isEmpty() && e.replies.first().payload.at(0) == 0);
        RecState &rs = r >= 0 ? recs[r] : recs[0];
        if (r >= 0 && kind == 1 && e.m.payload.size() == SizeOf[r]) {
            checkSet(r, e.m.payload);
            for (int c = 0; c < CtlCount; ++c) {
                if (!inRecord(c, r) || !done)
                    continue;
                Field &x = f[c];
                x.holds = fieldValue(Ctl(c), e.m.payload);
                if (x.hasEdit)
                    x.arrived = sameValue(Ctl(c), x.holds, x.edit);
            }
            rs.sets.append(SetOnWay{e.m.payload, done});
            // An edit a reset held that the unit has taken since is the
            // unit's: a refused reset leaves it there, and the unit's own
            // later change stands.
            for (Reset &x : rs.resets) {
                for (auto it = x.saved.begin(); done && it != x.saved.end();) {
                    if (inRecord(it.key(), r) && sameValue(Ctl(it.key()), it.value(), fieldValue(Ctl(it.key()), e.m.payload))) {
                        note(it.key(), QStringLiteral("%1 held by the unit").arg(it.value()));
                        it = x.saved.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            if (r != Info) {
                rs.waiting = true;
                rs.readAfter = seq;
            }
            rs.lastChange = seq;
            takenJustBefore(r, e.ms);
            restartInterval(r);
        } else if (r >= 0 && kind == 2) {
            if (done) {
                for (int c = 0; c < CtlCount; ++c) {
                    if (!inRecord(c, r))
                        continue;
                    f[c].holds = fieldValue(Ctl(c), defaults[r]);
                    f[c].arrived = f[c].hasEdit && sameValue(Ctl(c), f[c].holds, f[c].edit);
                }
            }
            bool matched = false;
            for (Reset &x : rs.resets) {
                if (x.arrivedAt < 0) {
                    x.arrivedAt = seq;
                    matched = true;
                    break;
                }
            }
            if (!matched)
                failWith(QStringLiteral("the unit got a factory command of its %1 record that no confirmation asked for")
                             .arg(QLatin1String(RecNames[r])));
            rs.held.append(seq);
            rs.lastChange = seq;
            takenJustBefore(r, e.ms);
        }
        for (const emu::Message &m : e.replies)
            out.push_back(Out{m, seq, e.m.cmd, seq});
    }

    void toWindow(const Event &e)
    {
        // The unit's stream keeps its order: this is the oldest message on
        // its way (one that never arrives is passed over).
        while (!out.empty() && out.front().m.cmd != e.m.cmd) {
            wireLine(QStringLiteral("lost on the way: %1").arg(describe(out.front().m)));
            out.pop_front();
        }
        if (out.empty()) {
            wireLine(QStringLiteral("window gets %1, which the unit did not send").arg(describe(e.m)));
            return;
        }
        const Out o = out.front();
        out.pop_front();
        int kind = -1;
        const int r = recordOfCode(e.m.cmd, &kind);
        if (r < 0)
            return;
        RecState &rs = recs[r];
        if (kind == 0) {
            if (e.m.payload.size() != SizeOf[r])
                return;
            // A record the unit made before a set or factory command that
            // has reached it since is not the window's to take.
            const bool before = rs.lastChange > o.seq;
            bool closed = false;
            for (int i = rs.held.size() - 1; i >= 0; --i) {
                if (o.seq > rs.held.at(i)) {
                    rs.held.remove(i);
                    closed = true;
                }
            }
            if (closed) {
                for (int i = rs.resets.size() - 1; i >= 0; --i) {
                    if (rs.resets.at(i).arrivedAt >= 0 && rs.resets.at(i).arrivedAt < o.seq)
                        rs.resets.remove(i);
                }
            }
            const bool landed = rs.waiting && o.seq > rs.readAfter && o.request == GetOf[r];
            if (landed)
                rs.waiting = false;
            wireLine(QStringLiteral("window gets %1%2%3%4")
                         .arg(describe(e.m), before ? QStringLiteral(", from before a set or reset") : QString(),
                              landed ? QStringLiteral(", the read-back") : QString(),
                              closed ? QStringLiteral(", the read after a reset") : QString()));
            if (!before) {
                const bool definite = landed || closed || (!rs.waiting && !dirty(r) && !confirmedNotSent(r));
                take(r, e.m.payload, definite, e.ms);
            }
            if (closed || landed)
                restartInterval(r);
            reconsider(r);
            return;
        }
        const int status = e.m.payload.isEmpty() ? -1 : uint8_t(e.m.payload.at(0));
        wireLine(QStringLiteral("window gets %1").arg(describe(e.m)));
        if (kind == 1) {
            if (rs.sets.isEmpty())
                return;
            const SetOnWay s = rs.sets.takeFirst();
            if (status == 0)
                return;
            for (int c = 0; c < CtlCount; ++c) {
                Field &x = f[c];
                if (inRecord(c, r) && x.hasEdit && !x.arrived && sameValue(Ctl(c), x.edit, fieldValue(Ctl(c), s.payload))) {
                    x.hasEdit = false;
                    note(c, QStringLiteral("%1 refused").arg(x.edit));
                }
            }
            // A set taken before a reset's confirmation, refused after it:
            // the edit it carried does not come back with a refused reset.
            for (Reset &x : rs.resets) {
                for (auto it = x.saved.begin(); it != x.saved.end();) {
                    if (inRecord(it.key(), r) && sameValue(Ctl(it.key()), it.value(), fieldValue(Ctl(it.key()), s.payload))) {
                        note(it.key(), QStringLiteral("%1 refused while held").arg(it.value()));
                        it = x.saved.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            return;
        }
        // A factory reply: a refused reset brings back the edits finished
        // before its confirmation that the unit did not hold (but for one
        // that a later confirmation replaced: those may come back).
        struct Counted
        {
            RecState &rs;
            ~Counted()
            {
                for (Reset &y : rs.resets)
                    ++y.answersSeen;
                rs.factoryAwaited = qMax(0, rs.factoryAwaited - 1);
            }
        } counted{rs};
        for (int i = 0; i < rs.resets.size(); ++i) {
            Reset &x = rs.resets[i];
            if (x.arrivedAt != o.requestAt)
                continue;
            // The window takes the answers in order: the first answers
            // after a confirmation count for the factory commands it still
            // awaited then (one whose answer was lost among them).
            const bool mayCountForAnEarlier = x.answersSeen < x.before;
            if (status != 0) {
                for (auto it = x.saved.constBegin(); it != x.saved.constEnd(); ++it) {
                    Field &y = f[it.key()];
                    if (y.hasEdit)
                        continue;
                    if (x.superseded || mayCountForAnEarlier) {
                        y.unsure.insert(it.value());
                        note(it.key(), QStringLiteral("reset refused: %1 maybe back").arg(it.value()));
                        continue;
                    }
                    y.hasEdit = true;
                    y.edit = it.value();
                    y.sure = true;
                    y.arrived = sameValue(Ctl(it.key()), y.edit, y.holds);
                    y.mayGiveWay = mayGiveWayOf(it.key(), y.edit);
                    note(it.key(), QStringLiteral("reset refused: %1 back").arg(it.value()));
                }
                for (auto it = x.unsure.constBegin(); it != x.unsure.constEnd(); ++it)
                    f[it.key()].unsure += it.value();
            }
            break;
        }
    }

    // The window may have taken a record of `r` just before a set or factory
    // command left it, or not: it may still hold what it held before.
    void takenJustBefore(int r, qint64 ms)
    {
        RecState &rs = recs[r];
        if (rs.definiteMs < 0 || ms - rs.definiteMs > 30)
            return;
        for (auto it = rs.seenBefore.constBegin(); it != rs.seenBefore.constEnd(); ++it)
            f[it.key()].seen += it.value();
        rs.definiteMs = -1;
    }

    void take(int r, const QByteArray &record, bool definite, qint64 ms)
    {
        RecState &rs = recs[r];
        if (definite) {
            rs.definiteMs = ms;
            rs.seenBefore.clear();
        }
        for (int c = 0; c < CtlCount; ++c) {
            if (!inRecord(c, r))
                continue;
            const QString v = fieldValue(Ctl(c), record);
            if (definite) {
                rs.seenBefore[c] = f[c].seen;
                f[c].seen = {v};
            } else {
                f[c].seen.insert(v);
            }
        }
    }

    // A pending edit may give way once the window holds other values of the
    // unit's.
    void reconsider(int r)
    {
        for (int c = 0; c < CtlCount; ++c) {
            Field &x = f[c];
            if (inRecord(c, r) && x.hasEdit && !x.arrived && !x.mayGiveWay)
                x.mayGiveWay = mayGiveWayOf(c, x.edit);
        }
    }

    // Would `value` of field `c` make a pair cross where the unit's record,
    // as the window may hold it, keeps the pair?
    bool mayGiveWayOf(int c, const QString &value) const
    {
        for (const Pair &p : Pairs) {
            if (p.lo != c && p.hi != c)
                continue;
            const int other = p.lo == c ? p.hi : p.lo;
            const Field &o = f[other];
            QSet<QString> partner = o.seen + o.unsure;
            partner.insert(o.holds);
            if (o.hasEdit)
                partner.insert(o.edit);
            QSet<QString> unitMine = f[c].seen;
            unitMine.insert(f[c].holds);
            QSet<QString> unitOther = o.seen;
            unitOther.insert(o.holds);
            bool breaks = false;
            for (const QString &v : qAsConst(partner))
                breaks = breaks || (p.lo == c ? crosses(p, value, v) : crosses(p, v, value));
            bool keeps = false;
            for (const QString &m : qAsConst(unitMine)) {
                for (const QString &v : qAsConst(unitOther))
                    keeps = keeps || !(p.lo == c ? crosses(p, m, v) : crosses(p, v, m));
            }
            if (breaks && keeps)
                return true;
        }
        return false;
    }

    void checkSet(int r, const QByteArray &payload)
    {
        const RecState &rs = recs[r];
        if (!rs.held.isEmpty())
            failWith(QStringLiteral("a set of the %1 record (%2) reached the unit after its factory command and "
                                    "before the record was read after it")
                         .arg(QLatin1String(RecNames[r]), describe(emu::Message{SetOf[r], payload})));
        for (int c = 0; c < CtlCount; ++c) {
            if (!inRecord(c, r))
                continue;
            const Field &x = f[c];
            const QString v = fieldValue(Ctl(c), payload);
            const QSet<QString> ok = x.allowed + allowedNow(c);
            bool found = false;
            for (const QString &a : ok)
                found = found || sameValue(Ctl(c), a, v);
            if (!found)
                failWith(QStringLiteral("a set carries %1 = %2; allowed are %3 (the user's edit: %4, the unit holds %5; "
                                        "%6)")
                             .arg(fieldName(c), v, setText(ok), x.hasEdit ? x.edit : QStringLiteral("none"), x.holds,
                                  story(c)));
        }
        if (r == Param) {
            for (const Pair &p : Pairs) {
                const QString lo = fieldValue(p.lo, payload);
                const QString hi = fieldValue(p.hi, payload);
                if (!crosses(p, lo, hi))
                    continue;
                QSet<QString> a = f[p.lo].known + f[p.lo].seen;
                a.insert(f[p.lo].holds);
                QSet<QString> b = f[p.hi].known + f[p.hi].seen;
                b.insert(f[p.hi].holds);
                bool unitBreaks = false;
                for (const QString &x : qAsConst(a)) {
                    for (const QString &y : qAsConst(b))
                        unitBreaks = unitBreaks || crosses(p, x, y);
                }
                if (!unitBreaks)
                    failWith(QStringLiteral("a set carries %1 %2 and %3 %4, out of order where the unit's record keeps "
                                            "them (%5 / %6)")
                                 .arg(fieldName(p.lo), lo, fieldName(p.hi), hi, setText(a), setText(b)));
            }
        }
        const QVector<int> at = otherBytesChanged(r, payload);
        if (!at.isEmpty())
            failWith(QStringLiteral("a set of the %1 record changes bytes %2, which no step edits")
                         .arg(QLatin1String(RecNames[r]), offsetsText(at)));
    }

    void finishedEdit(int c, const QString &value, bool sure)
    {
        Field &x = f[c];
        x.hasEdit = true;
        x.edit = value;
        x.sure = sure;
        x.unsure.clear();
        x.arrived = sameValue(Ctl(c), value, x.holds) && x.seen.size() == 1
                    && sameValue(Ctl(c), *x.seen.constBegin(), value);
        x.mayGiveWay = mayGiveWayOf(c, value);
        note(c, QStringLiteral("%1 %2").arg(sure ? "edited" : "maybe edited", value));
        wireLine(QStringLiteral("user finishes %1 at %2%3").arg(fieldName(c), value,
                                                                x.mayGiveWay ? QStringLiteral(" (may give way)") : QString()));
    }

    void ownChange(int r, const QByteArray &record)
    {
        QStringList changed;
        for (int c = 0; c < CtlCount; ++c) {
            if (!inRecord(c, r))
                continue;
            Field &x = f[c];
            const QString v = fieldValue(Ctl(c), record);
            if (sameValue(Ctl(c), v, x.holds))
                continue;
            x.holds = v;
            changed << QStringLiteral("%1 %2").arg(fieldName(c), v);
            note(c, QStringLiteral("unit's own %1").arg(v));
            // An edit the unit held is over: the unit's own value follows it.
            if (x.hasEdit && x.arrived)
                x.hasEdit = false;
            else if (x.hasEdit)
                x.arrived = sameValue(Ctl(c), v, x.edit);
        }
        wireLine(QStringLiteral("unit changes %1").arg(changed.join(QStringLiteral(", "))));
    }

    void confirmed()
    {
        wireLine(QStringLiteral("user confirms the factory reset"));
        for (int r = 0; r < RecCount; ++r) {
            RecState &rs = recs[r];
            for (Reset &x : rs.resets)
                x.superseded = true;
            Reset x;
            x.before = rs.factoryAwaited++;
            for (int c = 0; c < CtlCount; ++c) {
                if (!inRecord(c, r))
                    continue;
                Field &y = f[c];
                if (!y.unsure.isEmpty())
                    x.unsure[c] = y.unsure;
                // An edit the window may no longer hold (a drop since, a
                // later edit it may have taken) comes back with a refused
                // reset only maybe.
                if (y.hasEdit && !y.arrived) {
                    if (y.sure)
                        x.saved[c] = y.edit;
                    else
                        x.unsure[c].insert(y.edit);
                }
                if (y.hasEdit || !y.unsure.isEmpty())
                    note(c, QStringLiteral("replaced by a reset"));
                y.hasEdit = false;
                y.unsure.clear();
            }
            rs.resets.append(x);
        }
    }

    void dropped()
    {
        wireLine(QStringLiteral("the link drops"));
        out.clear();
        for (int r = 0; r < RecCount; ++r) {
            RecState &rs = recs[r];
            rs.waiting = true;
            rs.readAfter = seq;
            rs.sets.clear();
            rs.factoryAwaited = 0;
            for (int i = rs.resets.size() - 1; i >= 0; --i) {
                const Reset &x = rs.resets.at(i);
                if (x.arrivedAt >= 0)
                    continue;
                // Never sent: what it replaced may come back.
                for (auto it = x.saved.constBegin(); it != x.saved.constEnd(); ++it)
                    f[it.key()].unsure.insert(it.value());
                for (auto it = x.unsure.constBegin(); it != x.unsure.constEnd(); ++it)
                    f[it.key()].unsure += it.value();
                rs.resets.remove(i);
            }
            for (int c = 0; c < CtlCount; ++c) {
                if (inRecord(c, r))
                    f[c].sure = false;
            }
        }
    }

    void logLine(const QString &line)
    {
        // The window gives up on the factory commands it awaited.
        static const char *const FactoryOf[RecCount] = {"CmdFactoryParameters", "CmdFactoryEthParameters",
                                                        "CmdFactoryInformation"};
        for (int r = 0; r < RecCount; ++r) {
            if (line.startsWith(QStringLiteral("SavingTimer-> %1: no answer").arg(QLatin1String(FactoryOf[r]))))
                recs[r].factoryAwaited = 0;
        }
        static const QRegularExpression GaveWay(QStringLiteral("edit of (.+) \\((.+)\\) gave way to the unit's (\\S+)"));
        const QRegularExpressionMatch m = GaveWay.match(line);
        if (!m.hasMatch())
            return;
        int c = -1;
        for (int k = 0; k < CtlCount; ++k) {
            if (!ruleName(k).isEmpty() && ruleName(k) == m.captured(1))
                c = k;
        }
        if (c < 0)
            failWith(QStringLiteral("the window logs \"%1\", an edit the test does not make").arg(line));
        Field &x = f[c];
        const QString value = m.captured(2);
        wireLine(QStringLiteral("window: %1").arg(line));
        if (x.hasEdit && sameValue(Ctl(c), x.edit, value)) {
            if (!x.mayGiveWay && !mayGiveWayOf(c, value))
                failWith(QStringLiteral("the window logs \"%1\", but the edit breaks no rule the unit's record keeps "
                                        "(%2)")
                             .arg(line, story(c)));
            x.hasEdit = false;
            note(c, QStringLiteral("gave way"));
            return;
        }
        bool unsure = false;
        for (const QString &u : qAsConst(x.unsure))
            unsure = unsure || sameValue(Ctl(c), u, value);
        if (!unsure || !mayGiveWayOf(c, value))
            failWith(QStringLiteral("the window logs \"%1\", but the user's edit of it is %2 (%3)")
                         .arg(line, x.hasEdit ? x.edit : QStringLiteral("none"), story(c)));
        x.unsure.remove(value);
        note(c, QStringLiteral("gave way"));
    }
};

UnitModel *theModel = nullptr;

// The log, captured for the tests' helpers and fed to the model; the
// result line is read as the window shows it within a second of a line of
// an edit that gave way.
std::function<QString()> resultText;
int sequenceNumber = 0; // a result read for one sequence is not another's

void readResultLine(const QByteArray &line, int sequence, int tries)
{
    if (!theModel || !resultText || sequence != sequenceNumber)
        return;
    const QString text = resultText();
    if (text.trimmed().isEmpty() && tries > 0) {
        QTimer::singleShot(20, [line, sequence, tries] { readResultLine(line, sequence, tries - 1); });
        return;
    }
    UnitModel::Event r(UnitModel::Event::Result);
    r.value = text;
    r.record = line;
    theModel->push(r);
}

// Parameter records the window has taken (and shown) so far.
int paramRecordsShown = 0;

void captureForModel(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    logLines().append(msg);
    if (msg.startsWith(QLatin1String("ProcessMsg-> CmdGetParameters: received size")))
        ++paramRecordsShown;
    else if (msg.startsWith(QLatin1String("ProcessMsg-> CmdGetParameters: a record from before")))
        --paramRecordsShown;
    if (!theModel)
        return;
    UnitModel::Event e(UnitModel::Event::Log);
    e.value = msg;
    theModel->push(e);
    if (msg.contains(QLatin1String("gave way")) && resultText) {
        const QByteArray line = msg.toUtf8();
        const int sequence = sequenceNumber;
        QTimer::singleShot(0, [line, sequence] { readResultLine(line, sequence, 50); });
    }
}

} // namespace

// The window, the unit and what the user has done.
class EditSession : protected UnitOnLink
{
public:
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    bool usb = false;
    UnitModel model;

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
    // The value the control showed as the user took it, and the parameter
    // records shown until then: let go at that value with no record shown
    // since, the control reports the value it was left with, no edit.
    QString takenValue;
    int takenShown = -1;
    void taken(const QString &value)
    {
        takenValue = value;
        takenShown = paramRecordsShown;
    }

    int replyDelay = 0;                // the unit's, as set last
    bool clean = false;                // the last sequence ended with its checks passed
    QStringList steps;                 // what was done, for the failure message

    emu::UnitEmulator *theUnit() const { return unit(); }

    template <typename T = QWidget>
    T *w(const char *name) const
    {
        return widget<T>(window.get(), name);
    }
    QWidget *control(int c) const { return w(Ctls[c].name); }

    QByteArray record(int r) const
    {
        return r == Param ? unit()->parameters() : r == Net ? unit()->network() : unit()->information();
    }
    QString unitValue(Ctl c) const { return fieldValue(c, record(Ctls[c].record)); }

    QByteArray working(int r) const
    {
        const auto &records = window->records();
        return r == Param ? RecordToByteArray(records.param.working)
               : r == Net ? RecordToByteArray(records.net.working)
                          : RecordToByteArray(records.info.working);
    }

    bool start(bool overUsb)
    {
        usb = overUsb;
        MainWindow::Dialogs dialogs;
        dialogs.message = [](QWidget *, QMessageBox::Icon, const QString &, const QString &) {};
        dialogs.confirm = [](QWidget *, const QString &, const QString &) { return true; };
        MainWindow::setDialogs(dialogs);
        timeMaxNow = [this] { return w<QTimeEdit>(Ctls[Time1].name)->maximumTime(); };
        theModel = &model;
        stepsText = [this] { return steps.join(QStringLiteral("; ")); };
        wireLog = [this] { return model.wireLines(); };
        resultText = [this] {
            auto *label = window ? w<QLabel>("labelResultText") : nullptr;
            return label && label->isVisible() ? label->text() : QString();
        };
        return connect();
    }

    // The wire as the model sees it: every message the unit handles with
    // its answers, and every message as the window is handed it.
    void unitReady() override
    {
        model.wireReset();
        emu::UnitEmulator *u = unit();
        QObject::connect(u, &emu::UnitEmulator::messageHandled,
                         [this](const emu::Message &request, const QVector<emu::Message> &replies) {
                             model.push(UnitModel::Event(UnitModel::Event::ToUnit, request, replies));
                         });
        auto delivered = [this](const emu::Message &m) { model.push(UnitModel::Event(UnitModel::Event::ToWindow, m)); };
        if (usb) {
            hidstub::setReadObserver(m_id, delivered);
        } else {
            m_server->setReportSent(true);
            QObject::connect(m_server.get(), &emu::TcpServer::messageSent, delivered);
        }
    }

    // A message the unit sends of its own.
    void unsolicited(uint8_t cmd, const QByteArray &payload)
    {
        model.push(UnitModel::Event(UnitModel::Event::Unsolicited, emu::Message{cmd, payload}));
        unit()->sendUnsolicited(cmd, payload);
    }

    bool connect()
    {
        bool ok = false;
        [&] {
            connectWindow(window, dir, usb, UnitAddress);
            enterServiceMode(window.get());
            ok = true;
        }();
        return ok && !QTest::currentTestFailed();
    }

    void startModel()
    {
        QByteArray records[RecCount];
        for (int r = 0; r < RecCount; ++r)
            records[r] = record(r);
        ++sequenceNumber;
        model.startSequence(records);
    }

    // A new window and unit, as after the program was started again.
    bool restart()
    {
        window.reset();
        releaseUnits();
        if (!connect())
            return false;
        dropTyping();
        replyDelay = 0;
        if (!idle())
            return false;
        startModel();
        return true;
    }

    void stop()
    {
        window.reset();
        releaseUnits();
        MainWindow::setDialogs({});
        theModel = nullptr;
        wireLog = {};
        resultText = {};
        stepsText = [] { return QString(); };
        timeMaxNow = [] { return QTime(17, 59); };
    }

    void setReplyDelay(int ms)
    {
        replyDelay = ms;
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
        unit()->clearFailureModes();
        setReplyDelay(0);
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
        unit()->resetToDefaults();
        if (!readBack() || !idle())
            return false;
        dropTyping();
        startModel();
        return true;
    }

    // The window has sent every change and has the read-backs, or the
    // sequence fails saying where it stopped.
    void settle(const char *when)
    {
        if (idle())
            return;
        const auto &r = window->records();
        auto state = [](bool received, bool differs) {
            return QStringLiteral("%1, %2").arg(received ? "read" : "not read", differs ? "edited" : "as sent");
        };
        failWith(QStringLiteral("the window does not settle %1: parameter record %2, network record %3")
                     .arg(QLatin1String(when), state(r.param.received(), r.param.differs()),
                          state(r.net.received(), r.net.differs())));
    }

    // The window has sent every change and has the read-backs.
    bool idle()
    {
        const auto &r = window->records();
        return QTest::qWaitFor(
            [&] { return r.param.received() && !r.param.differs() && r.net.received() && !r.net.differs(); },
            LongWait);
    }

    // The unit's records sent as if read; true once the window has them.
    bool readBack()
    {
        auto count = [](const char *line) { return logLines().filter(QLatin1String(line)).size(); };
        const char *const Net = "ProcessMsg-> CmdGetEthParameters DHCP:";
        const char *const Params = "ProcessMsg-> CmdGetParameters: received size";
        const char *const Information = "ProcessMsg-> CmdGetInformation: received size";
        const int n = count(Net);
        const int p = count(Params);
        const int i = count(Information);
        unsolicited(emu::code::GetParameters, unit()->parameters());
        unsolicited(emu::code::GetEthParameters, unit()->network());
        unsolicited(emu::code::GetInformation, unit()->information());
        return QTest::qWaitFor([&] { return count(Net) > n && count(Params) > p && count(Information) > i; }, LongWait);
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
        if (c == Theatre)
            return QString::number(qobject_cast<QComboBox *>(control(c))->currentData().toInt());
        if (!shown(c))
            return QString();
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
    // The control being typed in is about to report as the user leaves it
    // (called before the key or click that leaves it).
    void finish()
    {
        if (cur < 0)
            return;
        const QString value = leftValue();
        const bool unchanged = Ctls[cur].record == Param && takenShown == paramRecordsShown
                               && sameValue(Ctl(cur), value, takenValue);
        if (!value.isEmpty() && !unchanged)
            model.edit(cur, value, true);
        dropTyping();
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
        QSet<QString> maybe;
        if (wholeText(c, typed))
            maybe.insert(normalised(c, typed));
        if (!leftValue().isEmpty())
            maybe.insert(leftValue());
        if (c != Gateway && !lastWhole.isEmpty())
            maybe.insert(lastWhole);
        model.unsure(c, maybe);
        dropTyping();
    }
    void dropTyping()
    {
        cur = -1;
        typed.clear();
        rest.clear();
    }

    // The user goes for control `x` (a click): the page shows it, the
    // control being typed in reports as the focus leaves it.
    void leaveFor(QWidget *x)
    {
        if (cur >= 0 && !typingInto(cur))
            endUnknown();
        if (!x->isVisible())
            switchPageTo(x);
        finish();
        x->setFocus(Qt::MouseFocusReason);
    }

    // --- checks after every step
    void checkTyping()
    {
        if (cur < 0)
            return;
        // A record taken since (a read after a reset, a read-back) disabled
        // the control: its edit ended unreported, the control shows the record.
        if (!control(cur)->isEnabled()) {
            dropTyping();
            return;
        }
        const QString shownText = textOf(cur);
        const bool same = cur == Gateway ? addressGroups(shownText) == addressGroups(typed) : shownText == typed;
        if (!same)
            failWith(QStringLiteral("%1 shows \"%2\" while the user typed \"%3\"")
                         .arg(QLatin1String(Ctls[cur].name), shownText, typed));
        // A slider and its spin box show one value: where the user put the
        // slider, or the last value typed into the box.
        if (cur == SliderLeq1 || cur == Leq1) {
            const int partner = cur == SliderLeq1 ? Leq1 : SliderLeq1;
            const QString expected = cur == SliderLeq1 ? typed : lastWhole;
            if (shownValue(partner) != expected)
                failWith(QStringLiteral("%1 shows %2 while %3 stands at %4")
                             .arg(QLatin1String(Ctls[partner].name), shownValue(partner),
                                  QLatin1String(Ctls[cur].name), expected));
        }
    }

    // Every control not being typed in shows the working record (within
    // its range); a refresh the window posts is waited for.
    QString viewMismatch() const
    {
        const QByteArray param = working(Param);
        const int typedField = cur >= 0 ? fieldOf(cur) : -1;
        for (int c = 0; c < CtlCount; ++c) {
            if (!shown(c) || fieldOf(c) == typedField
                || (c == Time1 && w<QComboBox>("comboBoxSelectTimeSlot")->currentIndex() != 0))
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
                return QStringLiteral("%1 shows %2, the working record holds %3")
                    .arg(QLatin1String(Ctls[c].name), shownValue(c), holds);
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
            failWith(viewMismatch());
    }

    void checkStep()
    {
        model.drain();
        checkTyping();
        checkView();
        model.drain();
    }

    // --- the end of a sequence
    void checkEnd()
    {
        // What is on its way goes at the unit's pace; then the unit takes
        // what the user finishes last at once.
        if (replyDelay > 0)
            (void)QTest::qWaitFor([this] { return window->linkQueueLength() == 0 && model.nothingOnItsWay(); },
                                  LongWait);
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
                    QWidget *f = QApplication::focusWidget();
                    keyLeaves(Qt::Key_Tab);
                    QTest::keyClick(f, Qt::Key_Tab);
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
        settle("at the end");
        // The link is first in, first out: once two more clock requests have
        // reached the unit, so has everything queued before them.
        RC_ASSERT(waitForTicks([this] { return delivered(); }, 2));
        settle("at the end");
        model.drain();
        const bool settled = model.settled();
        RC_ASSERT(readBack());
        settle("after the records were read");
        // What a reset held leaves once the records are read.
        if (!settled) {
            (void)QTest::qWaitFor([this] { return !window->records().info.differs(); }, 3000);
            RC_ASSERT(waitForTicks([this] { return delivered(); }, 2));
        }
        model.drain();
        checkView();
        for (int c = 0; c < CtlCount; ++c) {
            if (!shown(c))
                continue;
            const QString unitHolds = unitValue(Ctl(c));
            if (shownValue(c) != shownFor(Ctl(c), unitHolds, record(Param)))
                failWith(QStringLiteral("%1 shows %2, the unit holds %3")
                             .arg(QLatin1String(Ctls[c].name), shownValue(c), unitHolds));
        }
        QByteArray records[RecCount];
        for (int r = 0; r < RecCount; ++r)
            records[r] = record(r);
        model.checkEnd(records);
        clean = true;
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
            finish();
        x->setFocus(Qt::MouseFocusReason);
        cur = c;
        taken(shownValue(c));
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

    // Tab or Enter about to be pressed in the control being typed in.
    void keyLeaves(int key)
    {
        // A slider takes no Enter: it reports as the focus leaves it.
        if (cur < 0 || (cur == SliderLeq1 && key == Qt::Key_Return))
            return;
        if (cur == Time1 && key == Qt::Key_Tab && timeSection == 0)
            leaveTimeSection(); // from the hour to the minutes
        else
            finish();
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
            finish();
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
            taken(QString::number(before));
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

    // The unit changes its parameter record on its own and sends it.
    void unitParameters(const std::function<void(QByteArray &)> &change)
    {
        QByteArray p = unit()->parameters();
        change(p);
        model.own(Param, p);
        unit()->setParameters(p);
        unsolicited(emu::code::GetParameters, unit()->parameters());
    }

    // The unit sets field `c` to `value` as it keeps its rules: it moves a
    // threshold's partner along, and takes no change that puts a pair out
    // of order which it holds in order.
    void unitSets(Ctl c, const QString &value)
    {
        if (c == Gateway) {
            QByteArray n = unit()->network();
            // The unit pads the text with zeros.
            QByteArray text = value.toLatin1();
            text.append(QByteArray(16 - text.size(), '\0'));
            n.replace(Ctls[c].offset, 16, text);
            model.own(Net, n);
            unit()->setNetwork(n);
            unsolicited(emu::code::GetEthParameters, unit()->network());
            return;
        }
        if (c == InfoDate) {
            QByteArray i = unit()->information();
            const uint32_t stored = value.toUInt(nullptr, 16);
            std::memcpy(i.data() + Ctls[c].offset, &stored, 4);
            model.own(Info, i);
            unit()->setInformation(i);
            unsolicited(emu::code::GetInformation, unit()->information());
            return;
        }
        unitParameters([&](QByteArray &p) {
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
            if (threshold(c)) {
                const bool lower = c < YeRd1;
                const int partner = lower ? c + (YeRd1 - GrYe1) : c - (YeRd1 - GrYe1);
                const int other = uint8_t(p.at(Ctls[partner].offset));
                if (lower && other <= v)
                    p[Ctls[partner].offset] = char(v + 1);
                else if (!lower && other >= v)
                    p[Ctls[partner].offset] = char(v - 1);
            }
            if (pairsBroken(p) & ~pairsBroken(was))
                p = was;
        });
    }

    bool waitProcessed(const QString &logLine, int before)
    {
        return QTest::qWaitFor([&] { return logLines().filter(logLine).size() > before; }, LongWait);
    }

    void dropAndReconnect()
    {
        const auto &r = window->records();
        QWidget *lamp = w("labelConnectState");
        model.drop();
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

    // LED tests pressed `n` times: commands queued ahead of what follows.
    void ledTests(int n)
    {
        auto *button = w<QPushButton>("pushButtonLedTest");
        leaveFor(button);
        for (int k = 0; k < n; ++k)
            button->click();
    }

    // Monday's start of time slot 2 or 3 set in its editor, the slot chosen
    // in the selector first and time slot 1 chosen again after.
    void editSlot(int slot, const QTime &time)
    {
        auto *editor = w<QTimeEdit>(Ctls[Time1].name);
        auto *selector = w<QComboBox>("comboBoxSelectTimeSlot");
        leaveFor(selector);
        selector->setCurrentIndex(slot);
        const QString before = editor->time().toString(QStringLiteral("HH:mm"));
        editor->setTime(time);
        const int at = model.mark();
        QTest::mouseRelease(editor, Qt::LeftButton);
        const QString reported = editor->time().toString(QStringLiteral("HH:mm"));
        // The time it showed (the editor keeps it within its limits) is no edit.
        if (reported != before)
            model.edit(slot == 1 ? Slot2 : Slot3, reported, true, at);
        selector->setCurrentIndex(0);
    }

    // The theatre mode chosen anew.
    void changeTheatre()
    {
        auto *mode = w<QComboBox>("comboBoxTheaterMode");
        leaveFor(mode);
        const int index = (mode->currentIndex() + 1) % mode->count();
        model.edit(Theatre, QString::number(mode->itemData(index).toInt()), true);
        mode->setCurrentIndex(index);
    }

    // The sanction delay typed and left with Tab.
    void typeDelay(int delay)
    {
        moveTo(Delay);
        typeKeys(QString::number(delay));
        QWidget *f = QApplication::focusWidget();
        keyLeaves(Qt::Key_Tab);
        QTest::keyClick(f ? f : control(Delay), Qt::Key_Tab);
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
    if (c == InfoDate) {
        return rc::gen::map(rc::gen::element(0, 1, 2), [](int k) {
            static const QDate Dates[] = {QDate(2024, 6, 1), QDate(2025, 1, 17), QDate::currentDate()};
            return dateText(Dates[k]);
        });
    }
    return valueFor(c);
}

std::string show(const QString &s) { return s.toStdString(); }

// The fields the unit changes on its own (the slider's is the spin box's;
// display 1's response changes by its own step).
rc::Gen<int> unitField()
{
    return rc::gen::suchThat(anyIn(0, int(CtlCount)), [](int c) { return ownsField(c) && c != Response1; });
}

// The log line of a record the window has processed.
QString processedLine(int rec)
{
    return rec == Net    ? QStringLiteral("ProcessMsg-> CmdGetEthParameters DHCP:")
           : rec == Info ? QStringLiteral("ProcessMsg-> CmdGetInformation: received size")
                         : QStringLiteral("ProcessMsg-> CmdGetParameters: received size");
}

// What the unit answers a factory command: done, refused, done with the
// reply lost.
int outcomeStatus(int outcome)
{
    return outcome == 0 ? int(emu::status::Ok)
           : outcome == 1 ? int(emu::status::ChecksumFault)
                          : emu::UnitEmulator::ReplyLost;
}
const char *const OutcomeNames[] = {"done", "refused", "reply lost"};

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
        if (key == Qt::Key_Tab || key == Qt::Key_Return)
            s.keyLeaves(key);
        QTest::keyClick(f, Qt::Key(key));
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
            failWith(QStringLiteral("a press on the slider's handle does not hold it"));
        if (s.cur != SliderLeq1) {
            s.rest.clear();
            s.taken(QString::number(x->value()));
        }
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
            const QString line = processedLine(Param);
            const int before = logLines().filter(line).size();
            s.unitParameters([&](QByteArray &p) { p[Ctls[Leq1].offset] = char(value.toInt()); });
            RC_ASSERT(s.waitProcessed(line, before));
        }
        s.checkStep();
        dragTo(end);
        s.finish();
        testutil::userMouse(x, QEvent::MouseButtonRelease, QPoint(end, start.y()), Qt::LeftButton, Qt::NoButton);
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
            failWith(QStringLiteral("a focus pass over %1 changed a working copy").arg(QLatin1String(Ctls[c].name)));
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
                s.finish();
            else
                s.dropTyping();
        }
        RC_ASSERT(s.window->close());
        s.model.drain();
        // What the close sent has been answered, or it said it was not.
        for (int c = 0; c < CtlCount; ++c) {
            QString edit;
            if (!ownsField(c) || !s.model.editExpected(c, &edit) || sameValue(Ctl(c), s.unitValue(Ctl(c)), edit))
                continue;
            // Logged by the close, or refused by the unit (and logged so).
            const QStringList lines = logLines().filter(QStringLiteral("closeEvent->"))
                                      + logLines().filter(QStringLiteral("Settings saving error"));
            if (lines.isEmpty())
                failWith(QStringLiteral("close: %1 finished at %2, the unit holds %3 and nothing was logged (%4)")
                             .arg(UnitModel::fieldName(c), edit, s.unitValue(Ctl(c)), s.model.story(c)));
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
    int c = *unitField();
    QString value = *unitValueFor(Ctl(c));

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("unit sets %1 to %2").arg(UnitModel::fieldName(c), value);
        // Done once the window has the record: a key after it comes after it.
        const QString line = processedLine(Ctls[c].record);
        const int before = logLines().filter(line).size();
        s.unitSets(Ctl(c), value);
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
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "UnitTakes"; }
};

// The unit's next parameter reply never comes.
struct LoseParamReply : Command
{
    void run(const Model &, EditSession &s) const override
    {
        // Over TCP a reply that never comes stalls the link until its
        // heartbeat gives up (a drop, another step): the loss is the USB
        // stand-in's.
        if (!s.usb)
            return;
        s.steps << QStringLiteral("unit loses its next parameter reply");
        s.theUnit()->withholdReplies(emu::code::GetParameters, 1);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "LoseParamReply"; }
};

struct LeqResponse : Command
{
    bool leq = *rc::gen::arbitrary<bool>();

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("record sets display 1 to %1").arg(leq ? "Leq" : "Fast");
        auto *box = s.control(Leq1);
        const QString line = processedLine(Param);
        const int before = logLines().filter(line).size();
        s.unitParameters([&](QByteArray &p) { p[ResponseAt] = char(leq ? 255 : 10); });
        RC_ASSERT(s.waitProcessed(line, before));
        // A factory command that reached the unit after the change put the
        // unit's default back: the box follows what the unit holds.
        auto unitLeq = [&] { return uint8_t(s.theUnit()->parameters().at(ResponseAt)) >= 254; };
        RC_ASSERT(QTest::qWaitFor(
            [&] { return box->isEnabled() == unitLeq() || !s.window->records().param.received(); }, LongWait));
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
        s.unsolicited(emu::code::GetLiveValues, live);
        auto *lcd = s.w<QLCDNumber>("lcdDisplayTopLeq");
        const uint8_t shownResponse = s.window->records().param.working.displays[0].response;
        // Shown when the window holds the record (not while it reads it again).
        if (response >= 254 && shownResponse >= 254)
            (void)QTest::qWaitFor([&] { return lcd->intValue() == leq; }, 2000);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "LiveFrame" ; }
};

// LED tests pressed a few times, the unit answering `delay` ms late: they
// are queued ahead of whatever follows.
struct LedTests : Command
{
    int n = *rc::gen::element(3, 3, 8);
    int delay = *rc::gen::element(-1, -1, 150, 400, 1000); // -1: as it was

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("%1 LED tests%2").arg(n).arg(delay >= 0 ? QStringLiteral(", replies %1 ms late").arg(delay)
                                                                          : QString());
        if (delay >= 0)
            s.setReplyDelay(delay);
        if (s.window->isActiveWindow())
            s.ledTests(n);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "LedTests " << n << " delay " << delay; }
};

// An edit with LED tests queued ahead of it, the unit answering late;
// while its set waits in the queue, the unit may change a field of its own.
struct QueuedEdit : Command
{
    int n = *rc::gen::element(3, 3, 8);
    int delay = *rc::gen::element(150, 400, 400, 1000);
    bool theatre = *rc::gen::arbitrary<bool>(); // else the sanction delay
    int sanctionDelay = *anyIn(1, 361);
    int own = *rc::gen::element(-1, int(Leq1), int(Reduction1), int(GrYe2), int(Theatre), int(Delay));
    QString ownValue = *unitValueFor(Ctl(own < 0 ? Leq1 : own));

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("%1 LED tests at %2 ms, then %3%4")
                       .arg(n)
                       .arg(delay)
                       .arg(theatre ? QStringLiteral("the theatre mode changed")
                                    : QStringLiteral("the sanction delay typed to %1").arg(sanctionDelay),
                            own >= 0 ? QStringLiteral(", and the unit sets %1 to %2 meanwhile")
                                           .arg(UnitModel::fieldName(own), ownValue)
                                     : QString());
        if (!s.window->isActiveWindow() || !s.usable(theatre ? int(Theatre) : int(Delay))) {
            s.checkStep();
            return;
        }
        s.setReplyDelay(delay);
        s.ledTests(n);
        if (theatre)
            s.changeTheatre();
        else
            s.typeDelay(sanctionDelay);
        // The saving tick takes it (it waits behind the LED tests).
        (void)QTest::qWaitFor([&] { return !s.window->records().param.differs(); }, 2000);
        if (own >= 0) {
            const QString line = processedLine(Ctls[own].record);
            const int before = logLines().filter(line).size();
            s.unitSets(Ctl(own), ownValue);
            RC_ASSERT(s.waitProcessed(line, before));
        }
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "QueuedEdit " << n << " at " << delay << " theatre " << theatre << " " << sanctionDelay << " own " << own
           << " " << ::show(ownValue);
    }
};

// "Restore factory default" confirmed: with LED tests queued ahead and the
// unit answering late, after the theatre mode was changed (and taken by the
// saving tick) and the sanction delay typed and left, both before the
// confirmation; with the sanction delay typed after it; the unit doing the
// reset, refusing it or losing its reply; a second confirmation at once,
// before the first one's read.
struct FactoryReset : Command
{
    int ahead = *rc::gen::element(0, 0, 0, 0, 3, 3, 8);
    bool aheadOfReset = *rc::gen::arbitrary<bool>(); // the LED tests after the edits, else before them
    int delay = *rc::gen::element(-1, -1, -1, 0, 0, 400, 1000); // -1: as it was
    int pending = *rc::gen::element(0, 0, 1, 2);        // 1 the theatre mode, 2 and the sanction delay
    int pendingDelay = *anyIn(1, 361);
    bool after = *rc::gen::arbitrary<bool>();
    int afterDelay = *anyIn(1, 361);
    int outcome = *rc::gen::element(0, 0, 0, 0, 1, 2);
    bool all = *rc::gen::arbitrary<bool>(); // the outcome for all three records, else the parameter record's
    int second = *rc::gen::element(-1, -1, -1, -1, 0, 1);

    void run(const Model &, EditSession &s) const override
    {
        // A lost reply is the USB stand-in's (over TCP the link's heartbeat
        // would give up on it): over TCP the unit refuses instead.
        const int outcome = this->outcome == 2 && !s.usb ? 1 : this->outcome;
        // Two resets at once go at up to 400 ms a reply (at a second a reply
        // they would take the run's time).
        int delay = this->delay;
        if (second >= 0 && (delay >= 0 ? delay : s.replyDelay) > 400)
            delay = 400;
        QStringList what;
        if (delay >= 0)
            what << QStringLiteral("replies %1 ms late").arg(delay);
        if (ahead && !aheadOfReset)
            what << QStringLiteral("%1 LED tests").arg(ahead);
        if (pending >= 1)
            what << QStringLiteral("theatre mode changed");
        if (pending == 2)
            what << QStringLiteral("sanction delay %1 entered").arg(pendingDelay);
        if (ahead && aheadOfReset)
            what << QStringLiteral("%1 LED tests").arg(ahead);
        what << QStringLiteral("default settings (%1%2)")
                    .arg(QLatin1String(OutcomeNames[outcome]), all ? QStringLiteral(", every record") : QString());
        if (second >= 0)
            what << QStringLiteral("default settings again at once (%1)").arg(QLatin1String(OutcomeNames[second]));
        if (after)
            what << QStringLiteral("sanction delay %1 entered").arg(afterDelay);
        s.steps << what.join(QStringLiteral(", "));
        if (delay >= 0)
            s.setReplyDelay(delay);
        const bool active = s.window->isActiveWindow();
        if (active && ahead && !aheadOfReset)
            s.ledTests(ahead);
        if (active && pending >= 1 && s.usable(Theatre)) {
            s.changeTheatre();
            // The saving tick takes it (a record already on its way first).
            (void)QTest::qWaitFor([&] { return !s.window->records().param.differs(); }, 2000);
        }
        if (active && pending == 2 && s.usable(Delay))
            s.typeDelay(pendingDelay);
        if (active && ahead && aheadOfReset)
            s.ledTests(ahead);
        QVector<int> outcomes{outcomeStatus(outcome)};
        if (second >= 0)
            outcomes << outcomeStatus(second);
        s.theUnit()->scriptStatus(emu::code::FactoryParameters, outcomes);
        if (all) {
            s.theUnit()->scriptStatus(emu::code::FactoryInformation, outcomes);
            s.theUnit()->scriptStatus(emu::code::FactoryEthParameters, outcomes);
        }
        auto *button = s.w<QPushButton>("pushButtonDefaultParameters");
        // What is being typed at the confirmation is dropped.
        s.model.confirm();
        button->click();
        s.dropTyping();
        if (second >= 0) {
            s.model.confirm();
            button->click();
        }
        if (after && s.window->isActiveWindow() && s.usable(Delay))
            s.typeDelay(afterDelay);
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "FactoryReset ahead " << ahead << (aheadOfReset ? " of the reset" : "") << " delay " << delay
           << " pending " << pending << " " << pendingDelay << " after " << after << " " << afterDelay << " outcome "
           << outcome << " all " << all << " second " << second;
    }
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
                const QString line = processedLine(Param);
                const int before = logLines().filter(line).size();
                const int partner = c < YeRd1 ? c + (YeRd1 - GrYe1) : c - (YeRd1 - GrYe1);
                s.unitSets(Ctl(held == 2 ? c : partner), QString::number(unitValue));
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
        int at = -1;
        if (via == 0) {
            s.leaveFor(slider);
            before = QString::number(slider->value());
            slider->setValue(value);
            meanwhile();
            active();
            at = s.model.mark();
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
            at = s.model.mark();
            QTest::keyClick(f ? f : box, via == 1 ? Qt::Key_Tab : Qt::Key_Return);
            reported = QString::number(box->value());
        }
        if (refreshedWhileEditing || reported != before)
            s.model.edit(c, reported, true, at);
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "ThresholdEdit " << Ctls[c].name << " " << value << " via " << via << " held " << held << " "
           << unitValue;
    }
};

// Monday's start of time slot 2 or 3 set in its editor.
struct SlotEdit : Command
{
    int slot = *anyIn(1, 3);
    int hour = *anyIn(0, 24);
    int minute = *anyIn(0, 60);

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("Monday time slot %1 start to %2").arg(slot + 1).arg(timeText(hour, minute));
        if (s.usable(Time1))
            s.editSlot(slot, QTime(hour, minute));
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "SlotEdit " << slot << " " << hour << ":" << minute; }
};

// The unit holds Monday's slot starts out of order (08:00 / 18:00 / 00:00
// or 08:00 / 23:59 / 23:00); then slot 2 or 3 may be edited.
struct MondayOutOfOrder : Command
{
    int pattern = *rc::gen::element(0, 1);
    int slot = *rc::gen::element(0, 1, 2); // 0: no edit
    int time = *rc::gen::element(0, 1, 2, 3);
    int hour = *anyIn(0, 24);
    int minute = *anyIn(0, 60);

    QTime editTime() const
    {
        static const QTime Times[] = {QTime(19, 0), QTime(17, 0), QTime(23, 30)};
        return time < 3 ? Times[time] : QTime(hour, minute);
    }

    void run(const Model &, EditSession &s) const override
    {
        static const int Starts[2][3][2] = {{{8, 0}, {18, 0}, {0, 0}}, {{8, 0}, {23, 59}, {23, 0}}};
        const auto t = Starts[pattern];
        s.steps << QStringLiteral("unit holds Monday's slots at %1 / %2 / %3%4")
                       .arg(timeText(t[0][0], t[0][1]), timeText(t[1][0], t[1][1]), timeText(t[2][0], t[2][1]),
                            slot ? QStringLiteral(", slot %1 start to %2").arg(slot + 1).arg(editTime().toString("HH:mm"))
                                 : QString());
        const QString line = processedLine(Param);
        const int before = logLines().filter(line).size();
        s.unitParameters([&](QByteArray &p) {
            for (int k = 0; k < 3; ++k) {
                const uint32_t stored = emu::UnitEmulator::bcdTime(t[k][0], t[k][1], 0);
                std::memcpy(p.data() + emu::param::SlotTime + 4 * k, &stored, 4);
            }
        });
        RC_ASSERT(s.waitProcessed(line, before));
        if (slot && s.usable(Time1))
            s.editSlot(slot, editTime());
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "MondayOutOfOrder " << pattern << " slot " << slot << " " << editTime().toString("HH:mm").toStdString();
    }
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
        s.model.edit(VuLinked, box->isChecked() ? QStringLiteral("0") : QStringLiteral("1"), true);
        box->setChecked(!box->isChecked());
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "VuLink"; }
};

struct TheatreEdit : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("theatre mode changed");
        if (s.usable(Theatre))
            s.changeTheatre();
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "TheatreEdit"; }
};

// A serial number typed in service mode and left with Tab: a whole one
// stamps the information record with today's date; then maybe saved.
struct SerialEdit : Command
{
    bool mic = *rc::gen::arbitrary<bool>();
    int digits = *rc::gen::element(6, 6, 6, 5);
    int number = *anyIn(0, 1000000);
    bool save = *rc::gen::arbitrary<bool>();

    void run(const Model &, EditSession &s) const override
    {
        const QString text = QString::number(number).rightJustified(6, QLatin1Char('0')).right(digits);
        s.steps << QStringLiteral("%1 serial number %2 entered%3")
                       .arg(mic ? "microphone" : "device", text, save ? QStringLiteral(" and saved") : QString());
        auto *line = s.w<QLineEdit>(mic ? "lineEditSetSerialNumberMic" : "lineEditSetSerialNumber");
        if (!s.window->isActiveWindow() || !line->isEnabled()) {
            s.checkStep();
            return;
        }
        s.leaveFor(line);
        if (!line->isVisible()) {
            s.checkStep();
            return;
        }
        line->selectAll();
        QTest::keyClicks(line, text);
        if (mic || text.size() == 6)
            s.model.edit(InfoDate, today(), true);
        QTest::keyClick(line, Qt::Key_Tab);
        if (save)
            s.w<QPushButton>(mic ? "pushButtonSaveSerialNumberMic" : "pushButtonSaveSerialNumber")->click();
        s.checkStep();
    }
    void show(std::ostream &os) const override
    {
        os << "SerialEdit mic " << mic << " digits " << digits << " " << number << " save " << save;
    }
};

struct DropAndReconnect : Command
{
    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("drop and reconnect");
        s.dropTyping();
        s.dropAndReconnect();
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "DropAndReconnect"; }
};

struct SlowReplies : Command
{
    int delay = *rc::gen::element(0, 0, 150, 400, 400, 1000);

    void run(const Model &, EditSession &s) const override
    {
        s.steps << QStringLiteral("replies %1 ms late").arg(delay);
        s.setReplyDelay(delay);
        s.checkStep();
    }
    void show(std::ostream &os) const override { os << "SlowReplies " << delay; }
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
        bool failed = false; // a sequence failed: what follows is its shrinking
        const bool ok = rc::check(usb ? "edit model over usb" : "edit model over tcp", [&] {
            // A soak runs sequences until its time is over; the rest pass at
            // once, but for the shrinking of a sequence that failed.
            if (minutes > 0 && !failed && clock.elapsed() >= qint64(minutes) * 60000)
                return;
            const auto steps = rc::state::gen::execOneOfWithArgs<
                Type, Type, Type, Type, Type, TypeRest, TypeRest, TypeRest, Backspace, Backspace, Key, Key, Key, Key,
                Wheel, Wheel, SliderKey, SliderKey, SliderWheel, SliderDrag, SliderDrag, OtherWindow, ContextMenu,
                PageSwitch, FocusPass, FocusPass, Close, ReadBack, ReadBack, ReadBack, UnitChanges, UnitChanges,
                UnitRefuses, UnitTakes, LeqResponse, LeqResponse, LiveFrame, LiveFrame, FactoryReset, FactoryReset,
                FactoryReset, DropAndReconnect, SlowReplies, ThresholdEdit, ThresholdEdit, ThresholdEdit,
                ThresholdEdit, SlotEdit, SlotEdit, VuLink, LedTests, QueuedEdit, LoseParamReply, MondayOutOfOrder,
                TheatreEdit, SerialEdit, SerialEdit>();
            try {
                RC_ASSERT(session.reset());
                ++sequences;
                if (minutes > 0 && sequences % 25 == 0) {
                    std::printf("edit model over %s: %d sequences in %lld s so far\n", usb ? "usb" : "tcp",
                                sequences, static_cast<long long>(clock.elapsed() / 1000));
                    std::fflush(stdout);
                }
                rc::state::check(Model{}, session, steps);
                session.checkEnd();
            } catch (...) {
                failed = true;
                throw;
            }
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
        qInstallMessageHandler(captureForModel);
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
