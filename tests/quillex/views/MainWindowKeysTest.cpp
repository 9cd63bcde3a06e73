// The main window by keys: the Tab order round the three columns, every stop named in the
// interface language, F6 from region to region, and where the keys go when the palette goes.

#include "ModelFixture.h"

#include "editor/FormulaPaletteBar.h"
#include "editor/SymbolCell.h"
#include "editor/SymbolStrip.h"
#include "l10n/L10n.h"
#include "render/PreviewController.h"
#include "shell/MainWindowController.h"
#include "stores/HistoryStore.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "views/columns/HistorySidebar.h"
#include "views/columns/LibrarySidebar.h"
#include "views/ContentView.h"
#include "views/EditorSeam.h"
#include "views/PreviewPane.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>

#include <algorithm>

namespace {

class MainWindowKeysTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        history.add(QStringLiteral("x^2"), QString(), QStringLiteral("texo"));
        history.add(QStringLiteral("y"), QString(), QStringLiteral("texo"));
        makeModel();
        controller = std::make_unique<MainWindowController>(*model);
        controller->window()->show();
        controller->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
        view = qobject_cast<ContentView*>(controller->window()->centralWidget());
        ASSERT_TRUE(view);
    }
    void TearDown() override { L10nSettings::shared().setSelection(AppLanguage::zhHans); }

    QWidget* editor() const { return EditorSeam::textView(view->editor()); }
    // Where the keys are: the program's focus, or, while another test's window has the
    // display's (the tests share one X server), the widget the main window keeps for them.
    QWidget* focus() const
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused : controller->window()->focusWidget();
    }

    // Tab (Ctrl+Tab out of the editor, where Tab hops between caret stops) from `from` until
    // the keys are back there; each widget that had them. Shift+Tab with `forward` false.
    QList<QWidget*> round(QWidget* from, bool forward)
    {
        from->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        QList<QWidget*> stops{from};
        for (int i = 0; i < 200; ++i) {
            const Qt::KeyboardModifiers leaving = focus() == editor() ? Qt::ControlModifier : Qt::NoModifier;
            QTest::keyClick(focus(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            leaving | (forward ? Qt::NoModifier : Qt::ShiftModifier));
            if (focus() == from)
                return stops;
            if (stops.contains(focus()))
                break; // round a smaller circle
            stops << focus();
        }
        ADD_FAILURE() << "Tab did not come round";
        return stops;
    }

    static QString nameOf(QWidget* widget)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    }

    // Which column a widget lies in: 0 library, 1 detail, 2 history.
    int columnOf(const QWidget* widget) const
    {
        if (view->libraryColumn()->isAncestorOf(widget))
            return 0;
        return view->historyColumn()->isAncestorOf(widget) ? 2 : 1;
    }

    std::unique_ptr<MainWindowController> controller;
    ContentView* view = nullptr;
};

bool containsHan(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

} // namespace

// From the library's stage picker Tab visits the library column, the detail column (the
// palette in it) and then the history column, once each and each with a name in the
// interface language; Shift+Tab goes the same round backwards. The preview is no stop.
TEST_F(MainWindowKeysTest, TabGoesRoundTheColumnsAndEveryStopHasAName)
{
    // With the preview's page up: its web view is there to be passed over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->previewPane()->previewView() && model->preview().isReady(); }, 60000));
    model->setShowFormulaPalette(true);
    QWidget* start = view->librarySidebar()->stagePicker();
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        L10nSettings::shared().setSelection(language);
        const QList<QWidget*> forward = round(start, true);
        QList<int> columns;
        for (QWidget* stop : forward) {
            const QString name = nameOf(stop);
            EXPECT_FALSE(name.isEmpty()) << stop->metaObject()->className() << " " << stop->objectName().toStdString();
            if (language == AppLanguage::en) {
                EXPECT_FALSE(containsHan(name)) << name.toStdString();
            }
            EXPECT_FALSE(view->previewPane()->previewView() && view->previewPane()->previewView()->isAncestorOf(stop));
            columns << columnOf(stop);
        }
        EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end())) << "the columns are not visited in turn";
        const QList<QWidget*> wanted = {view->librarySidebar()->listView(),
                                        view->librarySidebar()->searchField()->lineEdit(),
                                        editor(),
                                        view->historySidebar()->newButton(),
                                        view->historySidebar()->searchField()->lineEdit(),
                                        view->historySidebar()->listView(),
                                        view->historySidebar()->clearButton(),
                                        view->historySidebar()->settingsButton()};
        for (QWidget* stop : wanted)
            EXPECT_TRUE(forward.contains(stop)) << stop->objectName().toStdString();
        auto* palette = qobject_cast<FormulaPaletteBar*>(view->paletteBar());
        ASSERT_TRUE(palette);
        const auto isCell = [&](QWidget* w) { return palette->grid()->isAncestorOf(w); };
        EXPECT_TRUE(forward.contains(static_cast<QWidget*>(palette->cells().first()))) << "the palette's grid";
        EXPECT_EQ(std::count_if(forward.begin(), forward.end(), isCell), 1) << "the grid is one stop";

        QList<QWidget*> backward = round(start, false);
        std::reverse(backward.begin() + 1, backward.end());
        EXPECT_EQ(backward, forward);
    }
}

// F6 and Shift+F6 take the keys from region to region: the library's search, the editor, the
// palette's search while it shows, the history's search.
TEST_F(MainWindowKeysTest, F6MovesFromRegionToRegion)
{
    QWidget* librarySearch = view->librarySidebar()->searchField()->lineEdit();
    QWidget* historySearch = view->historySidebar()->searchField()->lineEdit();
    editor()->setFocus();
    QTest::keyClick(focus(), Qt::Key_F6);
    EXPECT_EQ(focus(), historySearch);
    QTest::keyClick(focus(), Qt::Key_F6);
    EXPECT_EQ(focus(), librarySearch);
    QTest::keyClick(focus(), Qt::Key_F6);
    EXPECT_EQ(focus(), editor());

    model->setShowFormulaPalette(true);
    auto* palette = qobject_cast<FormulaPaletteBar*>(view->paletteBar());
    ASSERT_TRUE(palette);
    QTest::keyClick(focus(), Qt::Key_F6);
    EXPECT_EQ(focus(), palette->searchField()->lineEdit());
    // From inside the palette, not from the detail column around it.
    QTest::keyClick(focus(), Qt::Key_Down);
    EXPECT_EQ(focus(), static_cast<QWidget*>(palette->cells().first()));
    QTest::keyClick(focus(), Qt::Key_F6);
    EXPECT_EQ(focus(), historySearch);
    QTest::keyClick(focus(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focus(), palette->searchField()->lineEdit());
    QTest::keyClick(focus(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focus(), editor());
    // A toolbar button is in the detail column too.
    view->historySidebar()->newButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(focus(), palette->searchField()->lineEdit());
}

// However the palette goes while it has the keys (Escape, its close button, the shortcut's
// menu command), they land in the editor, not on whatever follows the palette.
TEST_F(MainWindowKeysTest, APaletteThatGoesGivesTheKeysToTheEditor)
{
    model->setShowFormulaPalette(true);
    auto* palette = qobject_cast<FormulaPaletteBar*>(view->paletteBar());
    ASSERT_TRUE(palette);

    palette->searchField()->lineEdit()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_FALSE(model->showFormulaPalette());
    EXPECT_EQ(focus(), editor());

    model->setShowFormulaPalette(true);
    palette->closeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focus(), Qt::Key_Space);
    EXPECT_FALSE(model->showFormulaPalette());
    EXPECT_EQ(focus(), editor());

    model->setShowFormulaPalette(true);
    palette->chips().first()->setFocus(Qt::TabFocusReason);
    model->setShowFormulaPalette(false);
    EXPECT_EQ(focus(), editor());
}
