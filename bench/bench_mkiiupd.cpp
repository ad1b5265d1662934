// mkII firmware updater: preparing a 256 KB image from Intel HEX (read,
// block moved, patched, prepared-image file written) and the CPU cost of
// staging it, 64 pages of nine packets answered at once.

#include "firmware/cfwupdater.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

namespace {

constexpr uint32_t Bootloader = 0x08040000;

void Quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

struct MkIIImageFile
{
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    QString hexPath;
    QString error;

    MkIIImageFile()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "orvik-bench";
            static char *argv[] = {name, nullptr};
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        if (!dir.isValid()) {
            error = QStringLiteral("no temporary directory");
            return;
        }
        QRandomGenerator rng(2);
        QByteArray bytes(0x21000, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(rng.bounded(256));
        const QString source = dir.filePath("app.bin");
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            error = QStringLiteral("cannot write ") + source;
            return;
        }
        f.close();
        hexPath = dir.filePath("app.hex");
        const int rc = QProcess::execute(QStringLiteral("objcopy"),
                                         {"-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000",
                                          source, hexPath});
        if (rc != 0)
            error = QStringLiteral("objcopy failed");
    }
};

MkIIImageFile &ImageFile()
{
    static MkIIImageFile file;
    return file;
}

struct Scope
{
    QtMessageHandler old;
    QString oldDir;
    Scope() : old(qInstallMessageHandler(Quiet)), oldDir(QDir::currentPath())
    {
        QDir::setCurrent(ImageFile().dir.path());
    }
    ~Scope()
    {
        QDir::setCurrent(oldDir);
        qInstallMessageHandler(old);
    }
};

void BM_MkIIOpenFile(benchmark::State &state)
{
    MkIIImageFile &file = ImageFile();
    if (!file.error.isEmpty()) {
        state.SkipWithError(qPrintable(file.error));
        return;
    }
    Scope scope;
    cFwUpdater updater;
    updater.setBootloaderAddress(Bootloader);
    for (auto _ : state) {
        if (!updater.OpenFile(file.hexPath)) {
            state.SkipWithError("OpenFile failed");
            return;
        }
    }
}
BENCHMARK(BM_MkIIOpenFile)->Unit(benchmark::kMillisecond);

// Open, then stage every page; each packet is answered with status 0 as
// soon as the previous one is done, as a link would deliver the replies.
void BM_MkIIOpenAndStage(benchmark::State &state)
{
    MkIIImageFile &file = ImageFile();
    if (!file.error.isEmpty()) {
        state.SkipWithError(qPrintable(file.error));
        return;
    }
    Scope scope;
    cFwUpdater updater;
    updater.setBootloaderAddress(Bootloader);
    QVector<uint8_t> queue;
    queue.reserve(16);
    int64_t bytes = 0;
    QObject::connect(&updater, &cFwUpdater::SendFwPacket, [&](uint8_t cmd, uint8_t *, int size, bool) {
        queue.append(cmd);
        bytes += size;
    });
    const uint8_t ok = 0;
    for (auto _ : state) {
        if (!updater.OpenFile(file.hexPath)) {
            state.SkipWithError("OpenFile failed");
            return;
        }
        updater.StartSpiUpdate();
        while (!queue.isEmpty()) {
            const uint8_t cmd = queue.takeFirst();
            if (cmd >= 0xBE && cmd <= 0xC6)
                updater.SpiPacketReply(cmd, &ok, 1);
        }
        updater.StopUpdate();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_MkIIOpenAndStage)->Unit(benchmark::kMillisecond);

} // namespace
