// LaTeX to Office Math Markup over a corpus of 3,000 formulas: the built-in library and
// palette formulas and combinations of them (corpus.txt, one formula per line; another
// file can be given in QUILLEX_BENCH_CORPUS). compare-pandoc runs the same corpus through
// pandoc's converter. Rates are formulas per second (items_per_second).
#include "formats/LaTeXLexer.h"
#include "formats/LaTeXParser.h"
#include "formats/OMML.h"
#include "formats/RoundTrip.h"
#include "word/WordExport.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

const QStringList& corpus()
{
    static const QStringList lines = [] {
        QString path = qEnvironmentVariable("QUILLEX_BENCH_CORPUS");
        if (path.isEmpty())
            path = QStringLiteral(QUILLEX_BENCH_CORPUS);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_formats: cannot read %s\n", qPrintable(path));
            std::exit(1);
        }
        QStringList out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QString::fromUtf8(line);
        return out;
    }();
    return lines;
}

void LaTeXToOMML(benchmark::State& state)
{
    const QStringList& formulas = corpus();
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (const QString& latex : formulas) {
            LaTeXParser parser;
            const QString xml = OMML::body(parser.parse(latex));
            bytes += xml.size();
            benchmark::DoNotOptimize(xml.constData());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * formulas.size());
    state.counters["omml_chars_per_formula"] = double(bytes) / double(state.iterations() * formulas.size());
}
BENCHMARK(LaTeXToOMML)->Unit(benchmark::kMillisecond);

void Lexer(benchmark::State& state)
{
    const QStringList& formulas = corpus();
    for (auto _ : state)
        for (const QString& latex : formulas)
            benchmark::DoNotOptimize(LaTeXLexer::tokens(latex).size());
    state.SetItemsProcessed(int64_t(state.iterations()) * formulas.size());
}
BENCHMARK(Lexer)->Unit(benchmark::kMillisecond);

void Parser(benchmark::State& state)
{
    const QStringList& formulas = corpus();
    for (auto _ : state) {
        for (const QString& latex : formulas) {
            LaTeXParser parser;
            const MathNode tree = parser.parse(latex);
            benchmark::DoNotOptimize(tree.kind());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * formulas.size());
}
BENCHMARK(Parser)->Unit(benchmark::kMillisecond);

void NativePackage(benchmark::State& state)
{
    const QStringList& formulas = corpus();
    for (auto _ : state)
        for (const QString& latex : formulas)
            benchmark::DoNotOptimize(WordExport::docx(latex, true, std::nullopt).hasValue());
    state.SetItemsProcessed(int64_t(state.iterations()) * formulas.size());
}
BENCHMARK(NativePackage)->Unit(benchmark::kMillisecond);

void RoundTripLink(benchmark::State& state)
{
    const QStringList& formulas = corpus();
    for (auto _ : state) {
        for (const QString& latex : formulas) {
            const std::optional<QString> url = RoundTrip{latex, false, std::nullopt, std::nullopt}.urlString();
            benchmark::DoNotOptimize(url ? RoundTrip::parse(QUrl(*url)).has_value() : false);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * formulas.size());
}
BENCHMARK(RoundTripLink)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
