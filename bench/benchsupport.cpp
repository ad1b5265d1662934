/*
 * Builds the fixtures the benchmarks share: a random application image turned into an Intel HEX
 * file by the external objcopy tool, and the set-up of a window benchmark that must run in a
 * private network namespace with an INI file listing one unit. Failures go into the fixture's
 * error string, or the benchmark is skipped.
 */
#include "bench/benchsupport.h"

#include "controller/mainwindow.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <unistd.h>

namespace bench {

HexImageFile::HexImageFile(int size, quint32 seed)
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary directory");
        return;
    }
    // A fixed seed gives the same bytes on every run, so runs measure the same image.
    QRandomGenerator rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    const QString source = dir.filePath(QStringLiteral("app.bin"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        error = QStringLiteral("cannot write ") + source;
        return;
    }
    f.close();
    hexPath = dir.filePath(QStringLiteral("app.hex"));
    // objcopy reads the raw bytes and writes Intel HEX with addresses shifted to 0x08000000. Any
    // nonzero exit code sets error, including the negative codes QProcess::execute returns when
    // the tool cannot start or crashes.
    const int rc = QProcess::execute(QStringLiteral("objcopy"), {"-I", "binary", "-O", "ihex", "--change-addresses",
                                                                 "0x08000000", source, hexPath});
    if (rc != 0)
        error = QStringLiteral("objcopy failed");
}

bool inPrivateNetworkNamespace()
{
    // Without the variable there is no starting namespace to compare with, so the answer is false.
    const QByteArray host = qgetenv("ORVIK_HOST_NETNS");
    if (host.isEmpty())
        return false;
    char own[256] = {};
    // readlink returns the length and writes no terminator, so one byte is kept spare and exactly
    // n bytes are compared; different link text means a different namespace.
    const ssize_t n = readlink("/proc/self/ns/net", own, sizeof own - 1);
    return n > 0 && host != QByteArray(own, int(n));
}

bool prepareListedUnitWindow(benchmark::State &state, const QTemporaryDir &dir, const char *address)
{
    if (!inPrivateNetworkNamespace()) {
        state.SkipWithError("run inside tools/netns.sh: the window searches the LAN");
        return false;
    }
    qputenv("QTDIR", "bench");
    QFile ini(dir.filePath(QStringLiteral("Orvik_configurator.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no INI file");
        return false;
    }
    // One Network entry: size=1, then entry 1 with its name and the given ip.
    ini.write(QByteArray("[Network]\nsize=1\n1\\name=Bench\n1\\ip=") + address + '\n');
    ini.close();
    MainWindow::setIniPathOverride(ini.fileName());
    return true;
}

} // namespace bench
