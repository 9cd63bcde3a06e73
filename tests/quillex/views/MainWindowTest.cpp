#include "ModelFixture.h"

#include "stores/HistoryStore.h"
#include "l10n/L10n.h"
#include "stores/L10nSettings.h"
#include "render/PreviewController.h"
#include "shell/MainWindowController.h"
#include "ui/ActionButton.h"
#include "ui/MenuButton.h"
#include "ui/Popover.h"
#include "views/ContentView.h"
#include "views/EditorPane.h"
#include "views/InputBar.h"
#include "views/PreviewPane.h"
#include "views/SplitArea.h"

#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>

namespace {

// The real main window around the fixture's model, shown at its start-up size.
class MainWindowTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        makeModel();
        controller = std::make_unique<MainWindowController>(*model);
        controller->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        view = qobject_cast<ContentView*>(controller->window()->centralWidget());
        ASSERT_TRUE(view);
    }

    std::unique_ptr<MainWindowController> controller;
    ContentView* view = nullptr;
};

} // namespace

TEST_F(MainWindowTest, ColumnsAndPreviewHaveTheirWidthsAtStartAndAtTheMinimum)
{
    QMainWindow* window = controller->window();
    EXPECT_EQ(window->size(), QSize(1240, 760));
    EXPECT_EQ(view->libraryColumn()->width(), ContentView::libraryWidth);
    EXPECT_EQ(view->historyColumn()->width(), ContentView::historyWidth);
    EXPECT_EQ(view->previewPane()->width(), 340);
    EXPECT_GE(view->editorPane()->width(), 420);

    window->resize(900, 500);
    EXPECT_EQ(window->size(), QSize(1180, 640)) << "never smaller than 1180 × 640";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->libraryColumn()->width() == ContentView::libraryWidth
                                                 && view->historyColumn()->width() == ContentView::historyWidth; }, 2000));
    EXPECT_GE(view->editorPane()->width(), 420);
    EXPECT_GE(view->previewPane()->width(), 260);
}

TEST_F(MainWindowTest, SelectingARecordWithTheSameTextStillRendersThePreview)
{
    PreviewController& preview = model->preview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isReady(); }, 20000));
    const HistoryItem first = history.add(QStringLiteral("x^2"), QString(), QStringLiteral("快速识别"), QImage());
    const HistoryItem second = history.add(QStringLiteral("x^2"), QString(), QStringLiteral("快速识别"), QImage());
    model->selectHistory(first);
    QSignalSpy scripts(&preview, &PreviewController::scriptSent);
    ASSERT_TRUE(scripts.wait(3000));
    scripts.clear();

    model->selectHistory(second);
    ASSERT_EQ(model->latex(), QStringLiteral("x^2"));
    ASSERT_TRUE(scripts.wait(3000)) << "another record was loaded";
    EXPECT_TRUE(scripts.last().at(0).toString().contains(QStringLiteral("renderTeX")));
}

TEST_F(MainWindowTest, StylePopoverAndExportMenuOpenFromThePreviewHeader)
{
    PreviewPane* pane = view->previewPane();
    QTest::mouseClick(pane->styleButton(), Qt::LeftButton);
    ASSERT_TRUE(pane->isStylePopoverShown());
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

TEST_F(MainWindowTest, ChangingTheLanguageLooksEveryTextUpAgain)
{
    L10nSettings& language = L10nSettings::shared();
    const AppLanguage before = language.selection();
    language.setSelection(AppLanguage::zhHans);
    EXPECT_EQ(view->inputBar()->newButton()->text(), QStringLiteral("新建"));
    language.setSelection(AppLanguage::en);
    EXPECT_EQ(view->inputBar()->newButton()->text(), QStringLiteral("New"));
    EXPECT_EQ(view->inputBar()->captureButton()->toolTip(), L(QStringLiteral("框选屏幕上的公式并识别（⇧⌘2）")));
    language.setSelection(before);
}
