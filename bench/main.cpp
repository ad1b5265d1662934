#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>

// One application object for every benchmark: widgets need a QApplication,
// and the core benchmarks run under it as well. It is destroyed before the
// process ends, while everything it uses still exists.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    int appArgc = 1;
    QApplication app(appArgc, argv);
    if (bench::runWindowStartChild())
        return 0;
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
