#pragma once

// Helpers of the whole-window tests: a log capture, an INI file in a
// temporary directory and access to the form's widgets by object name.

#include "controller/mainwindow.h"
#include "links/udpbroadcast.h"
#include "tools/emulator/unitemulator.h"
#include "widgets/clseqslider.h"
#include "widgets/thresholdslider.h"
#include "widgets/timeslotspinbox.h"
#include "widgets/timeslottimeedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <sched.h>

namespace windowtest {

// A window searches the LAN as it starts and binds the search port: each
// whole-window test runs in a network namespace of its own (inside the test
// run's), so that its windows and the LANs it builds meet no other test.
// Called first thing in main, while the process has one thread.
inline bool isolateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        return false;
    }
    return std::system("ip link set lo up") == 0;
}

// Runs `ip` with `args` (to build a test LAN); its error output is appended
// to `errors`.
inline bool ip(const QStringList &args, QString *errors = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000))
        return false;
    if (errors)
        *errors += QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    logLines().append(msg);
    Q_UNUSED(type)
    Q_UNUSED(context)
}

inline void installLogCapture()
{
    previousHandler() = qInstallMessageHandler(captureLog);
}

inline bool logged(const QString &line)
{
    return logLines().contains(line);
}

inline int loggedCount(const QString &line)
{
    return logLines().count(line);
}

// Writes the INI file and points the window at it.
inline QString writeIni(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("Orvik_configurator.ini"));
    QFile::remove(path);
    if (!content.isNull()) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
    MainWindow::setIniPathOverride(path);
    return path;
}

inline UdpBroadcast *discoveryDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<UdpBroadcast *>(top))
            return d;
    }
    return nullptr;
}

// Counts the times a widget is shown (a dialog that pops up and is closed
// again in between counts too).
class ShowCounter : public QObject
{
public:
    int count = 0;
    explicit ShowCounter(QWidget *w)
    {
        if (w)
            w->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

template <typename T>
T *widget(QWidget *window, const char *name)
{
    T *w = window->findChild<T *>(QLatin1String(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

// Shows the page of the configuration stack that holds `control`.
inline void showPageOf(MainWindow *window, QWidget *control)
{
    auto *pages = widget<QStackedWidget>(window, "stackedWidgetControls");
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->widget(i)->isAncestorOf(control))
            window->ShowPageMenuControl(i);
    }
}

// Shows the page of the control and gives it the focus.
inline void focusControl(MainWindow *window, QWidget *control)
{
    showPageOf(window, control);
    QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(control->objectName()));
    control->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY2(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(control->objectName()));
}

// Gives the control the focus with its text (or, in a time editor, its
// hour) selected, so that typing replaces it.
inline void focusSelected(MainWindow *window, QWidget *control)
{
    focusControl(window, control);
    if (auto *time = qobject_cast<QDateTimeEdit *>(control))
        time->setSelectedSection(QDateTimeEdit::HourSection);
    else if (auto *box = qobject_cast<QAbstractSpinBox *>(control))
        box->selectAll();
    else if (auto *line = qobject_cast<QLineEdit *>(control))
        line->selectAll();
}

// Opens the service groups with the default access code.
inline void enterServiceMode(MainWindow *window)
{
    auto *code = widget<QLineEdit>(window, "lineEditService");
    code->setText(QStringLiteral("OrvikService"));
    emit code->editingFinished();
    emit widget<QPushButton>(window, "pushButtonServicePassword")->clicked(false);
    QVERIFY(window->serviceMode());
}

// Codes of the messages the unit received, without the periodic clock and
// live-value requests.
inline QString requestSequence(const QVector<emu::Message> &messages)
{
    QStringList s;
    for (const emu::Message &m : messages) {
        if (m.cmd == emu::code::GetTimeDate || m.cmd == emu::code::GetLiveValues)
            continue;
        s << QString::asprintf("%02x", m.cmd);
    }
    return s.join(QLatin1Char(' '));
}

// The commands that change what the unit holds, each as code:payload in hex.
inline QString setCommandsIn(const QVector<emu::Message> &messages)
{
    static const uint8_t SetCommands[] = {emu::code::SetParameters,   emu::code::SetInformation,
                                          emu::code::SetEthParameters, emu::code::SetSerialNumber,
                                          emu::code::SetMicSerialNumber, emu::code::SetTimeDate};
    QStringList s;
    for (const emu::Message &m : messages) {
        for (uint8_t c : SetCommands) {
            if (m.cmd == c)
                s << QString::asprintf("%02x:", m.cmd) + QString::fromLatin1(m.payload.toHex());
        }
    }
    return s.join(QLatin1Char(' '));
}

inline int countOf(const QVector<emu::Message> &messages, uint8_t cmd)
{
    int n = 0;
    for (const emu::Message &m : messages)
        n += m.cmd == cmd;
    return n;
}

// A network record with a fixed address and an empty gateway, shown as
// zeros.
inline QByteArray noGateway(QByteArray n)
{
    n[emu::netconf::Dhcp] = 0;
    std::memset(n.data() + emu::netconf::Gateway, 0, 16);
    return n;
}

// A text field of a network record (up to its first NUL).
inline QByteArray netText(const QByteArray &record, int at)
{
    const QByteArray field = record.mid(at, 16);
    const int end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// The two links a window test runs over: a bool column "usb".
inline void addLinkRows()
{
    QTest::addColumn<bool>("usb");
    QTest::newRow("tcp") << false;
    QTest::newRow("usb") << true;
}

// Timeout of a wait for something the window does: generous, for a
// sanitizer build on a busy machine.
constexpr int LongWait = 20000;

// The window's saving tick (every 500 ms) asks for the unit's clock after
// whatever it has queued before. Waits until `messages()` holds `ticks`
// clock requests more than at the call: the window has had the chance to
// send, and what it sent has arrived.
inline bool waitForTicks(const std::function<QVector<emu::Message>()> &messages, int ticks = 2)
{
    const int start = countOf(messages(), emu::code::GetTimeDate);
    return QTest::qWaitFor([&] { return countOf(messages(), emu::code::GetTimeDate) >= start + ticks; }, LongWait);
}

// What `count()` added from the call until it had added `least` and at
// least a second had passed.
struct PollCount
{
    int count = 0;
    qint64 ms = 0;
    QString text() const { return QStringLiteral("%1 in %2 ms").arg(count).arg(ms); }
};

inline PollCount countPolls(const std::function<int()> &count, int least)
{
    QElapsedTimer clock;
    clock.start();
    const int start = count();
    (void)QTest::qWaitFor([&] { return count() - start >= least; }, LongWait);
    if (clock.elapsed() < 1000)
        QTest::qWait(int(1000 - clock.elapsed()));
    return {count() - start, clock.elapsed()};
}

// Offsets where two records differ.
inline QVector<int> differingOffsets(const QByteArray &a, const QByteArray &b)
{
    QVector<int> out;
    for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
        if (a.at(i) != b.at(i))
            out << i;
    }
    return out;
}


// One edit of each kind of control, on a unit with the emulator's default
// parameter record.
enum EditKind {
    EditThresholdSlider,
    EditSpinBox,
    EditComboBox,
    EditSlotReduction,
    EditSlotTime,
    EditCheckBox,
    EditAutoIllumination,
    EditEqBand,
};

// Rows: the edit, the offsets of the parameter record it changes and the
// bytes it writes there.
inline void addEditRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVector<int>>("offsets");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("threshold slider") << int(EditThresholdSlider) << QVector<int>{19} << QByteArray("\x50", 1);
    QTest::newRow("spin box") << int(EditSpinBox) << QVector<int>{304, 305} << QByteArray("\xd0\x02", 2);
    QTest::newRow("combo box") << int(EditComboBox) << QVector<int>{321} << QByteArray("\x02", 1);
    QTest::newRow("time-slot reduction") << int(EditSlotReduction) << QVector<int>{176 + 4 * 2} << QByteArray("\xf9", 1);
    QTest::newRow("time-slot time") << int(EditSlotTime) << QVector<int>{81, 82} << QByteArray("\x30\x07", 2);
    QTest::newRow("check box") << int(EditCheckBox) << QVector<int>{322} << QByteArray("\x00", 1);
    QTest::newRow("illumination automatic") << int(EditAutoIllumination) << QVector<int>{2} << QByteArray("\xff", 1);
    QTest::newRow("equaliser band") << int(EditEqBand) << QVector<int>{331} << QByteArray("\x0f", 1);
}

inline void performEdit(QWidget *w, int kind)
{
    switch (kind) {
    case EditThresholdSlider: {
        auto *s = widget<ThresholdSlider>(w, "horizontalSliderGrYe_1");
        s->setValue(80);
        QTest::mouseRelease(s, Qt::LeftButton);
        break;
    }
    case EditSpinBox: {
        auto *s = widget<QSpinBox>(w, "spinBoxSanctionDelay");
        s->setValue(45);
        QTest::mouseRelease(s, Qt::LeftButton);
        break;
    }
    case EditComboBox:
        widget<QComboBox>(w, "comboBoxTheaterMode")->setCurrentIndex(2);
        break;
    case EditSlotReduction: {
        // Wednesday, display 1, time slot 1.
        auto *s = widget<TimeSlotSpinBox>(w, "spinBoxReduction_7");
        s->setValue(-7);
        QTest::mouseRelease(s, Qt::LeftButton);
        break;
    }
    case EditSlotTime: {
        // Wednesday, time slot 1: 08:00 becomes 07:30.
        auto *e = widget<TimeSlotTimeEdit>(w, "timeEditor_3");
        e->setTime(QTime(7, 30));
        QTest::mouseRelease(e, Qt::LeftButton);
        break;
    }
    case EditCheckBox:
        widget<QCheckBox>(w, "checkBoxVuMeterLinked")->setChecked(false);
        break;
    case EditAutoIllumination:
        widget<QCheckBox>(w, "checkBoxAutoAmbientLight")->setChecked(true);
        break;
    case EditEqBand: {
        auto *s = widget<clsEqSlider>(w, "EqSlider_5");
        s->setValue(3);
        QTest::mouseRelease(s, Qt::LeftButton);
        break;
    }
    }
}

} // namespace windowtest

#define WINDOWTEST_MAIN(TestObject)                                                                               \
    int main(int argc, char **argv)                                                                               \
    {                                                                                                              \
        if (!windowtest::isolateNetwork())                                                                        \
            return 1;                                                                                              \
        QApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
