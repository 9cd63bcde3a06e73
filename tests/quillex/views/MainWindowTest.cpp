/*
 * Drives the real main window with simulated clicks and keys, then reads the result at the other
 * end: in the model, the editor, the preview's scripts or a widget's geometry. SetUp builds the
 * model, puts a controller over it and shows the window before any test looks for its views. The
 * preview starts asynchronously, so tests that count its scripts first wait until it is ready. The
 * interface language and the installed web layer are shared by the whole process, and the tests
 * that change them put them back.
 */
#include "ModelFixture.h"

#include "l10n/L10n.h"
#include "model/NoteSession.h"
#include "render/PreviewController.h"
#include "render/WebLayer.h"
#include "shell/MainWindowController.h"
#include "stores/HistoryStore.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/MenuButton.h"
#include "ui/Popover.h"
#include "ui/RevealSlot.h"
#include "views/columns/HistoryListModel.h"
#include "views/columns/HistorySidebar.h"
#include "views/columns/LibraryListModel.h"
#include "views/columns/LibrarySidebar.h"
#include "views/ContentView.h"
#include "views/EditorPane.h"
#include "views/InputBar.h"
#include "views/PreviewPane.h"
#include "views/SourceStrip.h"
#include "views/SplitArea.h"
#include "web/StandardWebLayer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

namespace {

// The real main window around the fixture's model, shown at its start-up size.
class MainWindowTest : public ModelFixture
{
protected:
    // The model has to exist before the controller, which is built on it. A failed assertion here
    // ends the test before its body runs, so the bodies can use view without checking it.
    void SetUp() override
    {
        makeModel();
        controller = std::make_unique<MainWindowController>(*model);
        controller->window()->show();
        // Sizes, the native window handle and visibility mean something only once the window is on
        // screen, so the wait comes before any test measures them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        view = qobject_cast<ContentView*>(controller->window()->centralWidget());
        ASSERT_TRUE(view);
    }

    // As a member of the derived fixture, the controller and its window are destroyed before the
    // members of the base fixture.
    std::unique_ptr<MainWindowController> controller;
    // Borrowed from the window as its central widget; null until SetUp has found it.
    ContentView* view = nullptr;
};

// The same window where the web layer cannot be loaded: the program's module is missing.
class MainWindowWithoutWebLayerTest : public MainWindowTest
{
protected:
    // The layer is taken out before the base SetUp builds the window, so the preview meets the
    // failure on its very first start.
    void SetUp() override
    {
        // A test program has no module beside it: with nothing linked in, loading fails.
        WebLayer::install(nullptr);
        MainWindowTest::SetUp();
    }
    // Installation is process-wide: without putting the layer back, later tests in this program
    // would have no preview either.
    void TearDown() override { WebLayer::install(&StandardWebLayer::instance()); }
};

} // namespace

TEST_F(MainWindowWithoutWebLayerTest, ThePreviewSaysWhyItCannotStartInsteadOfWaiting)
{
    QLabel* failed = nullptr;
    // The assignment inside the condition is intended: the wait ends as soon as the label is
    // found, and the pointer stays in failed for the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (failed = view->previewPane()->findChild<QLabel*>(QStringLiteral("previewUnavailable"))); }, 10000));
    EXPECT_TRUE(failed->isVisible());
    // Only the part of the message before its %@ placeholder is compared, looked up in the current
    // language, so the test holds in any language and leaves the reason itself to the next check.
    EXPECT_TRUE(failed->text().startsWith(L(QStringLiteral("预览无法启动：%@")).section(QStringLiteral("%@"), 0, 0)));
    EXPECT_TRUE(failed->text().contains(QLatin1String(WebLayer::moduleFile))) << failed->text().toStdString();
    EXPECT_FALSE(view->previewPane()->findChild<QWidget*>(QStringLiteral("previewWaiting")));
    EXPECT_EQ(view->previewPane()->previewView(), nullptr);

    // The rest of the window works without it.
    model->setLatex(QStringLiteral("x^2"));
    // The text was set on the model, not typed, so finding it in the editor shows that the path
    // from model to editor does not depend on the preview.
    auto* editor = qobject_cast<QPlainTextEdit*>(EditorSeam::textView(view->editor()));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->toPlainText() == QStringLiteral("x^2"); }, 5000));
}

TEST_F(MainWindowTest, ColumnsAndPreviewHaveTheirWidthsAtStartAndAtTheMinimum)
{
    QMainWindow* window = controller->window();
    EXPECT_EQ(window->size(), QSize(1240, 760));
    EXPECT_EQ(view->libraryColumn()->width(), ContentView::libraryWidth);
    EXPECT_EQ(view->historyColumn()->width(), ContentView::historyWidth);
    EXPECT_EQ(view->previewPane()->width(), 340);
    EXPECT_GE(view->editorPane()->width(), 420);

    // The request lies below the minimum in both directions and must be clamped to 1180 × 640.
    // From 1240 that takes 60 pixels of width, which the side columns may not give up. The
    // editor's 420 and the preview's 260 make 680, leaving 500 for the two side columns and
    // whatever lies between.
    window->resize(900, 500);
    EXPECT_EQ(window->size(), QSize(1180, 640)) << "never smaller than 1180 × 640";
    // The window has its new size at once, but the columns may be laid out only in a later turn of
    // the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->libraryColumn()->width() == ContentView::libraryWidth
                                                 && view->historyColumn()->width() == ContentView::historyWidth; }, 2000));
    EXPECT_GE(view->editorPane()->width(), 420);
    EXPECT_GE(view->previewPane()->width(), 260);
}

// The web view joins the painted window as it is: the desktop keeps the one window it was
// shown, with the keyboard where it was.
TEST_F(MainWindowTest, ThePreviewJoinsTheShownWindowWithoutItBeingMadeAnew)
{
    QMainWindow* window = controller->window();
    const WId shown = window->winId();
    // The spy is attached after the window is shown, so its own first showing is not counted and a
    // single signal means it was hidden or shown again.
    QSignalSpy exposures(window->windowHandle(), &QWindow::visibleChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->preview().isReady(); }, 20000));
    ASSERT_NE(view->previewPane()->previewView(), nullptr);
    EXPECT_EQ(window->winId(), shown);
    EXPECT_TRUE(exposures.isEmpty()) << "the window was hidden and shown again";
    EXPECT_TRUE(window->windowHandle()->isExposed());
}

// Both records hold x^2, so the second selection leaves the model's text as it was. A preview that
// followed text changes alone would send nothing for it.
TEST_F(MainWindowTest, SelectingARecordWithTheSameTextStillRendersThePreview)
{
    PreviewController& preview = model->preview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isReady(); }, 20000));
    const HistoryItem first = history.add(QStringLiteral("x^2"), QString(), QStringLiteral("快速识别"), QImage());
    const HistoryItem second = history.add(QStringLiteral("x^2"), QString(), QStringLiteral("快速识别"), QImage());
    QSignalSpy scripts(&preview, &PreviewController::scriptSent);
    model->noteSession().selectHistory(first);
    // A script may already have gone out inside selectHistory, and wait() sees only signals that
    // arrive after it is called; hence the look at the spy first.
    ASSERT_TRUE(!scripts.isEmpty() || scripts.wait(3000));
    scripts.clear();

    model->noteSession().selectHistory(second);
    ASSERT_EQ(model->latex(), QStringLiteral("x^2"));
    ASSERT_TRUE(!scripts.isEmpty() || scripts.wait(3000)) << "another record was loaded";
    EXPECT_TRUE(scripts.last().at(0).toString().contains(QStringLiteral("renderTeX")));
}

// Only typing waits for the pause after the last key; a formula that arrives whole (an entry,
// a recognition, a library row, a snippet) is rendered at once.
TEST_F(MainWindowTest, OnlyTypedTextWaitsBeforeThePreviewRendersIt)
{
    PreviewController& preview = model->preview();
    // A render still pending from start-up would send a script of its own and be mistaken for one
    // caused by the steps below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isReady() && !preview.isWaitingToRender(); }, 20000));
    auto* editor = qobject_cast<QPlainTextEdit*>(EditorSeam::textView(view->editor()));
    ASSERT_TRUE(editor);
    const HistoryItem entry = history.add(QStringLiteral("e^{i\\pi}"), QString(), QStringLiteral("快速识别"), QImage());
    QSignalSpy scripts(&preview, &PreviewController::scriptSent);
    // Tells whether the last script holds the formula and no render is pending. It never runs the
    // event loop, so a delayed render cannot pass. The formula is compared as a JavaScript
    // literal, the form in which its backslashes travel. The spy is emptied for the next step.
    const auto renderedAtOnce = [&](const QString& tex) {
        const bool sent = !scripts.isEmpty() && scripts.last().at(0).toString().contains(PreviewController::jsLiteral(tex));
        scripts.clear();
        return sent && !preview.isWaitingToRender();
    };

    model->noteSession().selectHistory(entry);
    EXPECT_TRUE(renderedAtOnce(QStringLiteral("e^{i\\pi}"))) << "a history entry";

    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("+1"));
    EXPECT_TRUE(scripts.isEmpty()) << "typing";
    EXPECT_TRUE(preview.isWaitingToRender());

    // The insertion arrives while the typed +1 is still waiting. It must render the whole text,
    // typed part included, and leave no delayed render behind.
    view->editor().insert(QStringLiteral("\\alpha"));
    EXPECT_TRUE(renderedAtOnce(model->latex())) << "an insertion";

    model->setLatex(QStringLiteral("y^2")); // a recognition, a link, Word
    EXPECT_TRUE(renderedAtOnce(QStringLiteral("y^2"))) << "a text set whole";
}

TEST_F(MainWindowTest, StylePopoverAndExportMenuOpenFromThePreviewHeader)
{
    PreviewPane* pane = view->previewPane();
    QTest::mouseClick(pane->styleButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->isStylePopoverShown());
    // Both heights are in screen coordinates: the popover's top must not lie above the button's
    // bottom edge, give or take one pixel.
    EXPECT_GE(pane->stylePopover()->y(), pane->styleButton()->mapToGlobal(QPoint(0, pane->styleButton()->height())).y() - 1);
    pane->stylePopover()->hide();

    QTest::mouseClick(pane->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->exportMenu()->isVisible());
    QStringList items;
    for (QAction* action : pane->exportMenu()->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{L(QStringLiteral("复制 SVG 源码")), L(QStringLiteral("导出 PNG…")), L(QStringLiteral("导出 MathML…"))}));
    pane->exportMenu()->hide();
}

TEST_F(MainWindowTest, OnlyTheToolbarToggleAndTheFooterSwitchMoveThePalette)
{
    // Waits until the slot rests in the wanted state. When shown, it must also have reached the
    // full height its palette asks for; when hidden, its height does not matter.
    auto settled = [&](bool shown) {
        return QTest::qWaitFor([&] {
            return !view->paletteSlot()->isMoving() && view->paletteSlot()->isVisible() == shown
                && (!shown || view->paletteSlot()->height() == view->paletteBar()->sizeHint().height());
        }, 2000);
    };

    QTest::mouseClick(view->inputBar()->paletteButton(), Qt::LeftButton);
    ASSERT_TRUE(model->showFormulaPalette());
    ASSERT_NE(view->paletteSlot(), nullptr);
    // Movement is read right after the click, before the event loop can finish it; settled() then
    // lets it end, so that the next step's reading is its own.
    EXPECT_TRUE(view->paletteSlot()->isMoving()) << "the toolbar toggle";
    EXPECT_TRUE(settled(true));

    QTest::mouseClick(view->editorPane()->paletteButton(), Qt::LeftButton);
    EXPECT_FALSE(model->showFormulaPalette());
    EXPECT_FALSE(view->paletteSlot()->isMoving()) << "the pane header's switch";
    EXPECT_FALSE(view->paletteSlot()->isVisible());

    model->setShowFormulaPalette(true); // the menu command
    EXPECT_FALSE(view->paletteSlot()->isMoving());
    EXPECT_TRUE(settled(true));

    auto* footerSwitch = view->editorPane()->findChild<QAbstractButton*>(QStringLiteral("paletteSwitch"));
    ASSERT_NE(footerSwitch, nullptr);
    QTest::mouseClick(footerSwitch, Qt::LeftButton);
    EXPECT_FALSE(model->showFormulaPalette());
    EXPECT_TRUE(view->paletteSlot()->isMoving()) << "the editor footer's switch";
    EXPECT_TRUE(settled(false));
    EXPECT_FALSE(view->paletteBar()->isVisible());
}

TEST_F(MainWindowTest, ChangingTheLanguageLooksEveryTextUpAgain)
{
    L10nSettings& language = L10nSettings::shared();
    // The language is shared, so the selection found here is put back at the end.
    const AppLanguage before = language.selection();
    language.setSelection(AppLanguage::zhHans);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("formula.png"));
    ASSERT_TRUE(picture().save(path));
    // A real file is loaded, because the strip's title is made from a translated word and the
    // file's name. Only the word may change with the language.
    model->pictureReader().loadFile(QUrl::fromLocalFile(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->image().isNull(); }, 10000));
    EXPECT_EQ(view->inputBar()->newButton()->text(), QStringLiteral("新建"));
    EXPECT_EQ(view->sourceStrip()->titleLabel()->text(), QStringLiteral("图片 formula.png"));
    language.setSelection(AppLanguage::en);
    EXPECT_EQ(view->inputBar()->newButton()->text(), QStringLiteral("New"));
    // The hot key in this desktop's form.
    EXPECT_EQ(view->inputBar()->captureButton()->toolTip(), QStringLiteral("Select a formula on screen and recognize it (Ctrl+Shift+2)"));
    // Texts made from a value follow too: the picture's name was given in Chinese.
    EXPECT_EQ(view->sourceStrip()->titleLabel()->text(), QStringLiteral("Image formula.png"));
    // Going back to Chinese shows that the title is made anew each time and not translated once
    // for good.
    language.setSelection(AppLanguage::zhHans);
    EXPECT_EQ(view->sourceStrip()->titleLabel()->text(), QStringLiteral("图片 formula.png"));
    language.setSelection(before);
}

TEST_F(MainWindowTest, LibraryRowsInsertAtTheEditorsCaretAndTheHistoryFollows)
{
    auto* library = view->findChild<LibrarySidebar*>();
    auto* historyColumn = view->findChild<HistorySidebar*>();
    ASSERT_TRUE(library && historyColumn);
    ASSERT_EQ(library->parentWidget(), view->libraryColumn());
    ASSERT_EQ(historyColumn->parentWidget(), view->historyColumn());

    auto* editor = qobject_cast<QPlainTextEdit*>(EditorSeam::textView(view->editor()));
    ASSERT_TRUE(editor);
    model->setLatex(QStringLiteral("x + "));
    QTextCursor caret = editor->textCursor();
    caret.setPosition(4);
    editor->setTextCursor(caret);

    int row = -1;
    // Rows without a formula are passed over; if none has the wanted title, row stays -1 and the
    // assertion below stops the test.
    for (int i = 0; i < library->listModel()->rowCount(); ++i)
        if (library->listModel()->entry(i).formula && library->listModel()->entry(i).formula->title == QStringLiteral("勾股定理"))
            row = i;
    ASSERT_GE(row, 0);
    QListView* list = library->listView();
    // The row may lie outside the visible part of the list, where a click at its rectangle would
    // miss the viewport.
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("x + a^2+b^2 = c^2"));
    // The caret ends behind the inserted text: 4 characters of "x + " and 13 of the formula put it
    // at 17.
    EXPECT_EQ(editor->textCursor().position(), editor->toPlainText().size());
    EXPECT_EQ(model->statusMessage(), L10n::format(QStringLiteral("已插入「%@」"), L(QStringLiteral("勾股定理"))));

    // The edit is saved as a new record, which the history lists and selects.
    clock.advance(AppModel::saveDelay);
    ASSERT_TRUE(model->selectedHistoryID().has_value());
    // Setting the text and inserting into it end in one record, not two.
    EXPECT_EQ(historyColumn->listModel()->rowCount(), 1);
    EXPECT_TRUE(historyColumn->listModel()->index(0).data(HistoryListModel::SelectedRole).toBool());
}

// The menu's new note (Ctrl+N) takes the keys from wherever they were, at once: what is
// typed right after it lands in the note, not in the library's search field.
TEST_F(MainWindowTest, TheMenusNewNoteTakesTheKeysAtOnce)
{
    // Without an active window the application has no focus widget, and the check after newNote()
    // would fail whatever the code did.
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    auto* search = view->libraryColumn()->findChild<QLineEdit*>();
    ASSERT_TRUE(search);
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("sq"));
    model->setLatex(QStringLiteral("x^2"));

    view->newNote();
    EXPECT_EQ(model->latex(), QString());
    QWidget* editor = EditorSeam::textView(view->editor());
    // No events are processed between newNote() and this line, so a focus change put off to the
    // event loop would be caught.
    ASSERT_EQ(QApplication::focusWidget(), editor) << "not before a later turn";
    // The keys go to whichever widget has the focus, as a user's would, instead of straight to the
    // editor.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("z^3"));
    EXPECT_EQ(model->latex(), QStringLiteral("z^3"));
    EXPECT_EQ(search->text(), QStringLiteral("sq"));
}
