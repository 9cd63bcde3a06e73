// The hot paths of the core model: restyling before every preview render, the translation
// lookup behind every interface text, and one history change.
#include "core/PreviewStyle.h"
#include "core/UserDefaults.h"
#include "l10n/L10n.h"
#include "stores/HistoryStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

const QString kFormula = QStringLiteral(
    "f(x) = \\sum_{n=0}^{\\infty}\\frac{f^{(n)}(a)}{n!}(x-a)^n + \\text{remainder } R_{12}(x) "
    "\\begin{array}{cc} a & b \\\\ c & d \\end{array} \\operatorname{tr}(A) = 42");

void BM_StyledAscii(benchmark::State& state)
{
    PreviewStyle style;
    style.lettersItalic = false;
    style.digitsBold = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(style.styled(kFormula));
}
BENCHMARK(BM_StyledAscii);

void BM_StyledWithChinese(benchmark::State& state)
{
    PreviewStyle style;
    style.lettersItalic = false;
    const QString text = kFormula + QStringLiteral(" \\text{面积} = 长 \\times 宽");
    for (auto _ : state)
        benchmark::DoNotOptimize(style.styled(text));
}
BENCHMARK(BM_StyledWithChinese);

void BM_LookupCached(benchmark::State& state)
{
    L10nStore::shared().set(ResolvedLanguage::en);
    const QString text = QStringLiteral("识别后自动复制 LaTeX");
    for (auto _ : state)
        benchmark::DoNotOptimize(L(text));
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}
BENCHMARK(BM_LookupCached);

// A text seen for the first time that misses the tables: all 47 templates are tried.
void BM_LookupTemplateMiss(benchmark::State& state)
{
    L10nStore::shared().set(ResolvedLanguage::en);
    qint64 n = 0;
    for (auto _ : state) {
        L10nStore::shared().set(ResolvedLanguage::zhHans); // empties the cache
        L10nStore::shared().set(ResolvedLanguage::en);
        benchmark::DoNotOptimize(L(QStringLiteral("一段不在任何表里的文字 ") + QString::number(++n)));
    }
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}
BENCHMARK(BM_LookupTemplateMiss);

// One change of a full history: history.json (300 entries) rewritten atomically.
void BM_HistorySetContentFull(benchmark::State& state)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.path() + QStringLiteral("/defaults.json"));
    HistoryStore store(dir.path(), defaults, {});
    for (int i = 0; i < HistoryStore::limit; ++i)
        store.add(kFormula, kFormula, QStringLiteral("AI 高精度"));
    const QUuid id = store.items().first().id;
    qint64 n = 0;
    for (auto _ : state)
        store.setContent(id, kFormula + QString::number(++n), kFormula);
}
BENCHMARK(BM_HistorySetContentFull)->Unit(benchmark::kMillisecond);

} // namespace
