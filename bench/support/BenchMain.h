#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace bench {

// Shows the runs as the chosen display does and notes whether any reported an error
// (SkipWithError): such a run shows an error line but would leave the exit status 0.
class ErrorWatch final : public benchmark::BenchmarkReporter
{
public:
    explicit ErrorWatch(benchmark::BenchmarkReporter* display) : m_display(display) {}

    bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_failed = m_failed || run.error_occurred;
        m_display->ReportRuns(runs);
    }
    void Finalize() override { m_display->Finalize(); }

    bool anyFailed() const { return m_failed; }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_display;
    bool m_failed = false;
};

} // namespace bench

// The end of every benchmark program's main, once its application object exists: Google
// Benchmark's own command line, then the registered benchmarks. Exit status 1 when a
// benchmark reported an error or none was run (a filter that matches nothing).
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bench::ErrorWatch watch(benchmark::CreateDefaultDisplayReporter());
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&watch);
    benchmark::Shutdown();
    if (watch.anyFailed()) {
        std::fputs("a benchmark reported an error\n", stderr);
        return 1;
    }
    return ran > 0 ? 0 : 1;
}
