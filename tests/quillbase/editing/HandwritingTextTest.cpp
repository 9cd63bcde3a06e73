#include "editing/HandwritingText.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    QString input;
    QString expected;
};

class NormalizeTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(NormalizeTest, cleansRecognitionResult)
{
    EXPECT_EQ(HandwritingText::normalize(GetParam().input), GetParam().expected);
}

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
