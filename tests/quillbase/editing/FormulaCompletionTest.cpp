/*
 * Checks the two halves of command completion: finding the command that ends at the caret, and
 * listing catalogue commands that continue it. A table drives the range half, each row giving a
 * text, a caret and the range expected; plain assertions cover the listing. The halves meet in odd
 * input: a range may be found for which nothing is offered, as with a lone backslash or two
 * commands run together.
 */
#include "EditingPrinters.h"
#include "editing/FormulaCompletion.h"

#include <gtest/gtest.h>

namespace {

struct RangeCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits or underscores.
    const char* name;
    QString text;
    qsizetype caret;
    // Start and length; nullopt means there is no command before the caret.
    std::optional<TextRange> expected;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandRange : public ::testing::TestWithParam<RangeCase>
{
};

// The range ends at the caret, not at the end of the word: in `x+\frac{}` with the caret at 5 it
// is {2, 3}, which covers `\fr`. A caret past the end counts as the end, so 9 in `\pi` gives {0,
// 3}.
TEST_P(CommandRange, widensToTheWholeCommand)
{
    EXPECT_EQ(FormulaCompletion::commandRange(GetParam().text, GetParam().caret), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    FormulaCompletion, CommandRange,
    ::testing::Values(RangeCase{"command", QStringLiteral(R"(\fra)"), 4, TextRange{0, 4}},
                      RangeCase{"afterDigit", QStringLiteral(R"(2\al)"), 4, TextRange{1, 3}},
                      RangeCase{"letterBeforeBackslash", QStringLiteral(R"(a\al)"), 4, std::nullopt},
                      RangeCase{"twoCommandsTakenWhole", QStringLiteral(R"(\alpha\be)"), 9, TextRange{0, 9}},
                      RangeCase{"caretInside", QStringLiteral(R"(x+\frac{})"), 5, TextRange{2, 3}},
                      RangeCase{"loneBackslash", QStringLiteral(R"(x \)"), 3, TextRange{2, 1}},
                      RangeCase{"plainWord", QStringLiteral("fra"), 3, std::nullopt},
                      RangeCase{"afterBlank", QStringLiteral(R"(\alpha )"), 7, std::nullopt},
                      RangeCase{"emptyText", QString(), 0, std::nullopt},
                      RangeCase{"caretPastEnd", QStringLiteral(R"(\pi)"), 9, TextRange{0, 3}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(FormulaCompletion, OffersCatalogueCommandsByPrefix)
{
    EXPECT_EQ(FormulaCompletion::commands(uR"(\fra)"), QStringList{QStringLiteral(R"(\frac)")});
    // Catalogue order, shorter first; the typed command itself is not offered.
    EXPECT_EQ(FormulaCompletion::commands(uR"(\in)"), (QStringList{R"(\inf)", R"(\int)", R"(\infty)"}));
    EXPECT_EQ(FormulaCompletion::commands(uR"(\Long)"), (QStringList{R"(\Longrightarrow)", R"(\Longleftrightarrow)"}));
    // Case matters; a lone backslash, a plain word or an unknown command offer nothing.
    EXPECT_TRUE(FormulaCompletion::commands(uR"(\Alp)").isEmpty());
    EXPECT_TRUE(FormulaCompletion::commands(uR"(\)").isEmpty());
    EXPECT_TRUE(FormulaCompletion::commands(u"fra").isEmpty());
    EXPECT_TRUE(FormulaCompletion::commands(uR"(\alpha\be)").isEmpty());
}

} // namespace
