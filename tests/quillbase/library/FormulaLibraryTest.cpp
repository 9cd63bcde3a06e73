/*
 * Checks the built-in formula collection and the search over it. FormulaStages lists the stages,
 * FormulaLibrary::groups gives the groups of one stage, and each group holds its formulas;
 * allFormulas flattens that tree for checks on sizes, ids and LaTeX. Source texts are Chinese, and
 * display texts and search matches follow the current language, which the tests change through
 * LanguageScope. Search results are compared as "stage/title" strings, so both the set of hits and
 * their order count.
 */
#include "L10nTestSupport.h"
#include "QStringPrinter.h"
#include "l10n/L10n.h"
#include "l10n/L10nTables.h"
#include "library/FormulaLibrary.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Walks stages, then groups, then formulas, so the list is in library order.
QList<LibraryFormula> allFormulas()
{
    QList<LibraryFormula> all;
    for (FormulaStage stage : FormulaStages::allCases())
        for (const LibraryGroup& group : FormulaLibrary::groups(stage))
            all += group.formulas;
    return all;
}

// "stage/title" of each hit, in order.
QStringList hitNames(const QString& query)
{
    // Uses the raw stage value and the source title, neither of them translated, so one expected
    // list can serve searches in both languages.
    QStringList names;
    for (const LibraryHit& hit : FormulaLibrary::search(query))
        names.append(FormulaStages::rawValue(hit.stage) + QLatin1Char('/') + hit.formula.title);
    return names;
}

} // namespace

TEST(FormulaLibrary, StagesGroupsAndSizes)
{
    // One inner list per stage with the formula count of each group. The stages add up to 17, 17,
    // 26 and 18, which gives the 78 formulas below, and the 3, 5, 6 and 4 groups give the 18 ids.
    // Adding a formula or a group means changing these numbers together.
    const QList<QList<int>> expected = {{7, 5, 5}, {4, 3, 4, 4, 2}, {5, 3, 4, 6, 4, 4}, {6, 4, 4, 4}};
    const QList<FormulaStage> stages = FormulaStages::allCases();
    // Stops the test here if the count differs, because the loop indexes both lists up to 3.
    ASSERT_EQ(stages.size(), 4);
    QSet<QString> groupIDs;
    for (int i = 0; i < 4; ++i) {
        QList<int> sizes;
        for (const LibraryGroup& group : FormulaLibrary::groups(stages[i])) {
            sizes.append(int(group.formulas.size()));
            EXPECT_EQ(group.id, group.title);
            groupIDs.insert(group.id);
        }
        EXPECT_EQ(sizes, expected[i]) << i;
    }
    // A set drops duplicates, so 18 also proves that no group title is used twice, even in
    // different stages.
    EXPECT_EQ(groupIDs.size(), 18);

    const QList<LibraryFormula> all = allFormulas();
    ASSERT_EQ(all.size(), 78);
    QSet<QString> ids;
    for (const LibraryFormula& f : all) {
        ids.insert(f.id);
        // The title alone would not do as an id: 三角形面积 occurs in two stages, and only the LaTeX
        // part tells the two apart.
        EXPECT_EQ(f.id, f.latex + QLatin1Char('|') + f.title);
        EXPECT_TRUE(f.keywords.size() >= 1 && f.keywords.size() <= 3) << qPrintable(f.title);
    }
    EXPECT_EQ(ids.size(), 78);
}

TEST(FormulaLibrary, StageRawValuesAndDisplayTexts)
{
    const QStringList raws = {"primary", "junior", "senior", "college"};
    for (qsizetype i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(FormulaStages::rawValue(FormulaStages::allCases()[i]), raws[i]);
        EXPECT_EQ(FormulaStages::fromRawValue(raws[i]), FormulaStages::allCases()[i]);
    }
    // Raw values are matched with their exact case, and an empty string is no stage either.
    EXPECT_FALSE(FormulaStages::fromRawValue(QStringLiteral("Junior")));
    EXPECT_FALSE(FormulaStages::fromRawValue(QString()));

    EXPECT_EQ(FormulaStages::title(FormulaStage::junior), QStringLiteral("初中"));
    EXPECT_EQ(FormulaStages::shortTitle(FormulaStage::junior), QStringLiteral("初中"));
    EXPECT_EQ(FormulaStages::caption(FormulaStage::junior), QStringLiteral("代数 · 几何 · 函数"));
    // The lines above need Chinese as the current language. From here on the same calls must give
    // English, with no stage or group object built anew for it.
    const LanguageScope english(ResolvedLanguage::en);
    EXPECT_EQ(FormulaStages::title(FormulaStage::junior), QStringLiteral("Middle School"));
    EXPECT_EQ(FormulaStages::shortTitle(FormulaStage::junior), QStringLiteral("Middle"));
    EXPECT_EQ(FormulaStages::title(FormulaStage::primary), QStringLiteral("Elementary"));
    EXPECT_EQ(FormulaStages::shortTitle(FormulaStage::primary), QStringLiteral("Primary"));
    EXPECT_EQ(FormulaStages::caption(FormulaStage::college), QStringLiteral("Calculus · Linear Algebra · Probability"));
    EXPECT_EQ(FormulaLibrary::groups(FormulaStage::junior).first().displayTitle(), QStringLiteral("Multiplication Formulas"));
    EXPECT_EQ(FormulaLibrary::groups(FormulaStage::junior)[2].formulas.first().displayTitle(),
              QStringLiteral("Pythagorean Theorem"));
}

// Backslash sequences that an ordinary literal would turn into control characters or drop.
TEST(FormulaLibrary, LaTeXIsExact)
{
    const QList<LibraryFormula> all = allFormulas();
    // Returns the first formula with the title, so the cases below need titles that occur once. An
    // unknown title gives an empty string, which fails the comparison.
    auto latexOf = [&](const QString& title) {
        for (const LibraryFormula& f : all)
            if (f.title == title)
                return f.latex;
        return QString();
    };
    // Without raw strings "\frac" would begin with a form feed, "\times" with a tab and "\vec"
    // with a vertical tab. The double backslash in the determinant is two real characters, the
    // LaTeX row break.
    const struct { const char* title; const char* latex; } cases[] = {
        {"分数乘法", R"(\frac{a}{b}\times\frac{c}{d}=\frac{ac}{bd})"},
        {"导数定义", R"(f'(x) = \lim_{\Delta x\to 0}\frac{f(x+\Delta x)-f(x)}{\Delta x})"},
        {"数量积", R"(\vec{a}\cdot\vec{b} = |\vec{a}||\vec{b}|\cos\theta)"},
        {"二阶行列式", R"(\begin{vmatrix}a & b\\ c & d\end{vmatrix} = ad-bc)"},
        {"二次函数顶点", R"(\left(-\frac{b}{2a},\ \frac{4ac-b^2}{4a}\right))"},
        {"正态分布密度", R"(f(x) = \frac{1}{\sqrt{2\pi}\sigma}e^{-\frac{(x-\mu)^2}{2\sigma^2}})"},
        {"贝叶斯公式", R"(P(A\mid B) = \frac{P(B\mid A)P(A)}{P(B)})"},
        {"一阶线性通解", R"(y = e^{-\int P\,dx}\left(\int Q\,e^{\int P\,dx}dx + C\right))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(latexOf(QString::fromUtf8(c.title)), QString::fromUtf8(c.latex)) << c.title;

    for (const LibraryFormula& f : all) {
        // No "$": nothing would be taken for a caret stop on insertion.
        EXPECT_FALSE(f.latex.contains(QLatin1Char('$'))) << qPrintable(f.title);
        // Covers the formulas that have no case above: a wrongly escaped literal anywhere in the
        // library leaves a control character behind.
        for (QChar c : f.latex)
            EXPECT_FALSE(c.category() == QChar::Other_Control) << qPrintable(f.title) << " U+" << int(c.unicode());
    }
}

// Every text the library shows has its own English row (not a template, not itself).
TEST(FormulaLibrary, EveryDisplayTextHasAnEnglishRow)
{
    const QHash<QString, QString>& data = EnglishDataStrings::values();
    QStringList texts;
    for (FormulaStage stage : FormulaStages::allCases()) {
        texts << FormulaStages::sourceTitle(stage) << FormulaStages::sourceCaption(stage);
        // A stage title needs a second, short English form besides its full one: 小学 is
        // "Elementary" in one table and "Primary" in the other.
        EXPECT_TRUE(L10nTables::enShort().contains(FormulaStages::sourceTitle(stage)));
        for (const LibraryGroup& group : FormulaLibrary::groups(stage)) {
            texts << group.title;
            for (const LibraryFormula& f : group.formulas)
                texts << f.title << f.keywords;
        }
    }
    for (const QString& text : texts) {
        // The assertion has to come first. For an absent key value() returns an empty string,
        // which differs from the text and would let the next check pass.
        ASSERT_TRUE(data.contains(text)) << qPrintable(text);
        EXPECT_NE(data.value(text), text);
    }
}

// One search with its language and the expected hits in the form hitNames produces. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct SearchCase
{
    const char* name;
    ResolvedLanguage language;
    QString query;
    QStringList expected;
};

class LibrarySearchTest : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(LibrarySearchTest, findsInLibraryOrder)
{
    // Must be in place before the first search, since the current language decides which texts can
    // match.
    const LanguageScope scope(GetParam().language);
    const QStringList names = hitNames(GetParam().query);
    EXPECT_EQ(names, GetParam().expected);
    QSet<QString> ids;
    // Titles may repeat, so duplicates are counted by id: a formula that matches by title, keyword
    // and LaTeX at once must still be listed once.
    for (const LibraryHit& hit : FormulaLibrary::search(GetParam().query))
        ids.insert(hit.formula.id);
    EXPECT_EQ(ids.size(), names.size()) << "a formula listed twice";
}

const QStringList kDerivatives = {"senior/幂函数求导", "senior/指数函数求导", "senior/对数函数求导",
                                  "senior/正弦函数求导", "college/变上限积分求导"};
// Expected for 面积 in Chinese and for "area" in English. With Chinese current "area" finds nothing,
// so English texts are searched only while English is the language.
const QStringList kAreas = {"primary/长方形面积", "primary/正方形面积", "primary/三角形面积",
                            "primary/平行四边形面积", "primary/梯形面积", "primary/圆的面积",
                            "primary/长方体表面积", "junior/扇形面积", "junior/相似面积比",
                            "senior/三角形面积"};

// The cases fix the query rules. Blanks, tabs and the ideographic space U+3000 are trimmed at the
// ends and leave an empty query without hits, but a line break is kept, so "求导\n" finds nothing.
// Case is ignored, which lets "SIN" match "\sin" in the LaTeX. Chinese source texts stay
// searchable in English.
INSTANTIATE_TEST_SUITE_P(
    FormulaLibrary, LibrarySearchTest,
    ::testing::Values(
        SearchCase{"empty", ResolvedLanguage::zhHans, QString(), {}},
        SearchCase{"blanksAndTabs", ResolvedLanguage::zhHans, QStringLiteral(" \t\u3000 "), {}},
        SearchCase{"keyword", ResolvedLanguage::zhHans, QStringLiteral("勾股"), {"junior/勾股定理"}},
        SearchCase{"keywordOnly", ResolvedLanguage::zhHans, QStringLiteral("因式分解"), {"junior/平方差"}},
        SearchCase{"derivatives", ResolvedLanguage::zhHans, QStringLiteral("求导"), kDerivatives},
        SearchCase{"blanksTrimmed", ResolvedLanguage::zhHans, QStringLiteral("\u3000求导\t"), kDerivatives},
        SearchCase{"lineBreakStays", ResolvedLanguage::zhHans, QStringLiteral("求导\n"), {}},
        SearchCase{"areaChinese", ResolvedLanguage::zhHans, QStringLiteral("面积"), kAreas},
        SearchCase{"areaLatinInChinese", ResolvedLanguage::zhHans, QStringLiteral("area"), {}},
        SearchCase{"areaLatinInEnglish", ResolvedLanguage::en, QStringLiteral("area"), kAreas},
        SearchCase{"chineseInEnglish", ResolvedLanguage::en, QStringLiteral("勾股"), {"junior/勾股定理"}},
        SearchCase{"capitalsThroughLaTeX", ResolvedLanguage::zhHans, QStringLiteral("SIN"),
                   {"senior/同角平方关系", "senior/和角公式", "senior/二倍角正弦", "senior/二倍角余弦",
                    "senior/辅助角公式", "senior/正弦定理", "senior/三角形面积", "senior/正弦函数求导"}},
        SearchCase{"repeatedTitle", ResolvedLanguage::zhHans, QStringLiteral("三角形面积"),
                   {"primary/三角形面积", "senior/三角形面积"}},
        SearchCase{"backslashCommand", ResolvedLanguage::zhHans, QStringLiteral("\\vec"), {"senior/数量积"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(FormulaLibrary, SearchCarriesStageAndFormula)
{
    // Both hits have the same title, so only the stage and the formula itself can tell them apart.
    const QList<LibraryHit> hits = FormulaLibrary::search(QStringLiteral("三角形面积"));
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].stage, FormulaStage::primary);
    EXPECT_EQ(hits[0].formula, FormulaLibrary::groups(FormulaStage::primary)[0].formulas[2]);
    EXPECT_EQ(hits[1].stage, FormulaStage::senior);
    EXPECT_EQ(hits[1].formula, FormulaLibrary::groups(FormulaStage::senior)[1].formulas[2]);
    EXPECT_NE(hits[0].formula, hits[1].formula);
}
