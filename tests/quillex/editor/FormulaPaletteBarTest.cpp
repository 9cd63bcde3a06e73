#include "../model/ModelFixture.h"
#include "L10nTestSupport.h"
#include "EditorTestSupport.h"
#include "editor/FormulaPaletteBar.h"
#include "editor/SymbolCell.h"
#include "editor/SymbolStrip.h"
#include "ui/ActionButton.h"
#include "ui/SearchField.h"
#include "ui/Style.h"

#include <QApplication>
#include <QSet>

#include <algorithm>
#include <functional>

#include <QLabel>
#include <QLineEdit>
#include <QWheelEvent>

namespace {

QStringList names(const QList<FormulaSymbol>& symbols)
{
    QStringList out;
    for (const FormulaSymbol& s : symbols)
        out.append(s.name);
    return out;
}

TEST(FormulaPaletteItems, SearchOverAllSymbols)
{
    EXPECT_EQ(FormulaPaletteBar::items(QString(), QStringLiteral("structure")).size(), 41);
    EXPECT_TRUE(FormulaPaletteBar::items(QString(), QStringLiteral("nothing")).isEmpty());
    EXPECT_TRUE(names(FormulaPaletteBar::items(QStringLiteral("alpha"), QString())).contains(QStringLiteral("alpha")));
    EXPECT_TRUE(names(FormulaPaletteBar::items(QStringLiteral("ALPHA"), QString())).contains(QStringLiteral("alpha")));
    const QStringList integrals = {"积分", "二重积分", "环路积分", "积分号", "二重积分号", "三重积分号", "环路积分号"};
    EXPECT_EQ(names(FormulaPaletteBar::items(QStringLiteral("积分"), QString())), integrals);
    // The glyph must match exactly: the sum of the structures and the large operators.
    const QList<FormulaSymbol> sums = FormulaPaletteBar::items(QStringLiteral("∑"), QString());
    ASSERT_EQ(sums.size(), 2);
    EXPECT_EQ(sums[0].latex, QStringLiteral(R"(\sum_{$1}^{$2}$0)"));
    EXPECT_EQ(sums[1].latex, QStringLiteral(R"(\sum$0)"));
    // Blanks are no search.
    EXPECT_EQ(FormulaPaletteBar::items(QStringLiteral(" \t\u3000"), QStringLiteral("greek")).size(), 36);
    EXPECT_TRUE(FormulaPaletteBar::items(QStringLiteral("zzzz"), QStringLiteral("greek")).isEmpty());

    LanguageScope english(ResolvedLanguage::en);
    const QStringList english_ = names(FormulaPaletteBar::items(QStringLiteral("integral"), QString()));
    for (const QString& name : integrals)
        EXPECT_TRUE(english_.contains(name)) << qPrintable(name);
}

class FormulaPaletteBarTest : public ModelFixture
{
protected:
    FormulaPaletteBarTest()
    {
        L10nSettings::shared().setSelection(AppLanguage::zhHans);
        makeModel();
        window = std::make_unique<QWidget>();
        editor = new EditorWindow; // its own window and controller
        bar = new FormulaPaletteBar(*model, *editor->controller, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(bar);
        window->resize(900, 140);
        window->show();
        model->setShowFormulaPalette(true);
    }
    ~FormulaPaletteBarTest() override { delete editor; }

    std::unique_ptr<QWidget> window;
    EditorWindow* editor = nullptr;
    FormulaPaletteBar* bar = nullptr;
};

TEST_F(FormulaPaletteBarTest, OpensOnTheStructuresInTwoRows)
{
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->chips().size(), 9);
    EXPECT_TRUE(bar->isChipSelected(0));
    for (ActionButton* chip : bar->chips())
        EXPECT_GE(chip->height(), chip->sizeHint().height()) << qPrintable(chip->text()); // never cut
    ASSERT_EQ(bar->cells().size(), 41);
    // Pairs stacked top first, the last column holding one cell: 21 columns.
    const QList<SymbolCell*>& cells = bar->cells();
    EXPECT_EQ(cells[0]->x(), cells[1]->x());
    EXPECT_LT(cells[0]->y(), cells[1]->y());
    EXPECT_GT(cells[2]->x(), cells[0]->x());
    EXPECT_EQ(bar->grid()->columnCount(), 21);
    EXPECT_EQ(cells[0]->toolTip(), QStringLiteral("分式\u3000\\frac{$1}{$2}"));
    // As wide as the wider name of its column needs, and the column's two cells alike.
    EXPECT_EQ(cells[0]->height(), 34);
    EXPECT_GE(cells[0]->width(), 50);
    EXPECT_EQ(cells[0]->width(), cells[1]->width());
}

TEST_F(FormulaPaletteBarTest, SearchAndChips)
{
    EXPECT_FALSE(bar->searchField()->clearButton()->isVisible());
    bar->setQuery(QStringLiteral("   "));
    EXPECT_EQ(bar->cells().size(), 41); // the group still shows
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(bar->isChipSelected(i)); // but no chip is chosen
    EXPECT_TRUE(bar->searchField()->clearButton()->isVisible());

    bar->setQuery(QStringLiteral("zzzz"));
    EXPECT_TRUE(bar->emptyText()->isVisible());
    EXPECT_EQ(bar->emptyText()->text(), QStringLiteral("没有匹配的符号"));
    bar->chips()[1]->click();
    EXPECT_EQ(bar->query(), QString());
    EXPECT_TRUE(bar->isChipSelected(1));
    EXPECT_EQ(bar->cells().size(), 36);
    EXPECT_FALSE(bar->emptyText()->isVisible());

    bar->setQuery(QStringLiteral("alpha"));
    bar->searchField()->clearButton()->click();
    EXPECT_EQ(bar->query(), QString());
    EXPECT_EQ(bar->cells().size(), 36);
}

TEST_F(FormulaPaletteBarTest, ACellInsertsItsSnippetAndTheBarStaysOpen)
{
    editor->editor->setText(QStringLiteral("x+1"));
    editor->setCaret(3, 0);
    bar->cells()[0]->click(); // the fraction takes the selection
    EXPECT_EQ(editor->editor->text(), QStringLiteral(R"(\frac{x+1}{})"));
    EXPECT_EQ(editor->controller->pendingPlaceholders(), 1);
    bar->chips()[1]->click();
    editor->setCaret(0, int(editor->editor->text().size()));
    bar->cells()[0]->click(); // alpha replaces the selection
    EXPECT_EQ(editor->editor->text(), QStringLiteral(R"(\alpha)"));
    EXPECT_TRUE(model->showFormulaPalette());
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(FormulaPaletteBarTest, CloseHidesAndReopeningStartsAfresh)
{
    bar->chips()[4]->click();
    bar->setQuery(QStringLiteral("alpha"));
    bar->closeButton()->click();
    EXPECT_FALSE(model->showFormulaPalette());
    EXPECT_FALSE(bar->isVisible());
    model->setShowFormulaPalette(true);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->query(), QString());
    EXPECT_TRUE(bar->isChipSelected(0));
}

// At the narrowest the window allows, the English group chips take a second row rather
// than running out of view; every chip whole and inside the bar, the cells under them.
TEST_F(FormulaPaletteBarTest, ChipsThatDoNotFitGoOnToASecondRow)
{
    InterfaceLanguage english(AppLanguage::en);
    for (const int width : {712, 900, 1400}) {
        window->resize(width, window->height());
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QSet<int> rows;
        for (ActionButton* chip : bar->chips()) {
            const QRect at(chip->mapTo(bar, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(bar->rect().contains(at)) << width << " " << qPrintable(chip->text());
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << qPrintable(chip->text());
            EXPECT_LT(at.right(), bar->searchField()->mapTo(bar, QPoint(0, 0)).x()) << qPrintable(chip->text());
            rows.insert(at.top());
        }
        if (width == 712) {
            EXPECT_GE(rows.size(), 2);
        }
        const QWidget* firstCell = bar->cells().first();
        EXPECT_GT(firstCell->mapTo(bar, QPoint(0, 0)).y(), *std::max_element(rows.begin(), rows.end())) << width;
        EXPECT_EQ(bar->height(), bar->sizeHint().height()) << width;
    }
}

// A name too long for the 50-wide tile (in English, and most Chinese ones at a readable size)
// widens the tile instead of shrinking to an unreadable size; short names keep the tile at
// its size.
TEST_F(FormulaPaletteBarTest, LongNamesWidenTheirCells)
{
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        InterfaceLanguage chosen(language);
        for (const QString& group : {QStringLiteral("structure"), QStringLiteral("large"), QStringLiteral("escape")}) {
            bar->chooseGroup(group);
            for (SymbolCell* cell : bar->cells()) {
                const int name = QFontMetrics(SymbolCell::captionFont(cell->caption())).horizontalAdvance(cell->caption());
                EXPECT_GE(cell->width() - 4, name) << qPrintable(cell->caption());
                EXPECT_EQ(cell->height(), 34);
                EXPECT_GE(cell->width(), 50);
            }
        }
    }
    InterfaceLanguage chinese(AppLanguage::zhHans);
    bar->chooseGroup(QStringLiteral("greek"));
    EXPECT_EQ(bar->cells()[0]->size(), QSize(50, 34)) << "alpha";
}

// Only whole columns show, at any width and in both languages; the wheel brings in the others
// a column at a time until the last one shows whole, and every cell has shown on the way.
TEST_F(FormulaPaletteBarTest, ShowsOnlyWholeColumnsAndTheWheelReachesTheLast)
{
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        InterfaceLanguage chosen(language);
        for (const int width : {712, 900, 1400}) {
            window->resize(width, window->height());
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            SymbolStrip* grid = bar->grid();
            if (width == 712) {
                EXPECT_GT(grid->columnCount(), grid->shownColumns()) << "the structures run on beyond the width";
            }
            QSet<SymbolCell*> seen;
            auto wholeCellsOnly = [&] {
                for (SymbolCell* cell : bar->cells()) {
                    if (!cell->isVisibleTo(grid))
                        continue;
                    EXPECT_TRUE(grid->rect().adjusted(SymbolStrip::sideInset, 0, -SymbolStrip::sideInset, 0).contains(cell->geometry()))
                        << width << " " << qPrintable(cell->caption());
                    seen.insert(cell);
                }
            };
            wholeCellsOnly();
            const QPointF middle(grid->width() / 2.0, grid->height() / 2.0);
            for (int i = 0; i < grid->columnCount(); ++i) {
                QWheelEvent down(middle, grid->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                 Qt::NoScrollPhase, false);
                QApplication::sendEvent(grid, &down);
                wholeCellsOnly();
            }
            EXPECT_EQ(seen.size(), bar->cells().size()) << width;
            EXPECT_EQ(grid->firstColumn() + grid->shownColumns(), grid->columnCount()) << width;
            grid->scrollToColumn(0);
        }
    }
}

TEST_F(FormulaPaletteBarTest, TextsFollowTheLanguage)
{
    InterfaceLanguage english(AppLanguage::en);
    EXPECT_EQ(bar->chips()[0]->text(), QStringLiteral("Structures"));
    EXPECT_EQ(bar->cells()[0]->caption(), QStringLiteral("Fraction"));
    EXPECT_EQ(bar->searchField()->lineEdit()->placeholderText(), QStringLiteral("Search symbols or commands"));
    EXPECT_TRUE(bar->closeButton()->toolTip().contains(QStringLiteral("Ctrl+Alt+E")));
}

} // namespace

// The grid by keys, on the 41 structures (21 columns, the last of one cell): one stop, its
// current cell moving with the arrows, Up from the top row back to the search field.
TEST_F(FormulaPaletteBarTest, ArrowsWalkTheGridFromTheSearchField)
{
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QLineEdit* search = bar->searchField()->lineEdit();
    search->setFocus();
    // The window's own key holder: the tests share one X server, and another test's window may
    // have the display's keys for a moment.
    const auto keys = [&] { return window->focusWidget(); };
    const auto focusedCell = [&] { return int(bar->cells().indexOf(qobject_cast<SymbolCell*>(keys()))); };
    QTest::keyClick(search, Qt::Key_Down);
    ASSERT_EQ(focusedCell(), 0);

    struct Step
    {
        Qt::Key key;
        int cell; // -1: the search field
    };
    const QList<Step> steps = {
        {Qt::Key_Right, 2}, {Qt::Key_Down, 3},   {Qt::Key_Down, 3},  {Qt::Key_Right, 5},  {Qt::Key_Left, 3},
        {Qt::Key_Up, 2},    {Qt::Key_Up, -1},    {Qt::Key_Down, 2},  {Qt::Key_End, 40},   {Qt::Key_Right, 40},
        {Qt::Key_Down, 40}, {Qt::Key_Left, 38},  {Qt::Key_Down, 39}, {Qt::Key_Right, 40}, {Qt::Key_Home, 0},
        {Qt::Key_Left, 0},
    };
    for (const Step& step : steps) {
        QTest::keyClick(keys(), step.key);
        if (step.cell < 0) {
            EXPECT_EQ(keys(), search);
            continue;
        }
        EXPECT_EQ(focusedCell(), step.cell) << "after " << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(bar->currentCell(), step.cell);
        // The cell is in view, and the only one Tab stops at.
        EXPECT_TRUE(bar->cells()[step.cell]->isVisible());
        EXPECT_EQ(std::count_if(bar->cells().begin(), bar->cells().end(),
                                [](const SymbolCell* c) { return c->focusPolicy() & Qt::TabFocus; }),
                  1);
    }
    // Tab comes to the grid from the close button, on its current cell.
    bar->closeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->closeButton(), Qt::Key_Tab);
    EXPECT_EQ(focusedCell(), 0);

    // New cells (a search) start on the first one.
    QTest::keyClick(keys(), Qt::Key_Right);
    bar->setQuery(QStringLiteral("arrow"));
    EXPECT_EQ(bar->currentCell(), 0);
}

// Enter or Space on a cell inserts it at the editor's caret, and the keys go back to the
// editor; Escape anywhere in the bar closes it.
TEST_F(FormulaPaletteBarTest, EnterOrSpaceInsertsAndEscapeCloses)
{
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    bar->chips()[1]->click(); // Greek: alpha, beta, ...
    bar->searchField()->lineEdit()->setFocus();
    QTest::keyClick(bar->searchField()->lineEdit(), Qt::Key_Down);
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(editor->editor->text(), QStringLiteral(R"(\alpha)"));
    QTRY_COMPARE(editor->view()->hasFocus(), true);
    QTest::keyClick(bar->cells()[1], Qt::Key_Space);
    EXPECT_EQ(editor->editor->text(), QStringLiteral(R"(\alpha\beta)"));
    EXPECT_TRUE(model->showFormulaPalette());

    // Each showing makes its cells anew: the cell is looked up once the bar is back.
    const QList<std::function<QWidget*()>> places = {[&]() -> QWidget* { return bar->cells()[0]; },
                                                     [&]() -> QWidget* { return bar->searchField()->lineEdit(); },
                                                     [&]() -> QWidget* { return bar->chips()[2]; }};
    for (const auto& place : places) {
        model->setShowFormulaPalette(true);
        QTest::keyClick(place(), Qt::Key_Escape);
        EXPECT_FALSE(model->showFormulaPalette());
    }
}
