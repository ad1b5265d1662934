// Reading a 1 MiB firmware image from Intel HEX: cIntelHex against binutils'
// `objcopy -I ihex -O binary` on the same file, in the same run; and
// refusing a 16 MB sparse file whose gap fills would build a huge image.

#include "firmware/cbootloader.h"
#include "firmware/cfwupdater.h"
#include "bench/benchsupport.h"
#include "firmware/cintelhex.h"
#include "tests/firmware/hexrecords.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int ImageSize = 1 << 20;

// Runs objcopy; the reason when it fails, empty when it ran.
QString RunObjcopy(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("objcopy"), args);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return QStringLiteral("objcopy did not run: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("objcopy failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString();
}

// The 1 MiB image, made once per run.
bench::HexImageFile &Image()
{
    static bench::HexImageFile image(ImageSize, 1);
    return image;
}

void BM_IntelHexRead1MiB(benchmark::State &state)
{
    bench::HexImageFile &image = Image();
    if (!image.ready(state))
        return;
    cIntelHex hex;
    for (auto _ : state) {
        if (!hex.OpenHexFile(image.hexPath, 0x1000) || hex.SegmentLength() != uint32_t(ImageSize)) {
            state.SkipWithError("cIntelHex did not read the image");
            return;
        }
        benchmark::DoNotOptimize(hex.SegmentData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ImageSize);
}
BENCHMARK(BM_IntelHexRead1MiB)->Unit(benchmark::kMillisecond);

void BM_ObjcopyIhexToBinary1MiB(benchmark::State &state)
{
    bench::HexImageFile &image = Image();
    if (!image.ready(state))
        return;
    for (auto _ : state) {
        const QString error =
            RunObjcopy({"-I", "ihex", "-O", "binary", image.hexPath, image.dir.filePath(QStringLiteral("objcopy.bin"))});
        if (!error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ImageSize);
}
BENCHMARK(BM_ObjcopyIhexToBinary1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 16 MB file of one-byte records spaced just under a page apart, for
// each updater's page size and largest image, made once per run.
struct SparseFile
{
    QTemporaryDir dir;
    QString path;
    QString error;
    qint64 size = 0;

    SparseFile(uint32_t pageSize, uint32_t maxImage)
    {
        path = dir.filePath(QStringLiteral("sparse.hex"));
        if (!dir.isValid() || HexTest::WriteSparseFile(path, qint64(16) << 20, pageSize, maxImage) <= 0)
            error = QStringLiteral("cannot write ") + path;
        size = QFile(path).size();
    }
};

// Arg 0: mkII (4 KiB pages, one SPI slot); 1: first generation (16 KiB
// pages, the application area).
void BM_IntelHexRefuseSparse16MB(benchmark::State &state)
{
    const bool firstGen = state.range(0) == 1;
    const uint32_t pageSize = firstGen ? cBootloader::PageSize : cFwUpdater::PageSize;
    const uint32_t maxImage = firstGen ? cBootloader::ApplicationSize : cFwUpdater::SlotSize;
    static std::unique_ptr<SparseFile> files[2];
    std::unique_ptr<SparseFile> &file = files[firstGen ? 1 : 0];
    if (!file)
        file = std::make_unique<SparseFile>(pageSize, maxImage);
    if (!file->error.isEmpty()) {
        state.SkipWithError(qPrintable(file->error));
        return;
    }
    // The refusal's log line, once per iteration, would swamp the output.
    const bench::QuietLog quiet;
    cIntelHex hex;
    for (auto _ : state) {
        if (hex.OpenHexFile(file->path, pageSize, maxImage) || hex.ErrorLine() == 0) {
            state.SkipWithError("the sparse file was not refused at a line");
            break;
        }
    }
    state.SetLabel(firstGen ? "first generation" : "mkII");
    state.SetBytesProcessed(int64_t(state.iterations()) * file->size);
}
BENCHMARK(BM_IntelHexRefuseSparse16MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
