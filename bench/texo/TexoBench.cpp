// Where the time of a fast-engine recognition goes: the whole TexoRunner::recognize (one
// canvas, since the synthetic formulas score as clean) against the part spent inside the
// runtime's runs, with the decoder's cache branch (cache:1) and without it (cache:0, every
// step runs the whole prefix) on the same model. runtime_share = runtime time / total time;
// the rest is preprocessing, tensor copies, decoding bookkeeping and scoring. ms_per_token =
// total time / tokens.
#include "engines/TexoRunner.h"
#include "engines/TexoVocabulary.h"

#include "TestModels.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <random>

namespace {

constexpr int vocabularySize = 687;

// Token i (from 4 on) reads "t<i>": the text stays clean whatever the random ids are.
TestModels::Vocabulary vocabulary()
{
    TestModels::Vocabulary v{{0, "<s>"}, {1, "<pad>"}, {2, "</s>"}, {3, "<unk>"}};
    for (int id = 4; id < vocabularySize; ++id)
        v.insert(id, QStringLiteral("t%1").arg(id));
    return v;
}

// `tokens` random ids without immediate repeats, then the end id.
TestModels::Ids formula(int tokens)
{
    std::mt19937 random(tokens);
    TestModels::Ids ids;
    while (ids.size() < tokens) {
        const qint64 id = 4 + qint64(random() % (vocabularySize - 4));
        if (ids.isEmpty() || ids.last() != id)
            ids.append(id);
    }
    ids.append(2);
    return ids;
}

// A capture-sized picture: dark strokes on white.
QImage picture()
{
    QImage image(900, 220, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 40; y < 180; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 30; x < 870; ++x) {
            if ((x / 7 + y / 11) % 5 == 0 || y % 37 < 3)
                row[x] = qRgb(20, 20, 30);
        }
    }
    return image;
}

QString modelsRoot()
{
    static const QTemporaryDir dir;
    return dir.path();
}

// One model per formula length, generated on first use.
QString modelFor(int tokens)
{
    const QString folder = modelsRoot() + QStringLiteral("/texo-%1").arg(tokens);
    if (!QFileInfo::exists(folder + QStringLiteral("/tokenizer.json"))) {
        TestModels::TexoRecipe recipe = TestModels::TexoRecipe::realSize(formula(tokens));
        recipe.vocabulary = vocabulary();
        TestModels::texoPair(folder, recipe);
    }
    return folder;
}

TexoDecoderSteps::Cache cacheOf(const benchmark::State& state)
{
    return state.range(1) ? TexoDecoderSteps::Cache::whenAvailable : TexoDecoderSteps::Cache::never;
}

// One runner per length and mode.
TexoRunner& runnerFor(int tokens, TexoDecoderSteps::Cache cache)
{
    static std::map<std::pair<int, TexoDecoderSteps::Cache>, std::unique_ptr<TexoRunner>> runners;
    auto& runner = runners[{tokens, cache}];
    if (!runner) {
        runner = std::make_unique<TexoRunner>(modelFor(tokens), cache);
        const RecognitionResult warm = runner->recognize(picture(), false); // loads the model
        if (!warm || warm->latex.count(QLatin1Char('t')) != tokens)
            qFatal("bench_texo: the synthetic pair did not decode %d tokens", tokens);
    }
    return *runner;
}

void BM_TexoRecognize(benchmark::State& state)
{
    const int tokens = int(state.range(0));
    TexoRunner& runner = runnerFor(tokens, cacheOf(state));
    const QImage image = picture();
    std::chrono::nanoseconds total{0};
    std::chrono::nanoseconds runtime{0};
    for (auto _ : state) {
        const auto inside = runner.runtimeTime();
        const auto start = std::chrono::steady_clock::now();
        const RecognitionResult result = runner.recognize(image, false);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(result);
        total += elapsed;
        runtime += runner.runtimeTime() - inside;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    state.counters["tokens"] = tokens;
    state.counters["ms_per_token"] =
        benchmark::Counter(std::chrono::duration<double, std::milli>(total).count() / tokens, benchmark::Counter::kAvgIterations);
    state.counters["runtime_share"] = double(runtime.count()) / double(total.count());
    state.counters["outside_ms"] =
        benchmark::Counter(std::chrono::duration<double, std::milli>(total - runtime).count(), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TexoRecognize)
    ->ArgNames({"tokens", "cache"})
    ->ArgsProduct({{20, 100, 300}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The decoding loop alone over one encoder output, the decoder's own sessions and thread
// count: ms_per_token is the cost of one step, without the encoder and the picture.
void BM_TexoDecode(benchmark::State& state)
{
    const int tokens = int(state.range(0));
    const QString folder = modelFor(tokens);
    auto encoder = OrtSession::create(folder + QStringLiteral("/encoder_model.onnx"), 4);
    auto decoder = OrtSession::create(folder + QStringLiteral("/decoder_model_merged.onnx"), 2);
    const auto vocab = TexoVocabulary::load(folder + QStringLiteral("/tokenizer.json"));
    if (!encoder || !decoder || !vocab) {
        state.SkipWithError("model not loaded");
        return;
    }
    const auto encoded = encoder->run({{QStringLiteral("pixel_values"),
                                        OrtTensor::withFloats({1, 3, 384, 384}, QList<float>(3 * 384 * 384, 0.5f))}});
    if (!encoded) {
        state.SkipWithError("encoder failed");
        return;
    }
    const OrtTensor hidden = encoded->value(QStringLiteral("last_hidden_state"));
    const auto run = [&](const OrtTensorMap& inputs, const QStringList& outputs) -> Expected<OrtTensorMap, EngineError> {
        auto result = decoder->run(inputs, outputs);
        if (!result)
            return EngineError::other(result.error().errorDescription());
        return std::move(*result);
    };
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TexoDecoderSteps steps(decoder->inputNames(), decoder->outputNames(), hidden, cacheOf(state), run);
        const auto ids = TexoRunner::decode([&](const QList<qint64>& prefix) { return steps.next(prefix); }, *vocab);
        total += std::chrono::steady_clock::now() - start;
        if (!ids || ids->size() != tokens) {
            state.SkipWithError("the synthetic decoder did not decode its tokens");
            return;
        }
    }
    state.counters["ms_per_token"] =
        benchmark::Counter(std::chrono::duration<double, std::milli>(total).count() / tokens, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_TexoDecode)
    ->ArgNames({"tokens", "cache"})
    ->ArgsProduct({{20, 100, 300}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace
