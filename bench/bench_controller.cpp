// Main window: start-up time to the window shown, and resident memory with a
// unit connected and its records shown. The window searches the LAN as it
// starts, so these run only inside a private network namespace
// (tools/netns.sh build/bench/orvik-bench --benchmark_filter=Window).

#include "bench/benchsupport.h"
#include "controller/mainwindow.h"
#include "links/ctcpclient.h"
#include "tools/emulator/emulatortcpserver.h"
#include "tools/emulator/unitemulator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using bench::spinUntil;

// Polls until the window has a native handle that the platform reports as exposed, or until the
// limit of 10000 given to spinUntil runs out; the result tells which happened.
bool waitExposed(QWidget *w)
{
    return spinUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 10000);
}

// Reads this process's resident size from the kernel status file. For a line "VmRSS:   123456 kB",
// it drops the six-character label, trims, and takes the first space-separated word, 123456.
// Returns -1 when the file cannot be opened or has no such line.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

// Body of the child process that BM_WindowStartToShown starts. It returns false at once unless the
// start-up variable names a directory, so a normal run carries on. Otherwise it points the
// settings file into that directory, builds the window and prints one line once the window is
// exposed.
bool bench::runWindowStartChild()
{
    const QByteArray dir = qgetenv(WindowStartChildVariable);
    if (dir.isEmpty())
        return false;
    MainWindow::setIniPathOverride(QString::fromLocal8Bit(dir) + QStringLiteral("/Orvik_configurator.ini"));
    qputenv("QTDIR", "bench"); // log to the standard error stream
    const bench::QuietLog quiet;
    MainWindow window;
    waitExposed(&window);
    // The parent stops its clock as soon as this line can be read, so the line is flushed instead
    // of waiting in the pipe's buffer.
    std::printf("shown\n");
    std::fflush(stdout);
    return true;
}

namespace {

void BM_WindowStartToShown(benchmark::State &state)
{
    if (!bench::inPrivateNetworkNamespace()) {
        state.SkipWithError("run inside tools/netns.sh: the window searches the LAN");
        return;
    }
    QTemporaryDir dir;
    char self[4096] = {};
    // The child is this same program, found through the kernel's link to the running executable.
    // One byte of the zero-filled buffer is kept free so the path stays terminated.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("no path of the benchmark program");
        return;
    }
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(bench::WindowStartChildVariable), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(QString::fromLocal8Bit(self), QStringList());
        // Waits in 100 ms slices for the child's first line or its exit. If the child dies before
        // printing, the time until it exited is what gets recorded.
        while (child.state() != QProcess::NotRunning && !child.canReadLine())
            child.waitForReadyRead(100);
        // Only the span from start to shown is reported, as manual time; the wait for the child to
        // quit afterwards stays outside it.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        child.waitForFinished(10000);
    }
}
BENCHMARK(BM_WindowStartToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowResidentMemoryConnected(benchmark::State &state)
{
    QTemporaryDir dir;
    if (!bench::prepareListedUnitWindow(state, dir, "127.0.0.3"))
        return;
    const bench::QuietLog quiet; // the log goes nowhere during the measurement

    for (auto _ : state) {
        emu::UnitEmulator unit(emu::UnitKind::MkIIApplication);
        emu::TcpServer server(&unit);
        if (!server.listen(QHostAddress(QStringLiteral("127.0.0.3")), cTcpClient::DefaultPort)) {
            state.SkipWithError("cannot listen on 127.0.0.3");
            break;
        }
        // Memory is sampled before the window is built and again after the records arrive plus a
        // full 200 idle spin. window_kib is the difference: an after of 182000 and a before of
        // 150000 give 32000.
        const long before = residentKiB();
        auto window = std::make_unique<MainWindow>();
        waitExposed(window.get());
        auto *list = window->findChild<QComboBox *>(QStringLiteral("comboBoxIpList"));
        // Activating the first entry of the address list starts the connection, as choosing that
        // entry in the window would.
        emit list->activated(0);
        const bool shown = spinUntil([&] { return window->records().net.received(); }, 10000);
        spinUntil([] { return false; }, 200);
        const long after = residentKiB();
        if (!shown) {
            state.SkipWithError("the unit's records did not arrive");
            break;
        }
        state.counters["rss_kib"] = double(after);
        state.counters["window_kib"] = double(after - before);
        window.reset();
    }
    MainWindow::setIniPathOverride(QString());
}
BENCHMARK(BM_WindowResidentMemoryConnected)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
