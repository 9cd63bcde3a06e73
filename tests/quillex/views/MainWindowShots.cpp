// Screenshots of the real main window in the states worth looking at (the editor's footer
// with a problem among them), for people to check by eye (scripts/screenshots runs it
// under Xvfb in both languages). The window, its views
// and the live preview are the program's own; only the engine is a stand-in that answers
// when told, so that a recognition can be caught while it runs.
//
//   quillex_main_window_shots <out-folder> zh-Hans|en
//
// Writes <out>/<language>-<n>-<state>.png at the window's frame and prints the measured
// widths of the columns and the preview.
#include "ScratchStores.h"
#include "TestEnvironment.h"
#include "WindowShots.h"

#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "editor/FormulaPaletteBar.h"
#include "engines/ImageQuality.h"
#include "l10n/L10n.h"
#include "library/FormulaStage.h"
#include "model/AppModel.h"
#include "model/NoteSession.h"
#include "render/FormulaImage.h"
#include "render/PreviewController.h"
#include "shell/LaunchSelfTests.h"
#include "shell/Launcher.h"
#include "shell/MainWindowController.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "ui/MenuButton.h"
#include "ui/SearchField.h"
#include "ui/Style.h"
#include "views/columns/HistorySidebar.h"
#include "views/columns/LibrarySidebar.h"
#include "views/ContentView.h"
#include "views/EditorPane.h"
#include "views/InputBar.h"
#include "views/PreviewPane.h"
#include "web/FormulaRenderer.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPainter>
#include <QPromise>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// An engine whose runs wait until finish() answers them all.
class HeldEngine final : public RecognitionEngine
{
public:
    explicit HeldEngine(QList<std::shared_ptr<QPromise<RecognitionResult>>>& runs) : m_runs(runs) {}
    QString displayName() const override { return EngineKinds::title(EngineKind::texo); }
    QFuture<RecognitionResult> recognize(const QImage&) const override
    {
        auto promise = std::make_shared<QPromise<RecognitionResult>>();
        promise->start();
        m_runs.append(promise);
        return promise->future();
    }

private:
    QList<std::shared_ptr<QPromise<RecognitionResult>>>& m_runs;
};

} // namespace

int main(int argc, char** argv)
{
    TestEnvironment::isolate();
    Launcher::settleProcess();
    QApplication app(argc, argv);
    Style::applyTo(app);
    const auto target = WindowShots::target("quillex_main_window_shots");
    if (!target)
        return 2;
    const QString out = target->folder;
    const QString language = target->language;

    ScratchStores stores;
    AppSettings& settings = stores.settings;
    settings.setEngine(EngineKind::ai);
    settings.setApiKey(QStringLiteral("shots"));
    HistoryStore& history = stores.history;

    QList<std::shared_ptr<QPromise<RecognitionResult>>> runs;
    AppModel::Services services;
    services.makeEngine = [&runs](EngineKind, const AIConfiguration&, bool) {
        return std::unique_ptr<RecognitionEngine>(new HeldEngine(runs));
    };
    services.inspectImage = [](const QImage&) {
        ImageQuality quality;
        quality.verdict = ImageQuality::Verdict::blurry;
        return std::optional<ImageQuality>(quality);
    };
    AppModel model(settings, history, services);
    settings.setAutoEnhance(false);
    MainWindowController controller(model);
    QMainWindow* window = controller.window();
    window->move(20, 20);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "shots: the window was not shown\n");
    auto* view = qobject_cast<ContentView*>(window->centralWidget());
    WindowShots::waitFor([&] { return model.preview().isReady(); }, 30000);

    std::printf("window %dx%d, library %d, history %d, preview %d, editor %d\n", window->width(), window->height(),
                view->libraryColumn()->width(), view->historyColumn()->width(), view->previewPane()->width(),
                view->editorPane()->width());
    int n = 0;
    auto file = [&](const char* state) {
        return QStringLiteral("%1/%2-%3-%4.png").arg(out, language).arg(++n).arg(QLatin1String(state));
    };

    WindowShots::shoot(window, file("empty"));

    // A picture while its recognition runs: spinner, orange dot, "recognising".
    model.setImage(LaunchSelfTests::demoPicture(), LocalText::of(QStringLiteral("示例公式")), true);
    WindowShots::waitFor([&] { return !runs.isEmpty() && model.imageQuality().has_value(); }, 5000);
    WindowShots::shoot(window, file("recognizing"));

    // The answer: the strip with its badge and size, the formula and its preview.
    EngineOutput output;
    output.latex = QStringLiteral("f(x) = \\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}");
    output.plainText = output.latex;
    runs.first()->addResult(RecognitionResult(output));
    runs.first()->finish();
    WindowShots::waitFor([&] { return !model.isRecognizing(); }, 5000);
    QTest::qWait(PreviewController::debounceMs + 600);
    WindowShots::shoot(window, file("picture"));

    model.setShowFormulaPalette(true);
    WindowShots::shoot(window, file("palette"));
    // At the narrowest the window allows, on the group with the longest names.
    const QSize full = window->size();
    window->resize(window->minimumSize().width(), full.height());
    if (auto* palette = qobject_cast<FormulaPaletteBar*>(view->paletteBar()))
        palette->chooseGroup(QStringLiteral("large"));
    QTest::qWait(100);
    WindowShots::shoot(window, file("palette-narrowest"));
    window->resize(full);
    model.setShowFormulaPalette(false);

    view->previewPane()->toggleStylePopover();
    WindowShots::shoot(window, file("style-popover"));
    view->previewPane()->toggleStylePopover();

    view->previewPane()->exportButton()->showMenu();
    WindowShots::shoot(window, file("export-menu"));
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();

    // The side columns: a search in each, then a history of several records with their
    // pictures (rendered formulas flattened on white, as captured), one of them selected.
    auto* library = view->findChild<LibrarySidebar*>();
    auto* historyColumn = view->findChild<HistorySidebar*>();
    library->setQuery(language == QLatin1String("en") ? QStringLiteral("area") : QStringLiteral("面积"));
    historyColumn->setSearchText(QStringLiteral("INT"));
    WindowShots::shoot(window, file("column-search"));
    library->setQuery(QString());
    historyColumn->setSearchText(QString());

    const QStringList formulas = {QStringLiteral("a^2+b^2=c^2"), QStringLiteral("e^{i\\pi}+1=0"),
                                  QStringLiteral("\\sum_{n=1}^{\\infty}\\frac{1}{n^2}=\\frac{\\pi^2}{6}"),
                                  QStringLiteral("x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}"),
                                  QStringLiteral("\\lim_{x\\to 0}\\frac{\\sin x}{x}=1")};
    for (const QString& latex : formulas) {
        QImage picture;
        // The renderer works on this thread: wait with the event loop running.
        QFuture<FormulaRenderer::Result> future = FormulaRenderer::shared().render(latex, 10);
        WindowShots::waitFor([&] { return future.isFinished(); }, 12000);
        const FormulaRenderer::Result rendered = future.isFinished() ? future.result() : std::nullopt;
        if (rendered) {
            if (const auto png = FormulaImage::png(FormulaImage::flatSVG(*rendered, QStringLiteral("#000000")), 22, 2)) {
                const QImage drawn = QImage::fromData(*png);
                picture = QImage(drawn.size() + QSize(24, 24), QImage::Format_RGB32);
                picture.fill(Qt::white);
                QPainter painter(&picture);
                painter.drawImage(12, 12, drawn);
            }
        }
        history.add(latex, latex, EngineKinds::title(EngineKind::texo), picture);
    }
    model.noteSession().selectHistory(history.items().at(2));
    WindowShots::waitFor([&] { return !model.noteSession().isLoadingContent(); }, 2000);
    QTest::qWait(PreviewController::debounceMs + 600);
    WindowShots::shoot(window, file("history"));

    // Where the keys are, as the keyboard leaves them: the ring on a toolbar button, on the
    // current row of each column and on a palette cell.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        std::fprintf(stderr, "shots: the window took no keys\n");
    view->inputBar()->captureButton()->setFocus(Qt::ShortcutFocusReason);
    WindowShots::shoot(window, file("keys-toolbar"));
    historyColumn->listView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(historyColumn->listView(), Qt::Key_Down);
    WindowShots::shoot(window, file("keys-history-row"));
    library->listView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(library->listView(), Qt::Key_Down);
    WindowShots::shoot(window, file("keys-library-row"));
    model.setShowFormulaPalette(true);
    if (auto* palette = qobject_cast<FormulaPaletteBar*>(view->paletteBar())) {
        palette->searchField()->lineEdit()->setFocus(Qt::ShortcutFocusReason);
        WindowShots::shoot(window, file("keys-palette-search"));
        QTest::keyClick(palette->searchField()->lineEdit(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        WindowShots::shoot(window, file("keys-palette-cell"));
    }
    model.setShowFormulaPalette(false);

    // The library on each school stage: its caption, groups and count.
    for (const FormulaStage stage : FormulaStages::allCases()) {
        library->setStage(stage);
        WindowShots::shoot(window, file(qPrintable(QStringLiteral("library-") + FormulaStages::id(stage))));
    }
    library->setStage(FormulaStage::junior);

    // The editor's footer with problems in the LaTeX: the status line before the templates.
    model.setLatex(QStringLiteral("x^{2} + \\frac{a}{b} \\\\ c} {"));
    QTest::qWait(PreviewController::debounceMs + 600);
    WindowShots::shoot(window, file("footer-problem"));

    // The first picture with the fast engine and no model: the alert alone, then, once it is
    // dismissed, the settings on the model's pane.
    settings.setEngine(EngineKind::texo);
    model.setImage(LaunchSelfTests::demoPicture(), LocalText::of(QStringLiteral("示例公式")), true);
    WindowShots::waitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 3000);
    WindowShots::shoot(window, file("first-picture-alert"));
    if (QWidget* alert = QApplication::activeModalWidget())
        alert->close();
    WindowShots::waitFor([&] {
        const QWidget* shown = QApplication::activeModalWidget();
        return shown && shown->objectName() == QLatin1String("settingsSheet");
    }, 3000);
    WindowShots::shoot(window, file("first-picture-settings"));
    if (QWidget* sheet = QApplication::activeModalWidget())
        sheet->close();
    WindowShots::waitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 3000);

    model.setErrorMessage(L(QStringLiteral("无法读取图片：x.txt")));
    WindowShots::waitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 3000);
    WindowShots::shoot(window, file("error-alert"));
    // Straight out: the web engine's teardown has nothing to add to the pictures.
    std::fflush(stdout);
    std::_Exit(0);
}
