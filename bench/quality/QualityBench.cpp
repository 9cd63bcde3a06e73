// Throughput of the checks every local recognition runs: health score and command repair
// over a few thousand formulas, plain-text conversion, and picture measurement at the
// fast engine's canvas sizes. Items per second = formulas (or pictures) per second.
#include "engines/ImageQuality.h"
#include "engines/LaTeXHealth.h"
#include "engines/LaTeXHeuristics.h"
#include "engines/LaTeXRepair.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

QStringList readLines(const char* name)
{
    QFile file(QStringLiteral(QUILLEX_BENCH_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The library formulas and palette templates, each also in the shapes a local model gets
// wrong: run-together commands, aliases, looping and doubled output, narrow-space runs,
// cut-off braces, unpaired delimiters and long concatenations. Ten texts per formula.
const QStringList& corpus()
{
    static const QStringList texts = [] {
        const QStringList base = readLines("formulas.txt");
        const qsizetype n = base.size();
        static const QRegularExpression spacedCommand(u"(\\\\[A-Za-z]+) ([A-Za-z])"_s);
        QStringList out;
        for (qsizetype i = 0; i < n; ++i) {
            const QString& f = base[i];
            const QString& g = base[(i * 7 + 3) % n];
            QString merged = f;
            merged.replace(spacedCommand, u"\\1\\2"_s);
            QString longer;
            for (qsizetype k = 0; k < 10; ++k)
                longer += base[(i + k * 31) % n] + u" + "_s;
            out << f
                << f + u" = "_s + g
                << merged + u"\\sinx\\alphabeta"_s
                << f + u" \\rarr \\o \\Beta \\footnotesize \\empty"_s
                << f + u" "_s + f
                << f + u"~~~~~~~~~~~~~~~~"_s
                << f.left(f.size() / 2)
                << f + QString(20, u'1')
                << u"\\left("_s + f + g
                << longer;
        }
        return out;
    }();
    return texts;
}

// Every command word of the corpus, like the commands of a tokenizer's vocabulary.
const QSet<QString>& knownCommands()
{
    static const QSet<QString> known = [] {
        QSet<QString> set;
        static const QRegularExpression word(u"\\\\[A-Za-z]+"_s);
        for (const QString& f : readLines("formulas.txt"))
            for (auto it = word.globalMatch(f); it.hasNext();)
                set.insert(it.next().captured());
        return set;
    }();
    return known;
}

template <typename F>
void overCorpus(benchmark::State& state, const QStringList& texts, F f)
{
    for (auto _ : state) {
        for (const QString& text : texts)
            benchmark::DoNotOptimize(f(text));
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.counters["formulas"] = double(texts.size());
}

void BM_HealthEvaluate(benchmark::State& state)
{
    overCorpus(state, corpus(), [](const QString& t) { return LaTeXHealth::evaluate(t); });
}
BENCHMARK(BM_HealthEvaluate);

void BM_NormalizeCommands(benchmark::State& state)
{
    overCorpus(state, corpus(), [](const QString& t) { return LaTeXRepair::normalizeCommands(t); });
}
BENCHMARK(BM_NormalizeCommands);

void BM_SplitMergedCommands(benchmark::State& state)
{
    const QSet<QString>& known = knownCommands();
    overCorpus(state, corpus(), [&](const QString& t) { return LaTeXRepair::splitMergedCommands(t, known); });
}
BENCHMARK(BM_SplitMergedCommands);

// What a local engine does with each decoded text: repair, then score.
void BM_RepairAndScore(benchmark::State& state)
{
    overCorpus(state, corpus(), [](const QString& t) {
        return LaTeXHealth::evaluate(LaTeXRepair::normalizeCommands(t)).score;
    });
}
BENCHMARK(BM_RepairAndScore);

// The decoder's loop check on a growing text, as run every eight tokens.
void BM_TandemRepeat(benchmark::State& state)
{
    overCorpus(state, corpus(), [](const QString& t) { return LaTeXHealth::hasTandemRepeat(t, 24); });
}
BENCHMARK(BM_TandemRepeat);

void BM_PlainToLaTeX(benchmark::State& state)
{
    static const QStringList lines = [] {
        const QStringList glyphs = readLines("glyphs.txt");
        QStringList out;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QString& a = glyphs[i];
            const QString& b = glyphs[(i * 5 + 1) % glyphs.size()];
            out << a << u"x² + "_s + a + u" ≤ √("_s + b + u")"_s << u"sin θ = "_s + b + u"ₙ₊₁"_s
                << a + u"\n"_s + b + u" = 2"_s;
        }
        return out;
    }();
    overCorpus(state, lines, [](const QString& t) { return LaTeXHeuristics::toLaTeX(t); });
}
BENCHMARK(BM_PlainToLaTeX);

void BM_HealthHugeText(benchmark::State& state)
{
    QString text;
    while (text.size() < 100000)
        text += corpus()[text.size() % corpus().size()];
    for (auto _ : state)
        benchmark::DoNotOptimize(LaTeXHealth::evaluate(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_HealthHugeText)->Unit(benchmark::kMillisecond);

// A fitted formula on a black canvas of the given side: a light strip with dark strokes,
// softened so that it measures as blurry and the enhancement does all its work.
std::vector<quint8> canvas(int side, QRectF& region)
{
    std::vector<quint8> bytes(size_t(side) * side, 0);
    const int w = side;
    const int h = side / 4;
    const int top = (side - h) / 2;
    region = QRectF(0, top, w, h);
    for (int y = top; y < top + h; ++y)
        for (int x = 0; x < w; ++x)
            bytes[size_t(y) * side + x] = ((x / 7 + (y - top) / 11) % 3 == 0) ? 90 : 170;
    return bytes;
}

void BM_ImageQualityMeasure(benchmark::State& state)
{
    const int side = int(state.range(0));
    QRectF region;
    const std::vector<quint8> bytes = canvas(side, region);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageQuality::measure(bytes, side, side, region));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImageQualityMeasure)->Arg(384)->Arg(512)->Arg(640)->Unit(benchmark::kMicrosecond);

void BM_ImageQualityEnhance(benchmark::State& state)
{
    const int side = int(state.range(0));
    QRectF region;
    const std::vector<quint8> original = canvas(side, region);
    ImageQuality q = ImageQuality::measure(original, side, side, region);
    q.verdict = ImageQuality::Verdict::blurry; // both steps
    std::vector<quint8> bytes;
    for (auto _ : state) {
        bytes = original;
        benchmark::DoNotOptimize(ImageQuality::enhance(bytes, side, side, region, q));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImageQualityEnhance)->Arg(384)->Arg(640)->Unit(benchmark::kMicrosecond);

} // namespace
