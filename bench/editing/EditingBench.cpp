// The editor's work on every keystroke: the live checks and the character count of the
// status line, completion when asked, and snippet expansion. Each must stay far below a
// frame (16 ms); times are per call.
#include "editing/FormulaCheck.h"
#include "editing/FormulaCompletion.h"
#include "editing/FormulaEditing.h"
#include "core/Graphemes.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {

QStringList corpus()
{
    QFile file(QStringLiteral(QUILLEX_BENCH_CORPUS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList longestFormulas(qsizetype count)
{
    QStringList lines = corpus();
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return lines.mid(0, count);
}

// A 10,000-character text of real formulas, one a line.
QString tenThousandCharacters()
{
    QString text;
    const QStringList lines = corpus();
    for (qsizetype i = 0; text.size() < 10000 && !lines.isEmpty(); ++i)
        text += lines[i % lines.size()] + u'\n';
    text.truncate(10000);
    return text;
}

void BM_CheckLongestCorpusFormulas(benchmark::State& state)
{
    const QStringList formulas = longestFormulas(20);
    if (formulas.isEmpty()) {
        state.SkipWithError("corpus missing");
        return;
    }
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormulaCheck::issues(formulas[i++ % formulas.size()]));
}
BENCHMARK(BM_CheckLongestCorpusFormulas)->Unit(benchmark::kMicrosecond);

void BM_Check10000Characters(benchmark::State& state)
{
    const QString text = tenThousandCharacters();
    for (auto _ : state)
        benchmark::DoNotOptimize(FormulaCheck::issues(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Check10000Characters)->Unit(benchmark::kMicrosecond);

// Many findings and look-aheads, each 10,000 characters: unclosed "\begin{", long equations,
// and a run of carets before a run of blanks.
QString hostileCheckInput(int64_t kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("\\begin{").repeated(10000 / 7);
    case 1:
        return QStringLiteral("\\begin{equation}").repeated(300) + QString(5200, u'a')
            + QStringLiteral("\\end{equation}").repeated(300);
    default:
        return QString(5000, u'^') + QString(5000, u' ');
    }
}

void BM_CheckHostile(benchmark::State& state)
{
    const QString text = hostileCheckInput(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormulaCheck::issues(text));
}
BENCHMARK(BM_CheckHostile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The caret and blank runs at growing sizes: the time grows with the length, not its square.
void BM_CheckCaretsBeforeBlanks(benchmark::State& state)
{
    const int half = int(state.range(0)) / 2;
    const QString text = QString(half, u'^') + QString(half, u' ');
    for (auto _ : state)
        benchmark::DoNotOptimize(FormulaCheck::issues(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CheckCaretsBeforeBlanks)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity()->Unit(benchmark::kMicrosecond);

void BM_CharacterCount10000(benchmark::State& state)
{
    const QString text = tenThousandCharacters() + QStringLiteral("e\u0301");
    for (auto _ : state)
        benchmark::DoNotOptimize(Graphemes(text).count());
}
BENCHMARK(BM_CharacterCount10000)->Unit(benchmark::kMicrosecond);

void BM_Complete(benchmark::State& state)
{
    const QString text = tenThousandCharacters() + QStringLiteral("\\fra");
    for (auto _ : state) {
        const auto range = FormulaCompletion::commandRange(text, text.size());
        benchmark::DoNotOptimize(FormulaCompletion::commands(QStringView(text).mid(range->location, range->length)));
    }
}
BENCHMARK(BM_Complete)->Unit(benchmark::kMicrosecond);

void BM_CompleteShortPrefix(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FormulaCompletion::commands(u"\\l"));
}
BENCHMARK(BM_CompleteShortPrefix)->Unit(benchmark::kMicrosecond);

void BM_Expand(benchmark::State& state)
{
    const QString snippet = QStringLiteral("\\begin{pmatrix}$1 & $2 \\\\ $3 & $4\\end{pmatrix}$0");
    const QString selection = QStringLiteral("x^2+1");
    for (auto _ : state)
        benchmark::DoNotOptimize(FormulaEditing::insertion(snippet, selection));
}
BENCHMARK(BM_Expand)->Unit(benchmark::kMicrosecond);

} // namespace
