// Restarts under random interleavings: a stateful property test that drives
// the real window against emulated mkII units, two listed units on a test
// LAN over TCP (the first shown, beside a first-generation unit on USB in
// some sequences) or the unit behind the USB stand-in. Before the press the
// user may queue LED tests and the unit may answer 400 or 1000 ms late
// (until it restarts); then Update with an mkII image or Reboot, and while
// the restart is under way: Update or Reboot pressed again, a click on a
// menu button or on the status line, a key, the same or the other listed
// unit chosen (TCP), the unit unplugged or a bootloader plugged in (USB),
// pauses. After its command the unit restarts at once, runs on for a while
// first, never starts its bootloader, never comes back, or comes back as
// its application.
//
// The judge knows nothing of how the window does it. It is fed by what the
// units received (and when), when they restarted and came back, the boxes
// and the status line, and holds after each sequence:
// - an Update press ends in one box (none only when the user chose another
//   unit after the unit had its command); the success box only when the
//   unit holds the whole image and has checked it, a failure box never for
//   a unit that was programmed undisturbed; undisturbed, a unit that goes
//   within 7 s is updated, one that does not is failed;
// - the restart command reaches its unit at most once, the final reboot only
//   after the success box; a second press adds nothing; no other unit gets
//   a restart command or an update packet, nor the unit after its update
//   failed or was given up (also a bootloader that appears afterwards);
// - a command that never reached the unit is told (the failure box, the
//   reboot's lost line), one that did is not told lost;
// - bounds count from the unit's receipt of the command: a unit that keeps
//   answering as its application fails within 15 s, one that is not back
//   within 40 s; a rebooted unit is shown again within 10 s of its return;
// - while the window shows the USB unit and waits for the listed one, the
//   status line says so beside it; at the end the window is on a unit or
//   disconnected, not waiting.
//
// RC_PARAMS as RapidCheck reads it (seed=, max_success=, max_size=,
// reproduce=). ORVIK_RESTARTMODEL_SEQUENCES=N sequences a link (default 10);
// ORVIK_SOAK_MINUTES=N runs sequences for N minutes a link (set
// QTEST_FUNCTION_TIMEOUT above it). ORVIK_RESTARTMODEL_LINK=tcp or usb
// (default: both). ORVIK_RESTARTMODEL_LOG=1 prints the window's log with a
// failure, ORVIK_RESTARTMODEL_TRACE=1 what happened in every sequence.

#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "tests/controller/firmwaretest.h"
#include "tests/controller/testlan.h"
#include "tests/controller/windowtest.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"
#include "tools/hidstub/hidstub.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <cstdio>
#include <memory>

using namespace windowtest;
using namespace fwtest;

namespace {

// Six pages staged from a file of four.
constexpr uint32_t UnitBootloader = 0x6000;
constexpr int ImageLength = int(UnitBootloader);
constexpr int FileLength = 0x4000;
constexpr int Pages = ImageLength / 0x1000;
constexpr int TcpAwayMs = 1000; // a listed unit's port is closed while it restarts
constexpr int UsbAwayMs = 300;  // a USB unit is off the bus while it restarts
// How long a sequence may take from the press to its end.
constexpr int EndBoundMs = 90000;

enum class Behaviour { Quick, RunsOn, NeverStarts, NeverBack, BackAsApplication };

const char *behaviourName(Behaviour b)
{
    switch (b) {
    case Behaviour::Quick: return "restarts at once";
    case Behaviour::RunsOn: return "runs on";
    case Behaviour::NeverStarts: return "never starts its bootloader";
    case Behaviour::NeverBack: return "never comes back";
    case Behaviour::BackAsApplication: return "comes back as its application";
    }
    return "?";
}

// The units a sequence may meet: the listed ones, the first-generation unit
// beside them, the USB unit in its application and its bootloader devices.
enum UnitRef { Listed0, Listed1, FirstGen, UsbApp, UsbBoot };
const char *const UnitNames[] = {"listed unit 1", "listed unit 2", "first-generation unit", "USB application",
                                 "USB bootloader"};

bool updatePacket(uint8_t cmd)
{
    return cmd == emu::code::FwCheckSum || cmd == emu::code::FwProgramStmFlash
           || (cmd >= emu::code::FwDataPacket0 && cmd <= emu::code::FwDataPacket8);
}

bool restartCommand(uint8_t cmd)
{
    return cmd == emu::code::StartBootloader || cmd == emu::code::Reboot;
}

struct Receipt
{
    qint64 t;
    int unit;
    uint8_t cmd;
};

struct Sample
{
    qint64 t;
    QString text;
};

struct UnitRestart
{
    qint64 t;
    int unit;
};

int soakMinutes()
{
    return qEnvironmentVariableIntValue("ORVIK_SOAK_MINUTES");
}

int sequencesPerLink()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ORVIK_RESTARTMODEL_SEQUENCES", &ok);
    return ok && n > 0 ? n : 10;
}

const QString UsbAppText = QStringLiteral("Orvik mkII: connected [USB - Application]");
const QString UsbBootText = QStringLiteral("Orvik mkII: connected [USB - Bootloader]");
const QString FirstGenText = QStringLiteral("Orvik: connected [USB - Application]");

} // namespace

// What the generator knows: whether the restart has been asked for.
struct Model
{
    bool tcp = true;
    bool pressed = false;
};

// The window, the units and everything they did, timed from the start of
// the sequence.
class RestartSession
{
public:
    QTemporaryDir dir;
    TestLan lan;
    QObject lanContext;
    bool tcp = true;
    bool beside = false; // a first-generation unit on USB beside the listed ones
    QString hex;
    QByteArray expected;
    DialogStandIn dialog;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<BoxCloser> boxes;
    std::unique_ptr<QObject> scope; // what the sequence connected
    QElapsedTimer clock;
    QStringList trace;

    // The USB unit: its application device, the bootloader devices plugged
    // since (all of them the unit back in its bootloader).
    int firstGenId = -1;
    int appId = -1;
    bool appPlugged = false;
    QVector<int> bootIds;
    int bootPlugged = -1;
    bool usbGone = false; // the unit left the bus for good (until a bootloader is plugged)
    int usbGeneration = 0;

    // Before the press.
    int replyDelayMs = 0;
    int ledTests = 0;
    // The press.
    bool pressed = false;
    bool update = false;
    Behaviour behaviour = Behaviour::Quick;
    int runOnMs = 0;
    qint64 pressAt = -1;
    // What followed.
    QVector<Receipt> receipts;
    QVector<UnitRestart> restarts;
    QVector<qint64> returns; // the unit reachable again after a restart
    QVector<Sample> samples;
    qint64 choseOtherAt = -1;
    qint64 handPlugAt = -1; // a bootloader plugged in by the user
    bool disturbed = false; // another unit chosen, the unit unplugged, a bootloader plugged
    bool rebootToFirstGenAllowed = false;

    qint64 now() const { return clock.elapsed(); }
    void note(const QString &what) { trace << QStringLiteral("%1 ms: %2").arg(now(), 6).arg(what); }

    template <typename T>
    T *w(const char *name) const { return widget<T>(window.get(), name); }
    QString status() const { return w<QLabel>("labelConnectText")->text(); }
    QString address(int i) const { return lan.units[i].address; }

    bool start()
    {
        if (!dir.isValid())
            return false;
        const QByteArray file = mkIIApplicationFile(FileLength, 7);
        hex = writeHex(dir.path(), QStringLiteral("app"), file, FlashStart);
        expected = mkIIExpectedImage(file, ImageLength);
        dialog.install();
        if (tcp) {
            lan.build(&lanContext);
            if (QTest::currentTestFailed())
                return false;
        }
        return !hex.isEmpty();
    }

    void stop()
    {
        window.reset();
        boxes.reset();
        scope.reset();
        hidstub::reset();
        if (tcp)
            lan.tearDown();
    }

    [[noreturn]] void fail(const QString &what) const
    {
        std::fprintf(stderr, "restart model: %s\n", what.toUtf8().constData());
        for (const QString &line : trace)
            std::fprintf(stderr, "  %s\n", line.toUtf8().constData());
        if (qEnvironmentVariableIsSet("ORVIK_RESTARTMODEL_LOG")) {
            const QStringList &lines = logLines();
            for (int i = qMax(0, lines.size() - 150); i < lines.size(); ++i)
                std::fprintf(stderr, "  log: %s\n", lines.at(i).toUtf8().constData());
        }
        RC_FAIL(what.toStdString());
    }

    void check(bool holds, const QString &what) const
    {
        if (!holds)
            fail(what);
    }

    // ---- Observation ----

    void received(int unit, uint8_t cmd)
    {
        receipts.append({now(), unit, cmd});
        if (cmd != emu::code::GetTimeDate && cmd != emu::code::GetLiveValues && !updatePacket(cmd))
            note(QStringLiteral("%1 got %2").arg(QLatin1String(UnitNames[unit])).arg(cmd, 2, 16, QLatin1Char('0')));
        else if (cmd == emu::code::FwDataPacket0 || cmd == emu::code::FwCheckSum
                 || cmd == emu::code::FwProgramStmFlash)
            note(QStringLiteral("%1 got %2").arg(QLatin1String(UnitNames[unit])).arg(cmd, 2, 16, QLatin1Char('0')));
    }

    // Records what `id` receives, and answers as its emulator does; the
    // application that comes back as its application restarts on 0x07 as
    // on 0x05.
    void recordUsb(int id, int unit)
    {
        emu::UnitEmulator *e = hidstub::emulator(id);
        hidstub::setResponder(id, [this, e, unit](uint8_t cmd, const QByteArray &payload) {
            received(unit, cmd);
            if (unit == UsbApp && behaviour == Behaviour::BackAsApplication && pressed
                && cmd == emu::code::StartBootloader)
                return e->handleMessage(emu::code::Reboot, payload);
            return e->handleMessage(cmd, payload);
        });
    }

    void sampleStatus()
    {
        const QString text = status();
        if (samples.isEmpty() || samples.last().text != text) {
            samples.append({now(), text});
            note(QStringLiteral("status \"%1\"").arg(text));
        }
    }

    // ---- A fresh sequence ----

    bool reset(bool withFirstGen)
    {
        window.reset();
        scope.reset(new QObject);
        hidstub::reset();
        boxes.reset(new BoxCloser);
        QFile::remove(QDir::current().absoluteFilePath(QStringLiteral("ORVIK_FW_1_07.bin")));
        logLines().clear();
        trace.clear();
        receipts.clear();
        restarts.clear();
        returns.clear();
        samples.clear();
        bootIds.clear();
        bootPlugged = -1;
        firstGenId = appId = -1;
        appPlugged = false;
        usbGone = false;
        ++usbGeneration;
        replyDelayMs = ledTests = 0;
        pressed = update = false;
        behaviour = Behaviour::Quick;
        runOnMs = 0;
        pressAt = choseOtherAt = handPlugAt = -1;
        disturbed = rebootToFirstGenAllowed = false;
        beside = tcp && withFirstGen;
        clock.start();
        boxes->note = [this] {
            note(QStringLiteral("box \"%1\"").arg(QApplication::activeModalWidget()
                                                       ? qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->text()
                                                       : QString()));
            return int(now());
        };

        if (tcp) {
            lan.serveUnit(0, emu::UnitKind::MkIIApplication);
            lan.serveUnit(1, emu::UnitKind::MkIIBootloader);
            if (QTest::currentTestFailed())
                return false;
            for (int i = 0; i < 2; ++i) {
                LanUnit &u = lan.units[i];
                u.unit->setBootloaderAddress(UnitBootloader);
                u.server->setRestartDowntime(TcpAwayMs);
                QObject::connect(u.server.get(), &emu::TcpServer::messageReceived, scope.get(),
                                 [this, i](const emu::Message &m) { received(i, m.cmd); });
            }
            QObject::connect(lan.units[0].unit.get(), &emu::UnitEmulator::restarted, scope.get(),
                             [this](emu::UnitKind kind) { tcpUnitRestarted(kind); });
            if (beside) {
                firstGenId = hidstub::addDevice(emu::UnitKind::FirstGenApplication);
                recordUsb(firstGenId, FirstGen);
            }
            writeIni(dir, QStringLiteral("[Network]\nsize=2\n1\\name=Hall\n1\\ip=%1\n2\\name=Bar\n2\\ip=%2\n")
                              .arg(address(0), address(1))
                              .toLatin1());
        } else {
            appId = hidstub::addDevice(emu::UnitKind::MkIIApplication);
            appPlugged = true;
            hidstub::emulator(appId)->setBootloaderAddress(UnitBootloader);
            recordUsb(appId, UsbApp);
            QObject::connect(hidstub::emulator(appId), &emu::UnitEmulator::restarted, scope.get(),
                             [this](emu::UnitKind kind) { usbAppRestarted(kind); });
            writeIni(dir, QByteArray());
        }
        window.reset(new MainWindow);
        window->show();
        auto *sampler = new QTimer(scope.get());
        QObject::connect(sampler, &QTimer::timeout, scope.get(), [this] { sampleStatus(); });
        sampler->start(5);

        if (beside && !QTest::qWaitFor([this] { return count(FirstGen, emu::code::GetMacAddress) >= 1; }, LongWait))
            return false;
        if (tcp)
            chooseListed(0);
        const QString shown = tcp ? connectedText(address(0)) : UsbAppText;
        const int unit = tcp ? Listed0 : UsbApp;
        if (!QTest::qWaitFor(
                [&] {
                    return status() == shown && window->records().param.received()
                           && logged(QStringLiteral("ProcessMsg->cmdFwGetBLDaddr : 0x6000"))
                           && count(unit, emu::code::GetMicSerialNumber) >= 1;
                },
                LongWait))
            return false;
        dialog.file = hex;
        w<QPushButton>("pushButtonLoadHexFile")->click();
        note(QStringLiteral("connected: %1%2").arg(shown, beside ? QStringLiteral(", first-generation unit on USB") : QString()));
        return true;
    }

    void chooseListed(int index)
    {
        auto *list = w<QComboBox>("comboBoxIpList");
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // ---- The units' restarts ----

    void tcpUnitRestarted(emu::UnitKind kind)
    {
        lan.units[0].server->setReplyDelay(0);
        restarts.append({now(), Listed0});
        note(QStringLiteral("listed unit 1 restarted in its %1")
                 .arg(kind == emu::UnitKind::MkIIBootloader ? "bootloader" : "application"));
        if (behaviour == Behaviour::NeverBack && pressed) {
            lan.units[0].server->setRestartDowntime(TcpAwayMs); // for the test's own later choice
            return;
        }
        returns.append(now() + TcpAwayMs);
    }

    void usbAppRestarted(emu::UnitKind kind)
    {
        hidstub::setReplyDelay(appId, 0);
        hidstub::setAckDelay(appId, 0);
        restarts.append({now(), UsbApp});
        note(QStringLiteral("USB application restarted in its %1")
                 .arg(kind == emu::UnitKind::MkIIBootloader ? "bootloader" : "application"));
        if (usbGone)
            return;
        hidstub::unplug(appId);
        appPlugged = false;
        if (behaviour == Behaviour::NeverBack) {
            usbGone = true;
            note(QStringLiteral("the USB unit stays away"));
            return;
        }
        const int generation = usbGeneration;
        QTimer::singleShot(UsbAwayMs, scope.get(), [this, kind, generation] {
            if (usbGone || generation != usbGeneration)
                return;
            if (kind == emu::UnitKind::MkIIBootloader) {
                plugBootloader();
                return;
            }
            replugApplication();
        });
    }

    void replugApplication()
    {
        hidstub::emulator(appId)->setKind(emu::UnitKind::MkIIApplication);
        hidstub::replug(appId);
        appPlugged = true;
        returns.append(now());
        note(QStringLiteral("USB application plugged in again"));
    }

    // The unit's bootloader on the bus; it reboots into the application.
    void plugBootloader()
    {
        const int id = hidstub::addDevice(emu::UnitKind::MkIIBootloader);
        emu::UnitEmulator *b = hidstub::emulator(id);
        b->setBootloaderAddress(UnitBootloader);
        if (behaviour == Behaviour::RunsOn)
            b->setRestartAfter(runOnMs);
        recordUsb(id, UsbBoot);
        bootIds << id;
        bootPlugged = id;
        returns.append(now());
        note(QStringLiteral("USB bootloader plugged in"));
        QObject::connect(b, &emu::UnitEmulator::restarted, scope.get(), [this, id] {
            restarts.append({now(), UsbBoot});
            note(QStringLiteral("USB bootloader restarted"));
            if (usbGone || bootPlugged != id)
                return;
            hidstub::unplug(id);
            bootPlugged = -1;
            const int generation = usbGeneration;
            QTimer::singleShot(UsbAwayMs, scope.get(), [this, generation] {
                if (!usbGone && generation == usbGeneration)
                    replugApplication();
            });
        });
    }

    // ---- The user's actions ----

    void setReplyDelay(int ms)
    {
        replyDelayMs = ms;
        note(QStringLiteral("unit answers %1 ms late until it restarts").arg(ms));
        if (tcp) {
            lan.units[0].server->setReplyDelay(ms);
        } else {
            hidstub::setReplyDelay(appId, ms);
            hidstub::setAckDelay(appId, ms);
        }
    }

    void queueLedTests(int n)
    {
        ledTests += n;
        note(QStringLiteral("%1 LED tests pressed").arg(n));
        for (int i = 0; i < n; ++i)
            w<QPushButton>("pushButtonLedTest")->click();
    }

    void press(bool isUpdate, Behaviour b, int runOn)
    {
        behaviour = b;
        runOnMs = b == Behaviour::RunsOn ? runOn : 0;
        emu::UnitEmulator *u = tcp ? lan.units[0].unit.get() : hidstub::emulator(appId);
        if (b == Behaviour::RunsOn)
            u->setRestartAfter(runOnMs);
        if (b == Behaviour::NeverStarts)
            u->setAutoRestart(false);
        if (tcp && b == Behaviour::NeverBack)
            lan.units[0].server->setRestartDowntime(-1);
        if (tcp && b == Behaviour::BackAsApplication) {
            emu::UnitEmulator *a = u;
            lan.units[0].server->setResponder([a](uint8_t cmd, const QByteArray &payload) {
                return a->handleMessage(cmd == emu::code::StartBootloader ? emu::code::Reboot : cmd, payload);
            });
        }
        pressed = true;
        update = isUpdate;
        pressAt = now();
        note(QStringLiteral("%1 pressed; the unit %2%3")
                 .arg(isUpdate ? "Update" : "Reboot", behaviourName(b),
                      b == Behaviour::RunsOn ? QStringLiteral(" %1 ms").arg(runOnMs) : QString()));
        w<QPushButton>(isUpdate ? "pushButtonUpdateFirmware" : "pushButtonReboot")->click();
    }

    void secondPress(bool isUpdate)
    {
        if (!restartPhase()) {
            note(QStringLiteral("%1 not pressed again: the restart is not under way").arg(isUpdate ? "Update" : "Reboot"));
            return;
        }
        if (!isUpdate && status().startsWith(FirstGenText))
            rebootToFirstGenAllowed = true; // the unit the window shows
        note(QStringLiteral("%1 pressed again").arg(isUpdate ? "Update" : "Reboot"));
        w<QPushButton>(isUpdate ? "pushButtonUpdateFirmware" : "pushButtonReboot")->click();
    }

    void click(bool onStatus)
    {
        note(onStatus ? QStringLiteral("click on the status line") : QStringLiteral("click on a menu button"));
        if (onStatus)
            QTest::mouseClick(w<QLabel>("labelConnectText"), Qt::LeftButton);
        else
            QTest::mouseClick(w<QPushButton>("pushButtonConfiguration"), Qt::LeftButton);
    }

    void key()
    {
        note(QStringLiteral("key A"));
        QTest::keyClick(window.get(), Qt::Key_A);
    }

    void choose(bool other)
    {
        if (other) {
            disturbed = true;
            if (choseOtherAt < 0)
                choseOtherAt = now();
        } else if (choseOtherAt >= 0) {
            return; // the first unit again after the other: a new course, not followed
        }
        note(QStringLiteral("%1 chosen").arg(other ? "listed unit 2" : "listed unit 1"));
        chooseListed(other ? 1 : 0);
    }

    void unplug()
    {
        disturbed = true;
        usbGone = true;
        ++usbGeneration;
        if (appPlugged)
            hidstub::unplug(appId);
        if (bootPlugged >= 0)
            hidstub::unplug(bootPlugged);
        appPlugged = false;
        bootPlugged = -1;
        note(QStringLiteral("the USB unit unplugged"));
    }

    void plugBootloaderByHand()
    {
        if (appPlugged || bootPlugged >= 0) {
            note(QStringLiteral("no bootloader plugged: the unit is on the bus"));
            return;
        }
        disturbed = true;
        usbGone = false;
        ++usbGeneration;
        if (handPlugAt < 0)
            handPlugAt = now();
        plugBootloader();
    }

    // ---- What the judge reads ----

    int count(int unit, uint8_t cmd) const
    {
        int n = 0;
        for (const Receipt &r : receipts)
            n += r.unit == unit && r.cmd == cmd;
        return n;
    }

    bool isUnit(int unit) const { return tcp ? unit == Listed0 : unit == UsbApp || unit == UsbBoot; }
    int applicationRef() const { return tcp ? Listed0 : UsbApp; }
    uint8_t restartCmd() const { return update ? emu::code::StartBootloader : emu::code::Reboot; }

    // When the unit received the press's restart command; -1: never.
    qint64 commandReceived() const
    {
        for (const Receipt &r : receipts) {
            if (r.t >= pressAt && r.unit == applicationRef() && r.cmd == restartCmd())
                return r.t;
        }
        return -1;
    }

    // The update's final reboot at the unit's bootloader; -1: none.
    qint64 finalRebootReceived() const
    {
        for (const Receipt &r : receipts) {
            if (isUnit(r.unit) && r.cmd == emu::code::Reboot && (tcp || r.unit == UsbBoot))
                return r.t;
        }
        return -1;
    }

    static bool successBox(const Box &b) { return b.text.endsWith(SuccessText); }
    static bool failureBox(const Box &b) { return b.text.contains(QLatin1String("Update failed")); }
    bool hasSuccessBox() const
    {
        for (const Box &b : boxes->boxes)
            if (successBox(b))
                return true;
        return false;
    }
    qint64 firstFailureBoxAt() const
    {
        for (const Box &b : boxes->boxes)
            if (failureBox(b))
                return b.extra;
        return -1;
    }
    qint64 successBoxAt() const
    {
        for (const Box &b : boxes->boxes)
            if (successBox(b))
                return b.extra;
        return -1;
    }

    bool lostLine() const
    {
        return logged(QStringLiteral("RestartCommandLost-> the unit has not received its reboot command"))
               || logged(QStringLiteral("RestartCommandLost-> the unit has not received the command to start its "
                                        "bootloader, update failed"));
    }

    // The window shows the unit (in its application, or in either).
    bool showsUnit(const QString &text, bool anyKind) const
    {
        if (tcp)
            return anyKind ? text.startsWith(QStringLiteral("Orvik mkII: connected [TCP IP: %1 - ").arg(address(0)))
                           : text == connectedText(address(0));
        return anyKind ? text == UsbAppText || text == UsbBootText : text == UsbAppText;
    }

    // When the window first showed the unit after `t`: a change of the
    // status line after it, or (`since`) also the text shown at `t`; -1:
    // never.
    qint64 shownAfter(qint64 t, bool anyKind, bool since = false) const
    {
        for (int i = 0; i < samples.size(); ++i) {
            const bool coversT = since && t <= now() && (i + 1 < samples.size() ? samples[i + 1].t > t : true);
            if ((samples[i].t > t || coversT) && showsUnit(samples[i].text, anyKind))
                return qMax(samples[i].t, t);
        }
        return -1;
    }

    const UnitRestart *restartAfter(qint64 t) const
    {
        for (const UnitRestart &r : restarts)
            if (r.t >= t && isUnit(r.unit))
                return &r;
        return nullptr;
    }

    qint64 returnAfter(qint64 t) const
    {
        for (qint64 r : returns)
            if (r >= t)
                return r;
        return -1;
    }

    bool programmed() const
    {
        if (tcp) {
            const emu::UnitEmulator *u = lan.units[0].unit.get();
            return u->programmedImage() == expected && u->stagedPageCount(1) == Pages && u->stagedImage(1) == expected
                   && count(Listed0, emu::code::FwCheckSum) >= 1;
        }
        for (int id : bootIds) {
            const emu::UnitEmulator *b = hidstub::emulator(id);
            if (b->programmedImage() == expected && b->stagedPageCount(1) == Pages && b->stagedImage(1) == expected
                && countOf(hidstub::deliveredMessages(id), emu::code::FwCheckSum) >= 1)
                return true;
        }
        return false;
    }

    // A restart command of this press is on its way, or the unit it went to
    // has not been seen back; false where it is over, or where the window's
    // own bound may end it any moment.
    bool restartPhase() const
    {
        if (!pressed || choseOtherAt >= 0 || lostLine() || firstFailureBoxAt() >= 0)
            return false;
        const qint64 t = now();
        const qint64 rx = commandReceived();
        if (rx < 0)
            return true;
        qint64 from = rx;
        if (update && successBoxAt() >= 0) {
            from = finalRebootReceived();
            if (from < 0)
                return true;
        }
        // Over once the unit (or a bootloader plugged in for it) is shown
        // again after its restart.
        const UnitRestart *r = restartAfter(from);
        if ((r && shownAfter(r->t, true) >= 0) || (handPlugAt >= 0 && shownAfter(handPlugAt, true) >= 0))
            return false;
        if (behaviour == Behaviour::NeverStarts && from == rx)
            return t < rx + 9000;
        if (behaviour == Behaviour::NeverBack)
            return t < rx + 28000;
        return true;
    }

    // The press has come to its end (or there was none).
    bool ended() const
    {
        if (!pressed)
            return true;
        if (status().contains(QLatin1String("waiting")))
            return false;
        const qint64 t = now();
        const qint64 rx = commandReceived();
        if (choseOtherAt >= 0 && t < choseOtherAt + 1500)
            return false;
        if (update) {
            if (boxes->boxes.isEmpty())
                return choseOtherAt >= 0 && rx >= 0;
            // The final reboot follows the success box, unless the user
            // went elsewhere or unplugged the unit meanwhile.
            if (!hasSuccessBox() || disturbed)
                return true;
            const qint64 reboot = finalRebootReceived();
            if (reboot < 0)
                return false;
            const UnitRestart *r = restartAfter(reboot);
            return r && shownAfter(r->t, false) >= 0;
        }
        if (lostLine() || choseOtherAt >= 0)
            return true;
        if (rx < 0)
            return false;
        switch (behaviour) {
        case Behaviour::NeverBack: return t > rx + 30000 || disturbed;
        case Behaviour::NeverStarts: return tcp ? shownAfter(rx + 9000, false, true) >= 0 : t > rx + 2000;
        default: break;
        }
        const UnitRestart *r = restartAfter(rx);
        return disturbed ? (!r || shownAfter(r->t, true) >= 0 || t > rx + 30000) : r && shownAfter(r->t, false) >= 0;
    }

    // ---- The judge ----

    void checkEnd()
    {
        if (!pressed) {
            note(QStringLiteral("no press"));
            return;
        }
        const bool over = QTest::qWaitFor([this] { return ended(); }, EndBoundMs);
        // A quiet spell after the end: the checks below look for what must
        // not follow it (a second box, a command); what must happen is
        // waited for above.
        QTest::qWait(1500);
        sampleStatus();
        note(QStringLiteral("judged"));
        check(over, QStringLiteral("the %1 did not come to an end within %2 s of the press; the window shows \"%3\"")
                        .arg(update ? "update" : "reboot")
                        .arg(EndBoundMs / 1000)
                        .arg(status()));

        const qint64 rx = commandReceived();
        const QVector<Box> bx = boxes->boxes;
        const qint64 failedAt = firstFailureBoxAt();

        // No other unit gets a restart command or an update packet.
        for (const Receipt &r : receipts) {
            if (isUnit(r.unit) || !(restartCommand(r.cmd) || updatePacket(r.cmd)))
                continue;
            if (r.unit == FirstGen && r.cmd == emu::code::Reboot && rebootToFirstGenAllowed)
                continue;
            fail(QStringLiteral("%1 got 0x%2 at %3 ms").arg(QLatin1String(UnitNames[r.unit])).arg(r.cmd, 2, 16, QLatin1Char('0')).arg(r.t));
        }

        // The restart command at most once; the final reboot only after the
        // success box, at the unit's bootloader.
        check(count(applicationRef(), restartCmd()) <= 1,
              QStringLiteral("the unit got its restart command %1 times").arg(count(applicationRef(), restartCmd())));
        if (update) {
            int reboots = 0;
            for (const Receipt &r : receipts)
                reboots += isUnit(r.unit) && r.cmd == emu::code::Reboot;
            check(reboots <= 1, QStringLiteral("the updated unit got %1 reboot commands").arg(reboots));
            const qint64 reboot = finalRebootReceived();
            check(reboot < 0 || (successBoxAt() >= 0 && reboot >= successBoxAt()),
                  QStringLiteral("the unit got a reboot command at %1 ms, not after a success box").arg(reboot));
            check(tcp || count(UsbBoot, emu::code::StartBootloader) == 0,
                  QStringLiteral("the USB bootloader got a command to start its bootloader"));
        } else {
            for (const Receipt &r : receipts)
                check(!(isUnit(r.unit) && r.cmd == emu::code::StartBootloader),
                      QStringLiteral("a reboot sent a command to start the bootloader"));
        }

        // A command lost is told; one received is not told lost.
        if (rx < 0) {
            if (update)
                check(bx.size() == 1 && failureBox(bx.first()),
                      QStringLiteral("the unit never got its command to start its bootloader, and %1 box(es) showed").arg(bx.size()));
            else
                check(logged(QStringLiteral("RestartCommandLost-> the unit has not received its reboot command")),
                      QStringLiteral("the unit never got its reboot command, and that was not told"));
        } else {
            check(!lostLine(), QStringLiteral("the unit got its command at %1 ms, and it was told lost").arg(rx));
        }

        // The boxes.
        for (const Box &b : bx)
            check(successBox(b) || failureBox(b), QStringLiteral("a box said \"%1\"").arg(b.text));
        if (!update) {
            check(bx.isEmpty(), QStringLiteral("a reboot showed the box \"%1\"").arg(bx.isEmpty() ? QString() : bx.first().text));
        } else {
            const bool userEnded = choseOtherAt >= 0 && rx >= 0 && rx < choseOtherAt;
            check(bx.size() == 1 || (userEnded && bx.isEmpty()),
                  QStringLiteral("the update ended in %1 boxes").arg(bx.size()));
            if (hasSuccessBox())
                check(programmed(), QStringLiteral("the success box showed, but the unit does not hold the whole "
                                                   "image checked and programmed"));
            if (failedAt >= 0 && !disturbed)
                check(!programmed(), QStringLiteral("the unit holds the image programmed, and the failure box showed"));
            if (!disturbed) {
                const bool goes = behaviour == Behaviour::Quick || behaviour == Behaviour::RunsOn;
                check(goes ? hasSuccessBox() : failedAt >= 0,
                      QStringLiteral("a unit that %1 ended in the %2 box")
                          .arg(QLatin1String(behaviourName(behaviour)), goes ? "failure" : "success"));
            }
            // Bounds from the unit's receipt of the command.
            if (failedAt >= 0 && rx >= 0) {
                const int bound = !disturbed && behaviour == Behaviour::NeverStarts ? 15000 : 40000;
                check(failedAt - rx <= bound, QStringLiteral("the failure box came %1 ms after the unit got its "
                                                             "command (bound %2 ms)")
                                                  .arg(failedAt - rx)
                                                  .arg(bound));
            }
        }

        // Packets only while the update is live.
        qint64 over2 = -1;
        if (failedAt >= 0)
            over2 = failedAt;
        if (choseOtherAt >= 0 && (over2 < 0 || choseOtherAt < over2))
            over2 = choseOtherAt;
        if (over2 >= 0) {
            for (const Receipt &r : receipts)
                check(!(isUnit(r.unit) && updatePacket(r.cmd) && r.t > over2 + 500),
                      QStringLiteral("the unit got update packet 0x%1 at %2 ms, after the update was over at %3 ms")
                          .arg(r.cmd, 2, 16, QLatin1Char('0'))
                          .arg(r.t)
                          .arg(over2));
        }

        // The unit is shown again after its restart, in time.
        if (!disturbed && rx >= 0) {
            qint64 from = -1;
            if (!update && behaviour != Behaviour::NeverBack && behaviour != Behaviour::NeverStarts)
                from = rx;
            else if (update && hasSuccessBox())
                from = finalRebootReceived();
            if (from >= 0) {
                const UnitRestart *r = restartAfter(from);
                check(r != nullptr, QStringLiteral("the unit did not restart after its command"));
                const qint64 back = returnAfter(r->t);
                const qint64 shown = shownAfter(r->t, false);
                check(back >= 0 && shown >= 0 && shown - back <= 10000,
                      QStringLiteral("the unit was back at %1 ms, and the window showed it at %2 ms").arg(back).arg(shown));
            }
            if (!update && behaviour == Behaviour::NeverStarts && tcp) {
                const qint64 shown = shownAfter(rx + 9000, false, true);
                check(shown >= 0 && shown - rx <= 15000,
                      QStringLiteral("a unit that ignored its reboot was shown again at %1 ms").arg(shown));
            }
            if (!update && behaviour == Behaviour::NeverBack) {
                qint64 lastWaiting = -1;
                for (const Sample &s : samples)
                    if (s.text.contains(QLatin1String("waiting")))
                        lastWaiting = s.t;
                const qint64 endedAt = lastWaiting < 0 ? rx : lastWaiting;
                check(endedAt - rx <= 40000,
                      QStringLiteral("the waiting for a unit that never came back lasted until %1 ms").arg(endedAt));
            }
        }

        // Never stuck waiting.
        const QString last = status();
        check(!last.contains(QLatin1String("waiting")) && (last.contains(QLatin1String(": connected [")) || last == QStringLiteral("Orvik disconnected")),
              QStringLiteral("the window ends showing \"%1\"").arg(last));

        // While the window shows the USB unit and waits for the listed one,
        // it says so beside it.
        if (beside && rx >= 0) {
            for (const UnitRestart &r : restarts) {
                if (r.unit != Listed0 || r.t < rx)
                    continue;
                qint64 until = returnAfter(r.t);
                if (until < 0)
                    until = r.t + 29000;
                until = qMin(until, r.t + 29000);
                if (choseOtherAt >= 0)
                    until = qMin(until, choseOtherAt);
                if (failedAt >= 0)
                    until = qMin(until, failedAt);
                const QString wanted = FirstGenText + QStringLiteral(", waiting for Orvik mkII [TCP IP: %1]").arg(address(0));
                for (int i = 0; i < samples.size(); ++i) {
                    const Sample &s = samples[i];
                    const qint64 next = i + 1 < samples.size() ? samples[i + 1].t : now();
                    if (next > r.t + 300 && s.t < until && s.text.startsWith(FirstGenText))
                        check(s.text == wanted, QStringLiteral("while the unit was away the status line said \"%1\" at %2 ms").arg(s.text).arg(s.t));
                }
            }
        }

        // An update that is over gives nothing to the unit back later.
        if (update && !hasSuccessBox())
            laterBootloaderGetsNothing();
        if (qEnvironmentVariableIsSet("ORVIK_RESTARTMODEL_TRACE")) {
            std::printf("sequence passed:\n");
            for (const QString &line : trace)
                std::printf("  %s\n", line.toUtf8().constData());
            std::fflush(stdout);
        }
    }

    void laterBootloaderGetsNothing()
    {
        const int before = receipts.size();
        auto packetsSince = [this, before] {
            for (int i = before; i < receipts.size(); ++i)
                if (isUnit(receipts[i].unit) && updatePacket(receipts[i].cmd))
                    return true;
            return false;
        };
        if (tcp) {
            emu::UnitEmulator *u = lan.units[0].unit.get();
            if (u->kind() != emu::UnitKind::MkIIBootloader)
                return;
            lan.units[0].server->setResponder(nullptr);
            if (!lan.units[0].server->listenAgain())
                fail(QStringLiteral("the listed unit cannot listen again"));
            if (!showsUnit(status(), true)) {
                note(QStringLiteral("the unit's bootloader back and chosen"));
                const int gets = count(Listed0, emu::code::GetEthParameters);
                chooseListed(0);
                check(QTest::qWaitFor([&] { return count(Listed0, emu::code::GetEthParameters) > gets; }, LongWait),
                      QStringLiteral("the unit's bootloader, chosen, was not connected to"));
            }
        } else {
            if (appPlugged || bootPlugged >= 0)
                return;
            usbGone = false;
            ++usbGeneration;
            note(QStringLiteral("a bootloader plugged in after the update was over"));
            plugBootloader();
            const int id = bootPlugged;
            check(QTest::qWaitFor([&] { return countOf(hidstub::deliveredMessages(id), emu::code::GetEthParameters) >= 1; },
                                  LongWait),
                  QStringLiteral("the bootloader plugged in was not connected to"));
        }
        check(!QTest::qWaitFor(packetsSince, 1500),
              QStringLiteral("the unit back in its bootloader after the update was over got update packets"));
        check(boxes->boxes.size() <= 1, QStringLiteral("a box showed for the unit back after the update was over"));
    }
};

using Command = rc::state::Command<Model, RestartSession>;

// ---- Before the press ----

struct LedTests : Command
{
    int n;
    explicit LedTests(const Model &m)
        : n(*rc::gen::inRange(1, 5))
    {
        RC_PRE(!m.pressed);
    }
    void run(const Model &, RestartSession &s) const override { s.queueLedTests(n); }
    void show(std::ostream &os) const override { os << "LedTests " << n; }
};

struct ReplyDelay : Command
{
    int ms;
    explicit ReplyDelay(const Model &m)
        : ms(*rc::gen::element(0, 400, 1000))
    {
        RC_PRE(!m.pressed);
    }
    void run(const Model &, RestartSession &s) const override { s.setReplyDelay(ms); }
    void show(std::ostream &os) const override { os << "ReplyDelay " << ms; }
};

struct Press : Command
{
    bool update;
    Behaviour behaviour;
    int runOnMs;
    explicit Press(const Model &m)
        : update(*rc::gen::arbitrary<bool>())
        , behaviour(*rc::gen::weightedElement<Behaviour>({{4, Behaviour::Quick},
                                                          {4, Behaviour::RunsOn},
                                                          {2, Behaviour::NeverStarts},
                                                          {1, Behaviour::NeverBack},
                                                          {2, Behaviour::BackAsApplication}}))
        , runOnMs(*rc::gen::element(1100, 3000, 7000))
    {
        RC_PRE(!m.pressed);
    }
    void apply(Model &m) const override { m.pressed = true; }
    void run(const Model &, RestartSession &s) const override { s.press(update, behaviour, runOnMs); }
    void show(std::ostream &os) const override
    {
        os << (update ? "Update" : "Reboot") << ", the unit " << behaviourName(behaviour);
        if (behaviour == Behaviour::RunsOn)
            os << " " << runOnMs << " ms";
    }
};

// ---- While the restart is under way: each after a pause of the user's ----

struct AfterPause : Command
{
    int pauseMs;
    explicit AfterPause(const Model &m)
        : pauseMs(*rc::gen::element(0, 200, 1000, 3000))
    {
        RC_PRE(m.pressed);
    }
    void pause() const
    {
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
    }
};

struct PressAgain : AfterPause
{
    bool update;
    explicit PressAgain(const Model &m)
        : AfterPause(m)
        , update(*rc::gen::arbitrary<bool>())
    {
    }
    void run(const Model &, RestartSession &s) const override
    {
        pause();
        s.secondPress(update);
    }
    void show(std::ostream &os) const override { os << "after " << pauseMs << " ms " << (update ? "Update" : "Reboot") << " again"; }
};

struct Click : AfterPause
{
    bool onStatus;
    explicit Click(const Model &m)
        : AfterPause(m)
        , onStatus(*rc::gen::arbitrary<bool>())
    {
    }
    void run(const Model &, RestartSession &s) const override
    {
        pause();
        s.click(onStatus);
    }
    void show(std::ostream &os) const override { os << "after " << pauseMs << " ms a click on " << (onStatus ? "the status line" : "a menu button"); }
};

struct Key : AfterPause
{
    explicit Key(const Model &m)
        : AfterPause(m)
    {
    }
    void run(const Model &, RestartSession &s) const override
    {
        pause();
        s.key();
    }
    void show(std::ostream &os) const override { os << "after " << pauseMs << " ms a key"; }
};

struct Choose : AfterPause
{
    bool other;
    explicit Choose(const Model &m)
        : AfterPause(m)
        , other(*rc::gen::arbitrary<bool>())
    {
        RC_PRE(m.tcp);
    }
    void run(const Model &, RestartSession &s) const override
    {
        pause();
        s.choose(other);
    }
    void show(std::ostream &os) const override { os << "after " << pauseMs << " ms " << (other ? "the other unit" : "the same unit") << " chosen"; }
};

struct Unplug : AfterPause
{
    explicit Unplug(const Model &m)
        : AfterPause(m)
    {
        RC_PRE(!m.tcp);
    }
    void run(const Model &, RestartSession &s) const override
    {
        pause();
        s.unplug();
    }
    void show(std::ostream &os) const override { os << "after " << pauseMs << " ms the unit unplugged"; }
};

struct PlugBootloader : AfterPause
{
    explicit PlugBootloader(const Model &m)
        : AfterPause(m)
    {
        RC_PRE(!m.tcp);
    }
    void run(const Model &, RestartSession &s) const override
    {
        pause();
        s.plugBootloaderByHand();
    }
    void show(std::ostream &os) const override { os << "after " << pauseMs << " ms a bootloader plugged in"; }
};

struct Pause : AfterPause
{
    explicit Pause(const Model &m)
        : AfterPause(m)
    {
    }
    void run(const Model &, RestartSession &) const override { pause(); }
    void show(std::ostream &os) const override { os << "a pause of " << pauseMs << " ms"; }
};

// ---------------------------------------------------------------------------

class TestWindowRestartModel : public QObject
{
    Q_OBJECT

    void runProperty(bool tcp)
    {
        RestartSession session;
        session.tcp = tcp;
        QVERIFY(session.start());
        const int minutes = soakMinutes();
        QElapsedTimer clock;
        clock.start();
        int sequences = 0;
        const char *link = tcp ? "tcp" : "usb";
        const bool ok = rc::check(tcp ? "restart model over tcp" : "restart model over usb", [&] {
            // A soak runs sequences until its time is over; the rest pass at once.
            if (minutes > 0 && clock.elapsed() >= qint64(minutes) * 60000)
                return;
            const bool withFirstGen = tcp && *rc::gen::arbitrary<bool>();
            RC_ASSERT(session.reset(withFirstGen));
            ++sequences;
            if (minutes > 0 && sequences % 10 == 0) {
                std::printf("restart model over %s: %d sequences in %lld s so far\n", link, sequences,
                            static_cast<long long>(clock.elapsed() / 1000));
                std::fflush(stdout);
            }
            Model model;
            model.tcp = tcp;
            rc::state::check(model, session,
                             rc::state::gen::execOneOfWithArgs<Press, Press, Press, LedTests, ReplyDelay, ReplyDelay,
                                                               PressAgain, PressAgain, Click, Key, Choose, Choose,
                                                               Unplug, PlugBootloader, Pause>());
            session.checkEnd();
        });
        std::printf("restart model over %s: %d sequences in %lld s\n", link, sequences,
                    static_cast<long long>(clock.elapsed() / 1000));
        std::fflush(stdout);
        session.stop();
        QVERIFY2(ok, "a sequence broke the restart model (its RC_PARAMS reproduce line is printed)");
    }

private slots:
    void initTestCase()
    {
        installLogCapture();
        qRegisterMetaType<emu::Message>();
        qRegisterMetaType<emu::UnitKind>();
        QByteArray params = qgetenv("RC_PARAMS");
        if (!params.contains("max_success"))
            params += soakMinutes() > 0 ? " max_success=100000000"
                                        : " max_success=" + QByteArray::number(sequencesPerLink());
        if (!params.contains("max_size"))
            params += " max_size=10";
        qputenv("RC_PARAMS", params.trimmed());
    }

    void overTcp()
    {
        if (qgetenv("ORVIK_RESTARTMODEL_LINK") == "usb")
            QSKIP("usb only");
        runProperty(true);
    }

    void overUsb()
    {
        if (qgetenv("ORVIK_RESTARTMODEL_LINK") == "tcp")
            QSKIP("tcp only");
        runProperty(false);
    }
};

WINDOWTEST_MAIN(TestWindowRestartModel)
#include "tst_window_restartmodel.moc"
