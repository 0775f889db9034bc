// The main of the benchmarks that draw: an offscreen QApplication around
// Google Benchmark. A benchmark that needs more (a font, an X server) brings
// its own main, and the linker then leaves this one out.
#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
