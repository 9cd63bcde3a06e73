// The binding's cost per run: OrtSession::run against the shortest call sequence on the shim,
// both on the same session of a model of realistic tensor size (the fast engine's encoder shape: 1x3x384x384
// floats in, 1x144x384 out; a 32x32 patch convolution of width 384, light on purpose so that
// the binding's share shows), same thread count. Prints the overhead ratio; the goal is < 1.05.
//
//   build/bin/bench_ort [--benchmark_filter=paired]
#include "TestModels.h"
#include "engines/OrtSession.h"
#include "ort_shim.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// One session per intra-op thread count, run through the binding and through the bare shim
// (its handle), so that both paths share one thread pool.
struct Sessions
{
    std::optional<OrtSession> binding;
    void* shim = nullptr;
};

struct Fixture
{
    QTemporaryDir dir;
    QString model;
    std::map<int, Sessions> sessions;
    OrtTensorMap inputs;

    Sessions& at(int threads)
    {
        Sessions& s = sessions[threads];
        if (!s.binding) {
            auto session = OrtSession::create(model, threads);
            if (!session)
                qFatal("bench_ort: %s", qPrintable(session.error().errorDescription()));
            s.binding.emplace(std::move(session).value());
            s.shim = s.binding->handle();
        }
        return s;
    }
};

Fixture* fixture = nullptr;
std::map<int, double> pairedRatios;

bool runBinding(benchmark::State& state, const OrtSession& session)
{
    const auto out = session.run(fixture->inputs);
    if (!out) {
        state.SkipWithError(out.error().errorDescription().toUtf8().constData());
        return false;
    }
    benchmark::DoNotOptimize(out->first().floats.constData());
    return true;
}

// The shortest sequence on the shim: the input borrowed, one output, its two buffers freed.
bool runShim(benchmark::State& state, void* session)
{
    const OrtTensor& pixels = fixture->inputs.first();
    const QlxhIO in{"pixel_values", QLXH_TYPE_FLOAT, reinterpret_cast<const int64_t*>(pixels.shape.constData()),
                    int32_t(pixels.shape.size()), const_cast<float*>(pixels.floats.constData()),
                    pixels.elementCount()};
    QlxhIO out{"last_hidden_state", 0, nullptr, 0, nullptr, 0};
    if (qlxh_run(session, &in, 1, &out, 1) != 0) {
        state.SkipWithError(qlxh_last_error());
        return false;
    }
    benchmark::DoNotOptimize(out.data);
    qlxh_free_buffer(const_cast<int64_t*>(out.shape));
    qlxh_free_buffer(out.data);
    return true;
}

void bindingRun(benchmark::State& state)
{
    const Sessions& s = fixture->at(int(state.range(0)));
    for (auto _ : state) {
        if (!runBinding(state, *s.binding))
            break;
    }
}

void shimRun(benchmark::State& state)
{
    const Sessions& s = fixture->at(int(state.range(0)));
    for (auto _ : state) {
        if (!runShim(state, s.shim))
            break;
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Both sequences back to back in every iteration, in alternating order, so that both see the
// same load: on a shared machine the ratio of neighbouring runs is far steadier than the ratio
// of two benchmarks timed minutes apart. Reports the median of the per-pair ratios and of the
// per-pair differences (the binding's own cost in microseconds).
void paired(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int threads = int(state.range(0));
    const Sessions& s = fixture->at(threads);
    std::vector<double> ratios;
    std::vector<double> extra;
    bool bindingFirst = false;
    for (auto _ : state) {
        double binding = 0;
        double shim = 0;
        for (int k = 0; k < 2; ++k) {
            const bool doBinding = (k == 0) == bindingFirst;
            const auto start = Clock::now();
            if (!(doBinding ? runBinding(state, *s.binding) : runShim(state, s.shim)))
                return;
            (doBinding ? binding : shim) = std::chrono::duration<double>(Clock::now() - start).count();
        }
        bindingFirst = !bindingFirst;
        state.SetIterationTime(binding + shim);
        ratios.push_back(binding / shim);
        extra.push_back((binding - shim) * 1e6);
    }
    pairedRatios[threads] = median(ratios);
    state.counters["ratio"] = pairedRatios[threads];
    state.counters["extra_us"] = median(extra);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    Fixture f;
    fixture = &f;
    f.model = f.dir.path() + QStringLiteral("/encoder.onnx");
    TestModels::generate(f.dir.path(), QJsonArray{QJsonObject{
                                           {"kind", "texo-encoder"}, {"file", "encoder.onnx"}, {"width", 384}, {"real", true}}});
    QList<float> pixels(3 * 384 * 384);
    for (float& v : pixels)
        v = float(QRandomGenerator::global()->generateDouble() * 2 - 1);
    f.inputs.insert(QStringLiteral("pixel_values"), OrtTensor::withFloats({1, 3, 384, 384}, pixels));

    // The argument is the intra-op thread count; the fast engine's encoder runs with 4.
    benchmark::RegisterBenchmark("OrtSession.run", bindingRun)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("qlxh_run", shimRun)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("paired", paired)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

    const int status = runBenchmarks(argc, argv);
    for (const auto& [threads, ratio] : pairedRatios)
        std::printf("overhead ratio OrtSession.run / qlxh_run, %d thread(s), median of paired runs: %.3f (goal < 1.05)\n",
                    threads, ratio);
    return status;
}
