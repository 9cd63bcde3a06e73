// The main of benchmarks that need a widgets application (text fields, web views). Off a
// display, run them with QT_QPA_PLATFORM=offscreen where no web view is involved.
#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
