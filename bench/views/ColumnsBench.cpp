// Frame times of the side columns. Goal: a history frame under 8 ms while scrolling.
#include "BenchMain.h"

#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "model/AppModel.h"
#include "shell/Launcher.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "ui/Style.h"
#include "views/columns/HistorySidebar.h"
#include "views/columns/HistoryThumbnails.h"
#include "views/columns/LibrarySidebar.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <memory>

namespace {

// A history at its cap, every record with a picture of its own size, and a model over it.
struct Fixture
{
    Fixture()
    {
        for (int i = 0; i < HistoryStore::limit; ++i) {
            QImage picture(120 + (i % 7) * 40, 40 + (i % 5) * 12, QImage::Format_RGB32);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("x_{%1}^2").arg(i));
            painter.end();
            history.add(QStringLiteral("\\frac{a_{%1}}{b} + \\sqrt{x^2 + y^2} = \\sum_{k=0}^{n} k^{%1}").arg(i),
                        QStringLiteral("plain %1").arg(i), i % 3 ? QStringLiteral("快速识别") : QStringLiteral("AI 高精度"),
                        picture);
        }
        AppModel::Services services;
        services.inspectImage = [](const QImage&) { return std::optional<ImageQuality>(); };
        model = std::make_unique<AppModel>(settings, history, std::move(services));
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};
    MemorySecretStore secrets;
    AppSettings settings{defaults, secrets};
    HistoryStore history{dir.path() + QStringLiteral("/state"), defaults, HistoryRepairs{}};
    std::unique_ptr<AppModel> model;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

constexpr int windowHeight = 760;

// Building the column over 300 records and laying it out once.
void BM_HistoryBuild(benchmark::State& state)
{
    for (auto _ : state) {
        HistorySidebar sidebar(*fixture().model);
        sidebar.resize(HistorySidebar::columnWidth, windowHeight);
        sidebar.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sidebar.listView()->model()->rowCount());
    }
}
BENCHMARK(BM_HistoryBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the search row: filtering 300 records and rebuilding the rows.
void BM_HistorySearchKeystroke(benchmark::State& state)
{
    HistorySidebar sidebar(*fixture().model);
    sidebar.resize(HistorySidebar::columnWidth, windowHeight);
    sidebar.show();
    QCoreApplication::processEvents();
    bool toggle = false;
    for (auto _ : state) {
        sidebar.setSearchText(toggle ? QStringLiteral("SQRT") : QString());
        toggle = !toggle;
        sidebar.listView()->viewport()->repaint();
    }
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond);

// A full scroll from the top to the bottom in 24-pixel steps, each step one synchronous
// repaint of the list; thumbnails already decoded ("warm") or decoded as they appear
// ("cold": the frames only ask for them). Time per frame.
void scrollFrames(benchmark::State& state, bool warm)
{
    HistorySidebar sidebar(*fixture().model);
    sidebar.resize(HistorySidebar::columnWidth, windowHeight);
    sidebar.show();
    QCoreApplication::processEvents();
    QListView* list = sidebar.listView();
    QScrollBar* bar = list->verticalScrollBar();
    if (warm) {
        for (int v = 0; v <= bar->maximum(); v += list->viewport()->height()) {
            bar->setValue(v);
            list->viewport()->repaint();
            sidebar.thumbnails().waitForPending();
        }
    }
    int frames = 0;
    for (auto _ : state) {
        for (int v = 0; v <= bar->maximum(); v += 24) {
            bar->setValue(v);
            list->viewport()->repaint();
            ++frames;
        }
        state.PauseTiming();
        if (!warm) {
            sidebar.thumbnails().waitForPending();
            sidebar.thumbnails().keepOnly({});
        }
        bar->setValue(0);
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames);
    // Seconds per frame (printed with an SI prefix: "4.2m" is 4.2 ms).
    state.counters["per_frame"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HistoryScrollWarm(benchmark::State& state)
{
    scrollFrames(state, true);
}
BENCHMARK(BM_HistoryScrollWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryScrollCold(benchmark::State& state)
{
    scrollFrames(state, false);
}
BENCHMARK(BM_HistoryScrollCold)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the library's search row: search, split and repaint.
void BM_LibraryKeystroke(benchmark::State& state)
{
    LibrarySidebar sidebar(*fixture().model, [](const QString&) {});
    sidebar.resize(LibrarySidebar::columnWidth, windowHeight);
    sidebar.show();
    QCoreApplication::processEvents();
    const QStringList queries = {QStringLiteral("面"), QStringLiteral("面积"), QStringLiteral("a"), QStringLiteral("ar"),
                                 QStringLiteral("are"), QStringLiteral("area"), QString()};
    qsizetype i = 0;
    for (auto _ : state) {
        sidebar.setQuery(queries.at(i++ % queries.size()));
        sidebar.listView()->viewport()->repaint();
    }
}
BENCHMARK(BM_LibraryKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Launcher::settleProcess();
    QApplication app(argc, argv);
    Style::applyTo(app);
    fixture();
    return runBenchmarks(argc, argv);
}
