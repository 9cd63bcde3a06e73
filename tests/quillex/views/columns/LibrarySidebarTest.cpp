/*
 * Checks the formula library column at two levels. Parameterised and plain tests call the static
 * entries() and count() of LibraryListModel with no widget, while the fixture tests show a real
 * LibrarySidebar and drive it with clicks, hovers and keys. Lists are compared as strings from
 * describe(), so one expected value covers headers, order and titles. Inserted LaTeX reaches the
 * fixture through the callback given to the sidebar, and status messages are read from the model.
 * The interface language sits in a store shared by the tests, so text expectations depend on what
 * was set before.
 */
#include "ColumnsFixture.h"

#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "views/columns/LibraryListModel.h"
#include "views/columns/LibrarySidebar.h"

#include <QApplication>
#include <QLabel>
#include <QListView>

namespace {

class LibrarySidebarTest : public ColumnsFixture
{
protected:
    // Must run before any other helper here, since they dereference the sidebar without a check.
    LibrarySidebar& makeSidebar()
    {
        // The model comes first because the sidebar's constructor takes it by reference.
        makeModel();
        // The callback stands in for the editor: each insertion is appended, so tests can check
        // both the text and how many times it fired.
        sidebar = std::make_unique<LibrarySidebar>(*model, [this](const QString& latex) { inserted.append(latex); });
        show(*sidebar);
        return *sidebar;
    }

    // One string per model entry, in order, so an index in this list is also a row in the list
    // model.
    QStringList shownEntries() const
    {
        QStringList out;
        for (const LibraryEntry& e : sidebar->listModel()->currentEntries())
            out.append(e.describe());
        return out;
    }

    // The stage's caption as it reads (its no-break blanks as blanks).
    QString captionText() const
    {
        return sidebar->findChild<QLabel*>(QStringLiteral("libraryCaption"))->text().replace(QChar(0x00A0), u' ');
    }

    SegmentedControl* stages() const { return sidebar->findChild<SegmentedControl*>(QStringLiteral("libraryStages")); }

    // Matches on the formula's stored title, not its displayed one. Headers carry no formula and
    // are skipped, yet they still count in the index, so the result can be used directly as a row.
    // Gives -1 when the title is not listed.
    int rowOfTitle(const QString& title) const
    {
        const QList<LibraryEntry>& entries = sidebar->listModel()->currentEntries();
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].formula && entries[i].formula->title == title)
                return int(i);
        return -1;
    }

    // Being a member of the derived class, it is destroyed before the inherited model it was built
    // on.
    std::unique_ptr<LibrarySidebar> sidebar;
    QStringList inserted;
};

// Entries as describe() gives them: the headers, and each stage's formula titles.
QStringList withHeaders(const QList<std::pair<QString, QStringList>>& sections)
{
    QStringList out;
    // For example, the section 统计 with 平均数 and 方差 becomes "header:统计", "formula:平均数",
    // "formula:方差".
    for (const auto& [header, titles] : sections) {
        out.append(QStringLiteral("header:") + header);
        for (const QString& title : titles)
            out.append(QStringLiteral("formula:") + title);
    }
    return out;
}

// These carry the stage after the title because a hit from outside the chosen stage is described
// that way; hits of the chosen stage show the bare title.
const QStringList kPrimaryAreas = {"长方形面积 小学", "正方形面积 小学", "三角形面积 小学", "平行四边形面积 小学",
                                   "梯形面积 小学", "圆的面积 小学", "长方体表面积 小学"};

} // namespace

TEST_F(LibrarySidebarTest, OpensOnMiddleSchoolGroups)
{
    makeSidebar();
    EXPECT_EQ(sidebar->stage(), FormulaStage::junior);
    EXPECT_EQ(stages()->segments(), (QStringList{"小学", "初中", "高中", "大学"}));
    EXPECT_EQ(stages()->currentIndex(), 1);
    EXPECT_EQ(captionText(), QStringLiteral("代数 · 几何 · 函数"));
    // Row numbers used by other tests follow from this order: row 0 is a header, rows 1 to 4 its
    // formulas, row 5 the next header. The total is 4 + 3 + 4 + 4 + 2 = 17, headers left out.
    EXPECT_EQ(shownEntries(),
              withHeaders({{"乘法公式", {"完全平方和", "完全平方差", "平方差", "立方和"}},
                           {"方程与不等式", {"一元二次求根", "判别式", "韦达定理"}},
                           {"几何", {"勾股定理", "扇形弧长", "扇形面积", "相似面积比"}},
                           {"函数", {"一次函数", "反比例函数", "二次函数顶点式", "二次函数顶点"}},
                           {"统计", {"平均数", "方差"}}}));
    EXPECT_EQ(sidebar->countText(), QStringLiteral("17 条"));
}

struct EntriesCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    FormulaStage stage;
    QString query;
    QStringList entries;
    // Counts formulas alone: neither headers nor the "noMatch" entry add to it.
    int count;
};

class LibraryEntriesTest : public ::testing::TestWithParam<EntriesCase>
{
};

TEST_P(LibraryEntriesTest, splitsHitsByStage)
{
    QStringList described;
    for (const LibraryEntry& e : LibraryListModel::entries(GetParam().stage, GetParam().query))
        described.append(e.describe());
    EXPECT_EQ(described, GetParam().entries);
    EXPECT_EQ(LibraryListModel::count(GetParam().stage, GetParam().query), GetParam().count);
}

// The chosen stage's hits come first under a header with their own number, the rest under 其他学段.
// For 面积, the junior stage gives 2 + 8 = 10; college has none of its own, so its header is absent
// and all 10 fall under the second. The last case shows that a line break after real text is part
// of the query: 勾股 alone occurs in a title, but not followed by a break.
INSTANTIATE_TEST_SUITE_P(
    LibrarySidebar, LibraryEntriesTest,
    ::testing::Values(
        EntriesCase{"areaOnMiddleSchool", FormulaStage::junior, QStringLiteral("面积"),
                    withHeaders({{"初中 · 2 条", {"扇形面积", "相似面积比"}},
                                 {"其他学段", kPrimaryAreas + QStringList{"三角形面积 高中"}}}),
                    10},
        EntriesCase{"areaOnUniversity", FormulaStage::college, QStringLiteral("面积"),
                    withHeaders({{"其他学段", kPrimaryAreas + QStringList{"扇形面积 初中", "相似面积比 初中",
                                                                         "三角形面积 高中"}}}),
                    10},
        EntriesCase{"derivativesOnHighSchool", FormulaStage::senior, QStringLiteral("求导"),
                    withHeaders({{"高中 · 4 条", {"幂函数求导", "指数函数求导", "对数函数求导", "正弦函数求导"}},
                                 {"其他学段", {"变上限积分求导 大学"}}}),
                    5},
        EntriesCase{"nothingFound", FormulaStage::junior, QStringLiteral("zzz"), {"noMatch"}, 0},
        EntriesCase{"lineBreakFindsNothing", FormulaStage::junior, QStringLiteral("勾股\n"), {"noMatch"}, 0}),
    [](const ::testing::TestParamInfo<EntriesCase>& info) { return std::string(info.param.name); });

TEST(LibrarySidebar, BlankQueryListsTheStageGroups)
{
    for (FormulaStage stage : FormulaStages::allCases()) {
        QStringList blank;
        QStringList none;
        // The ideographic space U+3000 is included because Chinese input methods type it; it has
        // to count as blank just like a space or tab.
        for (const LibraryEntry& e : LibraryListModel::entries(stage, QStringLiteral(" \t\u3000")))
            blank.append(e.describe());
        for (const LibraryEntry& e : LibraryListModel::entries(stage, QString()))
            none.append(e.describe());
        EXPECT_EQ(blank, none);
        EXPECT_EQ(LibraryListModel::count(stage, QStringLiteral("\t")), LibraryListModel::count(stage, QString()));
    }
    // A fixed number is needed too, since the comparisons above would also hold if both lists were
    // empty.
    EXPECT_EQ(LibraryListModel::count(FormulaStage::senior, QString()), 26);
}

TEST_F(LibrarySidebarTest, BlankQueryKeepsTheGroupsButShowsTheClearButton)
{
    makeSidebar();
    // The two parts judge blanks differently: the clear button goes by the raw text, so there is
    // something to clear, while the list treats the query as empty.
    sidebar->setQuery(QStringLiteral("  "));
    EXPECT_TRUE(sidebar->findChild<SearchField*>(QStringLiteral("librarySearch"))->clearButton()->isVisible());
    EXPECT_EQ(sidebar->listModel()->currentEntries().first().describe(), QStringLiteral("header:乘法公式"));
    EXPECT_EQ(sidebar->countText(), QStringLiteral("17 条"));
}

TEST_F(LibrarySidebarTest, ChangingStageKeepsTheSearchAndSplitsAnew)
{
    makeSidebar();
    sidebar->setQuery(QStringLiteral("面积"));
    EXPECT_EQ(sidebar->countText(), QStringLiteral("10 条"));
    // A click on the last segment, as the user would.
    QTest::mouseClick(stages(), Qt::LeftButton, {}, stages()->segmentRect(3).center());
    EXPECT_EQ(sidebar->stage(), FormulaStage::college);
    EXPECT_EQ(sidebar->query(), QStringLiteral("面积"));
    EXPECT_EQ(shownEntries().first(), QStringLiteral("header:其他学段"));
    // The total stays at 10 because the search spans all stages; changing stage only moves hits
    // between the two sections.
    EXPECT_EQ(sidebar->countText(), QStringLiteral("10 条"));
    EXPECT_EQ(captionText(), QStringLiteral("微积分 · 线代 · 概率"));
}

TEST_F(LibrarySidebarTest, ClickInsertsAtTheCaretAndSaysSoWithoutAHistoryRecord)
{
    makeSidebar();
    const int row = rowOfTitle(QStringLiteral("勾股定理"));
    // Stops here on -1, which would make the row lookups below meaningless.
    ASSERT_GE(row, 0);
    EXPECT_EQ(sidebar->listModel()->index(row).data(Qt::ToolTipRole).toString(), QStringLiteral("a^2+b^2 = c^2"));

    QTest::mouseClick(sidebar->listView()->viewport(), Qt::LeftButton, {}, centreOf(sidebar->listView(), row));
    EXPECT_EQ(inserted, QStringList{"a^2+b^2 = c^2"});
    EXPECT_EQ(model->statusMessage(), QStringLiteral("已插入「勾股定理」"));
    // A repeated click on the same row inserts again; it is not taken as a mere reselection.
    QTest::mouseClick(sidebar->listView()->viewport(), Qt::LeftButton, {}, centreOf(sidebar->listView(), row));
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_TRUE(history.items().isEmpty());

    // Headers insert nothing.
    QTest::mouseClick(sidebar->listView()->viewport(), Qt::LeftButton, {}, centreOf(sidebar->listView(), 0));
    EXPECT_EQ(inserted.size(), 2);

    L10nStore::shared().set(ResolvedLanguage::en);
    // Changing the store is followed by an explicit retranslate() so that the open sidebar takes
    // up the new language.
    sidebar->retranslate();
    // The Chinese title still finds the row in English, as the stored title does not change with
    // the language; only the title in the status message does.
    const int english = rowOfTitle(QStringLiteral("勾股定理"));
    QTest::mouseClick(sidebar->listView()->viewport(), Qt::LeftButton, {}, centreOf(sidebar->listView(), english));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Inserted “Pythagorean Theorem”"));
}

TEST_F(LibrarySidebarTest, EnglishInterface)
{
    // Set before the sidebar is built, so this covers construction in English rather than a later
    // switch.
    L10nStore::shared().set(ResolvedLanguage::en);
    makeSidebar();
    EXPECT_EQ(stages()->segments(), (QStringList{"Primary", "Middle", "High", "College"}));
    EXPECT_EQ(sidebar->findChild<QLabel*>(QStringLiteral("libraryTitle"))->text(), QStringLiteral("Common Formulas"));
    EXPECT_EQ(captionText(),
              QStringLiteral("Algebra · Geometry · Functions"));
    EXPECT_EQ(sidebar->countText(), QStringLiteral("17 formulas"));
    sidebar->setQuery(QStringLiteral("area"));
    const QStringList entries = shownEntries();
    // 10 formulas plus 2 headers. Asserted, not expected, because the fixed indices below would
    // run out of range on a shorter list. Rows 1 and 2 are the stage's own hits, row 3 the second
    // header, rows 4 to 11 the other eight.
    ASSERT_EQ(entries.size(), 12);
    EXPECT_EQ(entries[0], QStringLiteral("header:Middle School · 2 formulas"));
    EXPECT_EQ(entries[3], QStringLiteral("header:Other Levels"));
    EXPECT_EQ(entries[4], QStringLiteral("formula:Rectangle Area Elementary"));
    EXPECT_EQ(entries[11], QStringLiteral("formula:Triangle Area High School"));
    EXPECT_EQ(sidebar->countText(), QStringLiteral("10 formulas"));
}

// Every stage's caption shows whole in both languages: beside the title where it fits
// (Chinese), else on its own lines under it, inside the column.
TEST_F(LibrarySidebarTest, StageCaptionsAreNeverCut)
{
    for (const ResolvedLanguage language : {ResolvedLanguage::zhHans, ResolvedLanguage::en}) {
        L10nStore::shared().set(language);
        // Without this, makeSidebar() would make the model again while the sidebar built on the
        // previous one is still alive.
        sidebar.reset();
        makeSidebar();
        auto* title = sidebar->findChild<QLabel*>(QStringLiteral("libraryTitle"));
        auto* caption = sidebar->findChild<QLabel*>(QStringLiteral("libraryCaption"));
        for (const FormulaStage stage : FormulaStages::allCases()) {
            sidebar->setStage(stage);
            // Qt posts layout requests instead of acting on them at once. Delivering them here
            // makes the geometry below belong to the new caption, not the previous stage's.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString text = caption->text();
            SCOPED_TRACE(text.toStdString());
            const QRect at(caption->mapTo(sidebar.get(), QPoint(0, 0)), caption->size());
            EXPECT_GE(at.left(), 0);
            EXPECT_LE(at.right(), sidebar->width());
            // The caption shares the title's line when its top lies above the title's bottom edge.
            const bool beside = caption->geometry().top() < title->geometry().bottom();
            if (language == ResolvedLanguage::zhHans) {
                EXPECT_TRUE(beside);
            }
            // On one line, the label must be as wide as the full text; wrapped under the title, it
            // must be as tall as its text needs at that width.
            if (beside)
                EXPECT_GE(caption->width(), QFontMetrics(caption->font()).horizontalAdvance(text));
            else
                EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()));
        }
    }
    // The store outlives this fixture, so the language is put back for whatever runs next.
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}

TEST_F(LibrarySidebarTest, HoverTintsTheRowUnderThePointer)
{
    makeSidebar();
    QListView* list = sidebar->listView();
    QTest::mouseMove(list->viewport(), centreOf(list, 1));
    EXPECT_EQ(sidebar->hoveredFormulaID(), sidebar->listModel()->entry(1).formula->id);
    EXPECT_TRUE(sidebar->listModel()->index(1).data(LibraryListModel::HoveredRole).toBool());
    QTest::mouseMove(list->viewport(), centreOf(list, 2));
    EXPECT_EQ(sidebar->hoveredFormulaID(), sidebar->listModel()->entry(2).formula->id);
    // The row left behind has to lose its tint, or two rows would look hovered.
    EXPECT_FALSE(sidebar->listModel()->index(1).data(LibraryListModel::HoveredRole).toBool());
    // A header is no row: nothing is tinted over it.
    QTest::mouseMove(list->viewport(), centreOf(list, 0));
    EXPECT_FALSE(sidebar->hoveredFormulaID());
}

// The list by keys: Tab into it starts on the first formula, the arrows pass over the section
// headers, Enter or Space inserts the current formula as a click does.
TEST_F(LibrarySidebarTest, KeysOnTheListPassOverHeadersAndInsert)
{
    makeSidebar();
    sidebar->activateWindow();
    // Keyboard focus only takes effect in an active window, so nothing below is meaningful until
    // this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sidebar.get()));
    QListView* list = sidebar->listView();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list->currentIndex().row(), 1); // row 0 is the first section's header
    // Only a header lies above row 1, so the current row stays where it is.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 1);
    // Four presses go from row 1 through 2, 3 and 4, then jump over the header at 5 to land on 6.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    // Past the second header (row 5).
    EXPECT_EQ(list->currentIndex().row(), 6);
    const LibraryFormula formula = *sidebar->listModel()->entry(6).formula;
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(inserted, (QStringList{formula.latex, formula.latex}));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("已插入「%1」").arg(formula.displayTitle()));

    // Read out by title, another stage's hit with its stage.
    sidebar->setQuery(QStringLiteral("面积"));
    const int other = int(shownEntries().indexOf(QStringLiteral("formula:三角形面积 高中")));
    ASSERT_GE(other, 0);
    // The spoken text joins title and stage with a dot, unlike describe(), which puts a blank
    // between them.
    EXPECT_EQ(sidebar->listModel()->index(other).data(Qt::AccessibleTextRole).toString(), QStringLiteral("三角形面积 · 高中"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("常用公式"));
    EXPECT_EQ(stages()->accessibleName(), QStringLiteral("学段"));
}
