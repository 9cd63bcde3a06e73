// Offscreen render latency as callers see it (render() to result, 4 s budget), the cold
// start of a renderer, and MathJax's own conversion time for the same formulas measured
// inside the page. Run: xvfb-run -a build/bench/bench_render (as root also
// QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu").
#include "BenchMain.h"

#include "web/FormulaRenderer.h"
#include "render/PreviewAssets.h"
#include "render/PreviewController.h"
#include "shell/Launcher.h"
#include "web/PreviewPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const QStringList& corpus()
{
    // The file is read and split once, on the first call, and later calls return the same list. A
    // file that cannot be opened ends the program, so callers get no error to handle.
    static const QStringList formulas = [] {
        QFile file(QStringLiteral(QUILLEX_BENCH_FORMULAS));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.fileName()));
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }();
    return formulas;
}

// Takes the values by copy, so sorting here leaves the caller's list in run order; BM_ColdStart
// needs that for ms.front().
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank, without interpolation: 300 values at 0.95 give 0.95 * 299 + 0.5 = 284.55, so
    // index 284. With 5 values the median is index 2 and the 95th percentile index 4, the slowest.
    // With an even count the median is the upper of the middle two.
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The prefix lets two series share one state without overwriting each other's counters.
void report(benchmark::State& state, const std::vector<double>& ms, const char* prefix = "")
{
    state.counters[std::string(prefix) + "median_ms"] = quantile(ms, 0.5);
    state.counters[std::string(prefix) + "p95_ms"] = quantile(ms, 0.95);
}

// Seconds from render() to the result; nothing came back counts as a failure.
double timedRender(FormulaRenderer& renderer, const QString& latex, int& failures)
{
    QElapsedTimer clock;
    clock.start();
    const auto future = renderer.render(latex, 4.0);
    // A real event loop, as the application runs: QTest::qWaitFor sleeps 10 ms between turns.
    QFutureWatcher<FormulaRenderer::Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    // Set after the connection, so that the finished signal cannot come before the loop listens to
    // it.
    watcher.setFuture(future);
    // A future that is already done needs no loop. One that finishes between this check and exec()
    // still ends the loop, because the watcher delivers its signal through this thread's events.
    if (!future.isFinished())
        loop.exec();
    // The time is returned for an empty result too, so callers must look at the failure count
    // before they report.
    if (!future.result())
        ++failures;
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_ColdStart(benchmark::State& state)
{
    std::vector<double> ms;
    int failures = 0;
    for (auto _ : state) {
        auto renderer = std::make_unique<FormulaRenderer>();
        const double s = timedRender(*renderer, QStringLiteral("x^2"), failures);
        state.SetIterationTime(s);
        ms.push_back(s * 1000);
        // Destruction and the pause fall outside the time set above, so only creation's aftermath,
        // page start and first render count.
        renderer.reset();
        QTest::qWait(50); // let the old page go
    }
    if (failures > 0) {
        state.SkipWithError("a cold render gave nothing back");
        return;
    }
    // The first start is shown apart, since the median of five would hide it if it is slower than
    // the rest.
    state.counters["first_ms"] = ms.empty() ? 0 : ms.front();
    report(state, ms);
}
BENCHMARK(BM_ColdStart)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Timed over the corpus after a first pass over it: MathJax's code warms up, as in a running
// program and as BM_MathJaxInPage warms it before its own timing. first_pass_median_ms is that
// first pass, each formula new to the page.
void BM_WarmRender(benchmark::State& state)
{
    FormulaRenderer renderer;
    int failures = 0;
    timedRender(renderer, QStringLiteral("x"), failures); // page loaded
    std::vector<double> firstPass;
    for (const QString& formula : corpus())
        firstPass.push_back(timedRender(renderer, formula, failures) * 1000);
    state.counters["first_pass_median_ms"] = quantile(firstPass, 0.5);
    // Failures of the loading render and the first pass are dropped here; only those of the timed
    // loop make the benchmark fail.
    failures = 0;
    std::vector<double> ms;
    qsizetype i = 0;
    for (auto _ : state) {
        // The index wraps around, so with fewer formulas than iterations the earlier ones may be
        // timed once more than the later ones.
        const double s = timedRender(renderer, corpus()[i++ % corpus().size()], failures);
        state.SetIterationTime(s);
        ms.push_back(s * 1000);
    }
    if (failures > 0) {
        state.SkipWithError((std::to_string(failures) + " renders of corpus formulas gave nothing back").c_str());
        return;
    }
    report(state, ms);
    state.counters["formulas"] = double(ms.size());
}
BENCHMARK(BM_WarmRender)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// MathJax alone (tex2svg), and tex2svg with the page's measuring layout, per formula.
void BM_MathJaxInPage(benchmark::State& state)
{
    PreviewPage page;
    bool loaded = false;
    // A load that reports failure leaves the flag false, so the wait below then runs to its
    // timeout.
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    const auto url = PreviewAssets::prepare();
    if (!url) {
        state.SkipWithError("page not written");
        return;
    }
    page.loadPreview(*url);
    if (!QTest::qWaitFor([&] { return loaded; }, 10000)) {
        state.SkipWithError("page not loaded");
        return;
    }
    QJsonArray texts;
    for (const QString& f : corpus())
        texts.append(f);
    // Both times start at t0: the first ends when tex2svg returns, the second after the node is
    // attached, measured, serialised and removed. getBoundingClientRect forces the layout at once;
    // without it the browser could put that work off past t2.
    const QString script = QStringLiteral(R"JS(
(function (texts) {
  var opts = { display: true, em: 16, ex: 8, containerWidth: 1600 };
  var alone = [], measured = [], errors = [];
  texts.forEach(function (tex) {
    try {
      var t0 = performance.now();
      var node = MathJax.tex2svg(tex, opts);
      var t1 = performance.now();
      var probe = document.createElement('div');
      probe.setAttribute('style', 'position:absolute;left:-99999px;top:0;font-size:1000px;line-height:0;visibility:hidden');
      probe.appendChild(node);
      document.body.appendChild(probe);
      var svg = node.querySelector('svg');
      svg.getBoundingClientRect();
      var markup = svg.outerHTML;
      probe.remove();
      var t2 = performance.now();
      alone.push(t1 - t0);
      measured.push(t2 - t0);
    } catch (e) {
      errors.push(tex + ': ' + e);
    }
  });
  return JSON.stringify({ alone: alone, measured: measured, errors: errors });
}))JS");
    // A JSON array is also a JavaScript array literal, and its escaping carries the backslashes
    // and quotes of the LaTeX unchanged into the call.
    const QString call = script + QLatin1Char('(') + QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact)) + QLatin1Char(')');

    std::vector<double> alone, measured;
    for (auto _ : state) {
        // Warm up MathJax's own caches first, as a running page has.
        for (int pass = 0; pass < 2; ++pass) {
            bool done = false;
            QString result;
            QElapsedTimer clock;
            clock.start();
            // World 0 is the page's main world, where its MathJax object is visible.
            page.runJavaScript(call, 0, [&](const QVariant& v) {
                result = v.toString();
                done = true;
            });
            if (!QTest::qWaitFor([&] { return done; }, 60000)) {
                state.SkipWithError("the in-page timing did not finish");
                return;
            }
            if (pass == 0)
                continue;
            // This is the round trip for the whole corpus; the times per formula come from the
            // arrays in the answer.
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
            const QJsonObject times = QJsonDocument::fromJson(result.toUtf8()).object();
            // An answer that is not a JSON object parses to an empty one and fails here. One
            // formula in error also fails the run, as the medians would otherwise cover fewer
            // formulas.
            if (times.isEmpty() || !times.value(QLatin1String("errors")).toArray().isEmpty()) {
                std::fprintf(stderr, "in-page timing: %s\n", qPrintable(result.left(400)));
                state.SkipWithError("the in-page timing failed");
                return;
            }
            for (const auto& v : times.value(QLatin1String("alone")).toArray())
                alone.push_back(v.toDouble());
            for (const auto& v : times.value(QLatin1String("measured")).toArray())
                measured.push_back(v.toDouble());
        }
    }
    report(state, alone, "tex2svg_");
    report(state, measured, "with_layout_");
    state.counters["formulas"] = double(alone.size());
}
// One iteration is enough, since it already yields a sample for each formula.
BENCHMARK(BM_MathJaxInPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Called before the application object is built, which must then outlive the pages the
    // benchmarks create.
    Launcher::settleProcess();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
