/*
 * Checks the two steps that turn recognised handwriting into text fit for a formula: stripping the
 * wrapping a recogniser may add, and adding blanks where the result meets its neighbours. Each
 * step has its own table and is tested alone, with no state between cases. Both work on the edges
 * of the text, and both judge a character together with its combining marks.
 */
#include "editing/HandwritingText.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    QString input;
    // An empty string is a valid outcome, given for blank input or a fence around nothing.
    QString expected;
};

class NormalizeTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(NormalizeTest, cleansRecognitionResult)
{
    EXPECT_EQ(HandwritingText::normalize(GetParam().input), GetParam().expected);
}

// Wrapping comes off from the outside in: outer blanks, then the code fence with its language
// word, then the math delimiters and the blanks inside them. So the fenced `\(\frac{1}{2}\)` loses
// both layers. Delimiters go as a pair with something between them; a single one, or a pair around
// nothing, stays.
INSTANTIATE_TEST_SUITE_P(
    HandwritingText, NormalizeTest,
    ::testing::Values(
        Case{"inlineDelimiters", QStringLiteral("\\(x^2\\)"), QStringLiteral("x^2")},
        Case{"bareDelimitersStay", QStringLiteral("\\(\\)"), QStringLiteral("\\(\\)")},
        Case{"spacesInsideDelimitersTrimmed", QStringLiteral("\\(  a+b \n\\)"), QStringLiteral("a+b")},
        Case{"fencedBlock", QStringLiteral("```latex\n\\(\\frac{1}{2}\\)\n```"), QStringLiteral("\\frac{1}{2}")},
        Case{"fencedDisplayMath", QStringLiteral("```\n$$E=mc^2$$\n```\n"), QStringLiteral("E=mc^2")},
        Case{"displayBrackets", QStringLiteral("  \\[ y \\]  "), QStringLiteral("y")},
        Case{"onlyOneSide", QStringLiteral("\\(x"), QStringLiteral("\\(x")},
        Case{"fenceAroundNothing", QStringLiteral("```\n```"), QString()},
        Case{"blank", QStringLiteral(" \n\t "), QString()},
        // A combining mark on the "(" makes it a different character: no delimiter.
        Case{"combiningMarkOnParen", QStringLiteral("\\(\u0301x\\)"), QStringLiteral("\\(\u0301x\\)")},
        Case{"unicodeKept", QStringLiteral("\\(\u03b1+\u8bbe\\)"), QStringLiteral("\u03b1+\u8bbe")}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct DecoratedCase
{
    const char* name;
    QString text;
    // The formula text just before the insertion point; empty when there is none.
    QString left;
    // The formula text just after the insertion point.
    QString right;
    QString expected;
};

class DecoratedTest : public ::testing::TestWithParam<DecoratedCase>
{
};

TEST_P(DecoratedTest, spacesTheResultAgainstItsNeighbours)
{
    const DecoratedCase& c = GetParam();
    EXPECT_EQ(HandwritingText::decorated(c.text, c.left, c.right), c.expected);
}

// A blank is added where two terms would touch: "2x" before `\alpha` gives ` \alpha`, so the
// result stays apart from the "x". Openers, operators and existing blanks need none, whether the
// blank belongs to the neighbour or to the text itself. A blank text gives nothing, even between
// two letters.
INSTANTIATE_TEST_SUITE_P(
    HandwritingText, DecoratedTest,
    ::testing::Values(
        DecoratedCase{"afterTerm", QStringLiteral(R"(\alpha)"), QStringLiteral("2x"), QString(), QStringLiteral(R"( \alpha)")},
        DecoratedCase{"afterOpener", QStringLiteral(R"(\alpha)"), QStringLiteral("("), QString(), QStringLiteral(R"(\alpha)")},
        DecoratedCase{"operatorStartsNoTerm", QStringLiteral("+b"), QStringLiteral("a"), QString(), QStringLiteral("+b")},
        DecoratedCase{"beforeTerm", QStringLiteral("y^{2}"), QString(), QStringLiteral("x"), QStringLiteral("y^{2} ")},
        DecoratedCase{"beforeOperator", QStringLiteral("y^{2}"), QString(), QStringLiteral("+1"), QStringLiteral("y^{2}")},
        DecoratedCase{"bothSides", QStringLiteral(" x "), QStringLiteral("a)"), QStringLiteral(R"(\beta)"), QStringLiteral(" x ")},
        DecoratedCase{"blankIsNothing", QStringLiteral("  \n "), QStringLiteral("a"), QStringLiteral("b"), QString()},
        DecoratedCase{"chineseIsALetter", QStringLiteral("x"), QStringLiteral("\u8BBE"), QString(), QStringLiteral(" x")},
        DecoratedCase{"otherNumbersCount", QStringLiteral("x"), QStringLiteral("\u00BD"), QString(), QStringLiteral(" x")},
        // The character before is judged whole: a letter with its accent.
        DecoratedCase{"combiningMarkEndsTerm", QStringLiteral("x"), QStringLiteral("e\u0301"), QString(), QStringLiteral(" x")},
        DecoratedCase{"blankBeforeNeedsNone", QStringLiteral("x"), QStringLiteral("a "), QStringLiteral(" b"), QStringLiteral("x")}),
    [](const ::testing::TestParamInfo<DecoratedCase>& info) { return std::string(info.param.name); });

} // namespace
