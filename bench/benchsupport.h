#pragma once

// Pieces every benchmark file shares. main() makes the one QApplication
// (offscreen) that the core and the widget benchmarks run under.

#include "tools/hidstub/hidstub.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace bench {

// Runs the event loop until done() holds or timeoutMs have passed.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QTimer wake; // the deadline is checked even when nothing else happens
    wake.start(10);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Keeps the program's debug lines out of the report while it lives.
class QuietLog
{
public:
    QuietLog() : m_previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {})) {}
    ~QuietLog() { qInstallMessageHandler(m_previous); }
    QuietLog(const QuietLog &) = delete;
    QuietLog &operator=(const QuietLog &) = delete;

private:
    QtMessageHandler m_previous;
};

// A USB link and the one device the hidapi stand-in serves it, emulated as
// `kind`; `opened` tells whether the link found and opened it. The stand-in
// is emptied again when it goes. The log is silenced meanwhile.
template <typename Link>
struct StandInUsbLink
{
    QuietLog quiet;
    int id;
    Link link;
    bool opened;

    StandInUsbLink(emu::UnitKind kind, unsigned short productId)
        : id((hidstub::reset(), hidstub::addDevice(kind)))
    {
        link.setPID(productId);
        link.setPollUsbEnabled(true);
        opened = spinUntil([this] { return link.Connected(); }, 5000);
    }
    ~StandInUsbLink() { hidstub::reset(); }
    StandInUsbLink(const StandInUsbLink &) = delete;
    StandInUsbLink &operator=(const StandInUsbLink &) = delete;
};

// Makes the working directory `path` while it lives (the mkII updater writes
// its prepared-image file there).
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString &path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingDirectory() { QDir::setCurrent(m_previous); }
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
    QString m_previous;
};

// An application image of random bytes at 0x08000000, converted to Intel HEX
// by objcopy, in a temporary directory of its own. `error` is empty when the
// file is there.
struct HexImageFile
{
    QTemporaryDir dir;
    QString hexPath;
    QString error;

    HexImageFile(int size, quint32 seed);

    // False, with the benchmark marked as failed, when the file is missing.
    bool ready(benchmark::State &state) const
    {
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        return error.isEmpty();
    }
};

// The start-up benchmark runs the program again as a child with this
// variable naming a directory for its INI file. In the child, main() calls
// runWindowStartChild() instead of the benchmarks: it shows the window, says
// "shown" on the standard output and returns true.
constexpr char WindowStartChildVariable[] = "ORVIK_BENCH_WINDOW_CHILD";
bool runWindowStartChild();

// True inside a network namespace other than the one tools/netns.sh was
// started from.
bool inPrivateNetworkNamespace();

// Readies a window benchmark: inside a private network namespace (the window
// searches the LAN), the window's INI file in `dir` listing one unit at
// `address`. False, with the benchmark skipped, when that cannot be done.
bool prepareListedUnitWindow(benchmark::State &state, const QTemporaryDir &dir, const char *address);

} // namespace bench
