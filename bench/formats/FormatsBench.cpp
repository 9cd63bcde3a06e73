// LaTeX to Office Math Markup and back over a corpus of 3,000 formulas: the built-in library
// and palette formulas and combinations of them (corpus.txt, one formula per line; another
// file can be given in QUILLEX_BENCH_CORPUS). compare-pandoc runs the same corpus through
// pandoc's converters. Corpus rates are formulas per second (items_per_second); the *BySize
// benchmarks give tokens per second for one formula of 10 to 300,000 LaTeX tokens, so that
// a flat rate means a cost linear in the length.
//
// With --write-docx=<path> it writes the corpus as one Word document instead (a display
// equation per paragraph, the corpus repeated --repeat=<n> times) and with
// --write-docx-plain=<path> the same number of plain-text paragraphs, for compare-pandoc.
// With --profile=latex or --profile=omml it converts the corpus --repeat=<n> times one way,
// untimed, for a profiler: valgrind --tool=callgrind counts its instructions repeatably.
#include "formats/LaTeXLexer.h"
#include "formats/LaTeXParser.h"
#include "formats/OMML.h"
#include "formats/OMMLImport.h"
#include "formats/RoundTrip.h"
#include "word/WordExport.h"
#include "word/WordExportFrame.h"

#include "BenchMain.h"

#include <QCoreApplication>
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

// One formula of at least `tokens` LaTeX tokens: corpus formulas joined by "+".
QString formulaOf(qsizetype tokens)
{
    const QStringList& formulas = corpus();
    QString latex;
    qsizetype count = 0;
    for (qsizetype i = 0; count < tokens; ++i) {
        const QString& f = formulas.at(i % formulas.size());
        if (!latex.isEmpty())
            latex += QLatin1Char('+');
        latex += f;
        count += LaTeXLexer::tokens(f).size() + 1;
    }
    return latex;
}

void LaTeXToOMMLBySize(benchmark::State& state)
{
    const QString latex = formulaOf(state.range(0));
    const qsizetype tokens = LaTeXLexer::tokens(latex).size();
    for (auto _ : state) {
        LaTeXParser parser;
        const QString xml = OMML::body(parser.parse(latex));
        benchmark::DoNotOptimize(xml.constData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * tokens);
    state.counters["tokens"] = double(tokens);
}
BENCHMARK(LaTeXToOMMLBySize)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(200000)->Arg(300000)
    ->Unit(benchmark::kMicrosecond);

void OMMLToLaTeX(benchmark::State& state)
{
    QStringList equations;
    for (const QString& latex : corpus()) {
        LaTeXParser parser;
        equations << OMML::element(parser.parse(latex));
    }
    for (auto _ : state)
        for (const QString& xml : std::as_const(equations))
            benchmark::DoNotOptimize(OMMLImport::outcome(xml).has_value());
    state.SetItemsProcessed(int64_t(state.iterations()) * equations.size());
}
BENCHMARK(OMMLToLaTeX)->Unit(benchmark::kMillisecond);

// The corpus as Word keeps it: every formula a display equation in one document.
QString corpusDocument()
{
    QString document = QStringLiteral("<w:document xmlns:w=\"w\" xmlns:m=\"m\"><w:body>");
    for (const QString& latex : corpus()) {
        LaTeXParser parser;
        document += QStringLiteral("<w:p><m:oMathPara><m:oMath>") + OMML::body(parser.parse(latex))
                    + QStringLiteral("</m:oMath></m:oMathPara></w:p>");
    }
    document += QStringLiteral("</w:body></w:document>");
    return document;
}

void OMMLDocumentToLaTeX(benchmark::State& state)
{
    const QString document = corpusDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(OMMLImport::formulas(document).has_value());
    state.SetItemsProcessed(int64_t(state.iterations()) * corpus().size());
}
BENCHMARK(OMMLDocumentToLaTeX)->Unit(benchmark::kMillisecond);

void OMMLToLaTeXBySize(benchmark::State& state)
{
    const QString latex = formulaOf(state.range(0));
    const qsizetype tokens = LaTeXLexer::tokens(latex).size();
    LaTeXParser parser;
    const QString xml = OMML::element(parser.parse(latex));
    for (auto _ : state)
        benchmark::DoNotOptimize(OMMLImport::outcome(xml).has_value());
    state.SetItemsProcessed(int64_t(state.iterations()) * tokens);
    state.counters["tokens"] = double(tokens);
}
BENCHMARK(OMMLToLaTeXBySize)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(200000)->Arg(300000)
    ->Unit(benchmark::kMicrosecond);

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

// The corpus as one Word document: each formula a display equation in its own paragraph,
// or (plain) the word "formula" in as many paragraphs.
int writeDocx(const QString& path, int repeat, bool plain)
{
    QStringList paragraphs;
    for (int r = 0; r < repeat; ++r) {
        for (const QString& latex : corpus()) {
            LaTeXParser parser;
            paragraphs << (plain ? QStringLiteral("<w:r><w:t>formula</w:t></w:r>")
                                 : QStringLiteral("<m:oMathPara><m:oMath>") + OMML::body(parser.parse(latex))
                                       + QStringLiteral("</m:oMath></m:oMathPara>"));
        }
    }
    const auto data = WordExport::Frame::package(paragraphs.join(QStringLiteral("</w:p><w:p>")), QString(), false, {});
    QFile out(path);
    if (!data || !out.open(QIODevice::WriteOnly) || out.write(*data) != data->size()) {
        std::fprintf(stderr, "bench_formats: cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(paragraphs.size()));
    return 0;
}

// The corpus through one direction, `repeat` times, as the corpus benchmarks convert it.
int profile(const QString& direction, int repeat)
{
    if (direction == QLatin1String("latex")) {
        for (int r = 0; r < repeat; ++r) {
            for (const QString& latex : corpus()) {
                LaTeXParser parser;
                benchmark::DoNotOptimize(OMML::body(parser.parse(latex)).constData());
            }
        }
        return 0;
    }
    if (direction == QLatin1String("omml")) {
        const QString document = corpusDocument();
        for (int r = 0; r < repeat; ++r)
            benchmark::DoNotOptimize(OMMLImport::formulas(document).has_value());
        return 0;
    }
    std::fprintf(stderr, "bench_formats: --profile=latex or --profile=omml\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--repeat=")))
            repeat = std::max(1, arg.mid(9).toInt());
    }
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--write-docx=")))
            return writeDocx(arg.mid(13), repeat, false);
        if (arg.startsWith(QLatin1String("--write-docx-plain=")))
            return writeDocx(arg.mid(19), repeat, true);
        if (arg.startsWith(QLatin1String("--profile=")))
            return profile(arg.mid(10), repeat);
    }
    return runBenchmarks(argc, argv);
}
