/*
 * Feeds formulas to FormulaCheck and compares the complete list of findings: severity, message,
 * range and order. Nearly all cases sit in one table, where a row with an empty list states that
 * the text must raise nothing. A separate test repeats a few findings in English, and a second
 * table covers environmentName(), which reads the braced name after \begin or \end. Ranges count
 * UTF-16 units from the start of the text, so editing a case's text usually means recounting its
 * positions.
 */
#include "L10nTestSupport.h"
#include "EditingPrinters.h"
#include "editing/FormulaCheck.h"

#include <gtest/gtest.h>

namespace {

using Severity = FormulaIssue::Severity;

// Takes the range first so that a row reads as position, length, message; FormulaIssue itself
// wants the message before the range.
FormulaIssue err(qsizetype location, qsizetype length, const QString& message)
{
    return {Severity::error, message, {location, length}};
}

FormulaIssue warn(qsizetype location, qsizetype length, const QString& message)
{
    return {Severity::warning, message, {location, length}};
}

// Shared by every case of an overlong equation; these messages are in Chinese, so the table
// depends on that being the language in effect.
const QString longLine = QStringLiteral("这条公式太长了，equation 单行放不下——套 \\begin{split}…\\end{split} 用 & 对齐分行");

// The opening takes 16 characters, so the body starts at 16: in a\\b the row break is reported at
// 17.
QString equation(const QString& body)
{
    return QStringLiteral(R"(\begin{equation})") + body + QStringLiteral(R"(\end{equation})");
}

struct CheckCase
{
    // Also becomes the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    QString text;
    // In the order reported, which is not always the order in the text.
    QList<FormulaIssue> expected;
};

// GoogleTest prints the parameter of a failing case; the name is enough, where the default would
// dump the struct's bytes.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class Check : public ::testing::TestWithParam<CheckCase>
{
};

// Comparing whole lists catches extra findings as well as missing ones.
TEST_P(Check, findsTheProblemsInOrder)
{
    EXPECT_EQ(FormulaCheck::issues(GetParam().text), GetParam().expected);
}

// Ranges that name an environment stop before the closing brace: \end{x} has 7 characters but is
// marked with 6. An unbalanced \left count has length 0 and sits at the first \left, or at 0 if
// there is none. Long equations warn from 60 visible characters on: 59 letters with blanks between
// them pass, and so do 59 letters each with a combining accent. In the long runs, 2000 carets end
// at 1999, while 1000 pairs of "_ " put the last underscore at 1998; the other marks count as
// followed by something.
INSTANTIATE_TEST_SUITE_P(
    FormulaCheck, Check,
    ::testing::Values(
        CheckCase{"empty", QString(), {}},
        CheckCase{"letter", QStringLiteral("x"), {}},
        CheckCase{"escapes", QStringLiteral(R"(\{ \$ \% \& \# \^ \_ \~ \})"), {}},
        CheckCase{"unclosedBrace", QStringLiteral("a{b"), {err(1, 1, QStringLiteral("这个 { 没有闭合"))}},
        CheckCase{"extraBrace", QStringLiteral("x}"), {err(1, 1, QStringLiteral("多出来一个 }"))}},
        // Row breaks.
        CheckCase{"rowBreakInAligned", QStringLiteral(R"(\begin{aligned}a\\b\end{aligned})"), {}},
        CheckCase{"rowBreakInCases", QStringLiteral(R"(\begin{cases}a\\b\end{cases})"), {}},
        CheckCase{"rowBreakInEquation", equation(QStringLiteral(R"(a\\b)")),
                  {warn(17, 2, QStringLiteral(R"(equation 是单行环境，\\ 在里面不换行——想分行请套 \begin{split}…\end{split} 或改用 aligned)"))}},
        CheckCase{"loneRowBreak", QStringLiteral(R"(a\\b)"),
                  {warn(1, 2, QStringLiteral(R"(公式里单独的 \\ 不换行——想分行请用 aligned 或 split 环境)"))}},
        // \left and \right.
        CheckCase{"arrowsAreNoDelimiters", QStringLiteral(R"(\leftarrow \rightarrow)"), {}},
        CheckCase{"leftClosedByDot", QStringLiteral(R"(\left( x \right.)"), {}},
        CheckCase{"leftAlone", QStringLiteral(R"(x \left( y)"), {warn(2, 0, QStringLiteral(R"(\left 和 \right 数量不一致（1/0）)"))}},
        CheckCase{"rightAlone", QStringLiteral(R"(x \right) y)"), {warn(0, 0, QStringLiteral(R"(\left 和 \right 数量不一致（0/1）)"))}},
        // Environments.
        CheckCase{"loneEnd", QStringLiteral(R"(\end{x})"), {err(0, 6, QStringLiteral(R"(多余的 \end{x})"))}},
        CheckCase{"mismatchConsumesTheBegin", QStringLiteral(R"(\begin{pmatrix}a\end{bmatrix})"),
                  {err(16, 12, QStringLiteral(R"(\begin{pmatrix} 配到了 \end{bmatrix})"))}},
        CheckCase{"unclosedEnvironment", QStringLiteral(R"(x \begin{cases}a)"),
                  {err(2, 1, QStringLiteral(R"(\begin{cases} 缺少 \end)"))}},
        CheckCase{"eqnarray", QStringLiteral(R"(\begin{eqnarray}a&b\end{eqnarray})"),
                  {warn(0, 15, QStringLiteral("eqnarray 的间距和对齐都有问题，建议改用 align"))}},
        CheckCase{"beginWithBlankIsNoEnvironment", QStringLiteral(R"(\begin {x} a)"), {}},
        CheckCase{"beginWithEmptyNameIsNoEnvironment", QStringLiteral(R"(\begin{}x)"), {}},
        CheckCase{"beginWithoutClosingBrace", QStringLiteral(R"(\begin{x)"), {err(6, 1, QStringLiteral("这个 { 没有闭合"))}},
        // Long equations: 60 non-blank characters, counted as the user sees them.
        CheckCase{"equationOf59", equation(QString(59, u'a')), {}},
        CheckCase{"equationOf60", equation(QString(60, u'a')), {warn(0, 8, longLine)}},
        CheckCase{"blanksDoNotCount", equation(QStringLiteral("a ").repeated(59) + QStringLiteral(" \n\t")), {}},
        CheckCase{"starredEquation", QStringLiteral(R"(\begin{equation*})") + QString(60, u'a') + QStringLiteral(R"(\end{equation*})"),
                  {warn(0, 8, longLine)}},
        CheckCase{"combiningMarksAreOneCharacter", equation(QStringLiteral("e\u0301").repeated(59)), {}},
        CheckCase{"chineseCharacters", equation(QString(60, u'\u8BBE')), {warn(0, 8, longLine)}},
        CheckCase{"splitInsideIsFine",
                  equation(QStringLiteral(R"(\begin{split})") + QString(60, u'a') + QStringLiteral(R"(\end{split})")), {}},
        CheckCase{"theWordAlignedAnywhere", equation(QString(60, u'a') + QStringLiteral("aligned")), {}},
        CheckCase{"longEquationClosedByAnotherName",
                  QStringLiteral(R"(\begin{equation})") + QString(60, u'a') + QStringLiteral(R"(\end{align})"),
                  {err(76, 10, QStringLiteral(R"(\begin{equation} 配到了 \end{align})")), warn(0, 8, longLine)}},
        // Scripts with nothing after them.
        CheckCase{"caretAtEnd", QStringLiteral("x^"), {err(1, 1, QStringLiteral("^ 后面没有内容"))}},
        CheckCase{"caretBeforeBlankAndBrace", QStringLiteral("x^ }"),
                  {err(1, 1, QStringLiteral("^ 后面没有内容")), err(3, 1, QStringLiteral("多出来一个 }"))}},
        CheckCase{"underscoreBeforeAmpersand", QStringLiteral(R"(\begin{matrix}a_&b\end{matrix})"),
                  {err(15, 1, QStringLiteral("_ 后面没有内容"))}},
        CheckCase{"emptyGroupIsContent", QStringLiteral("x^{}"), {}},
        // Long runs of marks and blanks: only the last mark before the blanks has nothing after it.
        CheckCase{"caretRunBeforeBlankRun", QString(2000, u'^') + QString(2000, u' '),
                  {err(1999, 1, QStringLiteral("^ 后面没有内容"))}},
        CheckCase{"spacedUnderscoresBeforeBlankRunAndBrace",
                  QStringLiteral("_ ").repeated(1000) + QString(1000, u' ') + QStringLiteral("}"),
                  {err(1998, 1, QStringLiteral("_ 后面没有内容")), err(3000, 1, QStringLiteral("多出来一个 }"))}},
        // Alignment marks and special characters.
        CheckCase{"ampersandOutside", QStringLiteral("a&b"),
                  {err(1, 1, QStringLiteral(R"(& 只能用在矩阵或 align 这类对齐环境里，普通公式里要写 \&)"))}},
        CheckCase{"ampersandInMatrix", QStringLiteral(R"(\begin{matrix}a&b\end{matrix})"), {}},
        CheckCase{"innermostEnvironmentCounts", equation(QStringLiteral(R"(\begin{aligned}a&b\end{aligned})")), {}},
        CheckCase{"percent", QStringLiteral("50%"),
                  {err(2, 1, QStringLiteral(R"(% 在 LaTeX 里是注释符，会吃掉后面的内容——要显示百分号请写 \%)"))}},
        CheckCase{"hash", QStringLiteral("#1"), {err(0, 1, QStringLiteral(R"(# 是宏参数符，要显示字面井号请写 \#)"))}},
        // Scan findings first, then open braces, open environments and the \left count.
        CheckCase{"endFindingsInOrder", QStringLiteral(R"(x} { \begin{cases}a \left()"),
                  {err(1, 1, QStringLiteral("多出来一个 }")), err(3, 1, QStringLiteral("这个 { 没有闭合")),
                   err(5, 1, QStringLiteral(R"(\begin{cases} 缺少 \end)")),
                   warn(20, 0, QStringLiteral(R"(\left 和 \right 数量不一致（1/0）)"))}},
        CheckCase{"trailingBackslashEndsTheScan", QStringLiteral("{x\\"), {err(0, 1, QStringLiteral("这个 { 没有闭合"))}},
        CheckCase{"astralCharacterCountsTwice", QStringLiteral("\U0001D400}"), {err(2, 1, QStringLiteral("多出来一个 }"))}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(FormulaCheck, MessagesFollowTheInterfaceLanguage)
{
    LanguageScope english(ResolvedLanguage::en);
    // Four faults in one text. The mismatched pair and the bare ^ are found during the scan, so
    // the ^ comes before the open brace although it stands after it; unclosed braces and the \left
    // count are only known at the end. The mismatch uses up its \begin, so no missing \end is
    // reported as well.
    const QList<FormulaIssue> found = FormulaCheck::issues(QStringLiteral(R"(\begin{pmatrix}\end{bmatrix}{ \left( x^)"));
    QStringList messages;
    for (const FormulaIssue& issue : found)
        messages.append(issue.message);
    EXPECT_EQ(messages, (QStringList{QStringLiteral(R"(\begin{pmatrix} paired with \end{bmatrix})"),
                                     QStringLiteral("^ has nothing after it"),
                                     QStringLiteral("This { is never closed"),
                                     QStringLiteral(R"(Unbalanced \left and \right (1/0))")}));
}

struct NameCase
{
    const char* name;
    QString text;
    // Index of the expected opening brace, not of the \begin or \end before it.
    qsizetype position;
    // Empty when no name may be found.
    std::optional<QString> environment;
    // An index into the whole text, not into the name; it is not compared when no name is
    // expected, so those rows just hold 0.
    qsizetype closingBrace;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnvironmentName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(EnvironmentName, takesTheBracedNameWhole)
{
    const NameCase& c = GetParam();
    const auto found = FormulaCheck::environmentName(c.text, c.position);
    // Stops the test on a disagreement, so both optionals hold a value wherever they are
    // dereferenced below.
    ASSERT_EQ(found.has_value(), c.environment.has_value());
    if (found) {
        EXPECT_EQ(found->name, *c.environment);
        EXPECT_EQ(found->closingBrace, c.closingBrace);
    }
}

// In "x{ a b }" the brace opens at 1 and closes at 7, and the blanks stay part of the name. The
// brace must be exactly at the position: a blank before it gives nothing, as do an empty name, a
// missing closing brace and a position equal to the text's length.
INSTANTIATE_TEST_SUITE_P(
    FormulaCheck, EnvironmentName,
    ::testing::Values(NameCase{"plain", QStringLiteral("{abc}x"), 0, QStringLiteral("abc"), 4},
                      NameCase{"blanksKept", QStringLiteral("x{ a b }"), 1, QStringLiteral(" a b "), 7},
                      NameCase{"noBrace", QStringLiteral(" {a}"), 0, std::nullopt, 0},
                      NameCase{"emptyName", QStringLiteral("{}"), 0, std::nullopt, 0},
                      NameCase{"unclosed", QStringLiteral("{abc"), 0, std::nullopt, 0},
                      NameCase{"pastEnd", QStringLiteral("{a}"), 3, std::nullopt, 0}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

} // namespace
