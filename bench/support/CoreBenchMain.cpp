// The main of benchmarks that need a Qt core application and nothing else.
#include "BenchMain.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
