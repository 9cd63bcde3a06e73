// The main road as the user waits on it: a picture file opened, read, recognised by the fast
// engine (a Texo-sized synthetic model) and its LaTeX painted in the live preview pane.
// total_ms runs from loadFile() to the first frame after the typeset formula is in the page;
// recognised_ms to the LaTeX reaching the model (reading and inference); preview_ms is the
// rest, what the preview adds. Medians of 10. Needs a display (xvfb-run) and, as root,
// QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu".
#include "BenchMain.h"

#include "model/AppModel.h"
#include "render/PreviewController.h"
#include "shell/Launcher.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "views/PreviewPane.h"

#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "TestModels.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Evaluates a script in the pane's page and runs the event loop until it answers.
QVariant evaluate(QWebEngineView* view, const QString& script)
{
    bool done = false;
    QVariant value;
    view->page()->runJavaScript(script, 0, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return value;
}

bool waitFor(QWebEngineView* view, const QString& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        if (evaluate(view, condition).toBool())
            return true;
    }
    return false;
}

// The pane's web view: the web layer loads after the pane's first paint, as in the program.
QWebEngineView* previewView(PreviewPane& pane)
{
    QElapsedTimer clock;
    clock.start();
    auto* view = pane.findChild<QWebEngineView*>();
    while (!view && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        view = pane.findChild<QWebEngineView*>();
    }
    return view;
}

const QString typeset = QStringLiteral(
    "(function () { var el = document.getElementById('math');"
    " return !el.classList.contains('empty') && !el.classList.contains('rendering') && !!el.querySelector('svg'); })()");
const QString placeholder = QStringLiteral("document.getElementById('math').classList.contains('empty')");

// The page's next frame after now, as painted.
bool nextFrame(QWebEngineView* view)
{
    evaluate(view, QStringLiteral("window.__frame = false; requestAnimationFrame(function () {"
                                  " requestAnimationFrame(function () { window.__frame = true; }); }); true"));
    return waitFor(view, QStringLiteral("window.__frame === true"));
}

// A capture of the size: a dark formula-like band on white.
QString pictureFile()
{
    QImage image(711, 175, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 4));
    for (int x = 40; x < 660; x += 60)
        painter.drawLine(x, 60, x + 40, 120);
    painter.end();
    const QString path = scratch().path() + QStringLiteral("/formula.png");
    image.save(path);
    return path;
}

void BM_PictureToPreviewPainted(benchmark::State& state)
{
    // \frac { a } { b }, then the end.
    TestModels::texoPair(scratch().path() + QStringLiteral("/models/texo"),
                         TestModels::TexoRecipe::realSize({4, 5, 7, 6, 5, 8, 6, 2}));
    AppSettings settings;
    settings.setEngine(EngineKind::texo);
    HistoryStore history(scratch().path() + QStringLiteral("/state"));
    AppModel model(settings, history);
    PreviewPane pane(model);
    pane.resize(420, 480);
    pane.show();
    auto* view = previewView(pane);
    if (!view || !waitFor(view, QStringLiteral("!!window.MathJax && !!window.renderTeX")) || !waitFor(view, placeholder)) {
        state.SkipWithError("the preview did not load");
        return;
    }
    const QUrl url = QUrl::fromLocalFile(pictureFile());
    QElapsedTimer clock;
    qint64 recognisedAt = -1;
    QObject::connect(&model, &AppModel::latexChanged, [&] {
        if (recognisedAt < 0 && !model.latex().isEmpty())
            recognisedAt = clock.nsecsElapsed();
    });

    std::vector<double> total, recognised, preview;
    for (auto _ : state) {
        state.PauseTiming();
        model.noteSession().newNote();
        if (!waitFor(view, placeholder) || !nextFrame(view)) {
            state.SkipWithError("the preview did not empty");
            return;
        }
        recognisedAt = -1;
        state.ResumeTiming();
        clock.start();
        model.pictureReader().loadFile(url);
        if (!waitFor(view, typeset) || !nextFrame(view)) {
            state.SkipWithError("the formula was not painted");
            return;
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        total.push_back(ms);
        recognised.push_back(double(recognisedAt) / 1e6);
        preview.push_back(ms - double(recognisedAt) / 1e6);
    }
    state.counters["total_ms"] = median(total);
    state.counters["recognised_ms"] = median(recognised);
    state.counters["preview_ms"] = median(preview);
    state.counters["latex"] = double(model.latex().size());
}
BENCHMARK(BM_PictureToPreviewPainted)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A scratch home: the bench's history, settings, cache and model stay out of the user's.
    const QString root = scratch().path();
    qputenv("QUILLEX_STATE_DIR", (root + QStringLiteral("/state")).toLocal8Bit());
    qputenv("QUILLEX_MODEL_DIR", (root + QStringLiteral("/models")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    Launcher::settleProcess();
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
