#pragma once

#include <benchmark/benchmark.h>

// The end of every benchmark program's main, once its application object exists: Google
// Benchmark's own command line, then the registered benchmarks.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
