/*
 * Checks how a snippet with "$" markers becomes formula text, and how that text replaces a range
 * of an existing formula. The first table expands a snippet alone, giving offsets from the
 * snippet's own start; the second applies the fraction snippet to a text, so the same offsets
 * reappear moved by the place of insertion. The remaining tests cover line breaks and caret
 * positions, where several code units can form one unit that must not be split.
 */
#include "EditingPrinters.h"
#include "editing/FormulaEditing.h"

#include <gtest/gtest.h>

namespace {

struct ExpansionCase
{
    // Also serves as the test name suffix, so it has to be unique within the table.
    const char* name;
    QString snippet;
    QString selection;
    // Holds the expanded text, the caret offset, and the stops as start and length, all counted
    // from the start of the expansion.
    FormulaInsertion expected;
};

void PrintTo(const ExpansionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Expansion : public ::testing::TestWithParam<ExpansionCase>
{
};

TEST_P(Expansion, removesMarkersFillsTheFirstStopAndPlacesTheCaret)
{
    // One comparison covers text, caret and stops together, so a right text with a misplaced stop
    // still fails.
    EXPECT_EQ(FormulaEditing::insertion(GetParam().snippet, GetParam().selection), GetParam().expected);
}

// Shared by both tables. With its markers removed, the first stop sits at 6, right after `\frac{`.
const QString fraction = QStringLiteral(R"(\frac{$1}{$2}$0)");

// The caret goes to the first empty stop, else to the first "$0", else to the end. For the
// fraction with "x+1", the first stop is {6, 3}; the text then runs past `}{`, so the second is at
// 6 + 3 + 2 = 11, and being empty it takes the caret. Stops are listed in text order whatever
// their digits. A "$" with no marker value after it stays as text.
INSTANTIATE_TEST_SUITE_P(
    FormulaEditing, Expansion,
    ::testing::Values(
        ExpansionCase{"empty", QString(), QString(), {QString(), 0, {}}},
        ExpansionCase{"fractionEmptySelection", fraction, QString(), {QStringLiteral(R"(\frac{}{})"), 6, {{6, 0}, {8, 0}}}},
        ExpansionCase{"fractionTakesSelection", fraction, QStringLiteral("x+1"),
                      {QStringLiteral(R"(\frac{x+1}{})"), 11, {{6, 3}, {11, 0}}}},
        ExpansionCase{"fractionTakesOneLetter", fraction, QStringLiteral("x"),
                      {QStringLiteral(R"(\frac{x}{})"), 9, {{6, 1}, {9, 0}}}},
        // No empty stop: the caret goes to the "$0" mark.
        ExpansionCase{"rootFilled", QStringLiteral(R"(\sqrt{$1}$0)"), QStringLiteral("2"),
                      {QStringLiteral(R"(\sqrt{2})"), 8, {{6, 1}}}},
        ExpansionCase{"noMarkers", QStringLiteral("E=mc^2"), QString(), {QStringLiteral("E=mc^2"), 6, {}}},
        ExpansionCase{"noMarkersReplaceSelection", QStringLiteral(R"(\alpha)"), QStringLiteral("a"),
                      {QStringLiteral(R"(\alpha)"), 6, {}}},
        ExpansionCase{"escapedDollar", QStringLiteral(R"(\$$0)"), QString(), {QStringLiteral(R"(\$)"), 2, {}}},
        ExpansionCase{"trailingDollar", QStringLiteral("x$"), QString(), {QStringLiteral("x$"), 2, {}}},
        ExpansionCase{"dollarThenStop", QStringLiteral("$$1"), QString(), {QStringLiteral("$"), 1, {{1, 0}}}},
        ExpansionCase{"dollarBeforeLetter", QStringLiteral("$a$0"), QString(), {QStringLiteral("$a"), 2, {}}},
        // Only the first "$1" takes the selection.
        ExpansionCase{"secondOneIsEmpty", QStringLiteral("$1+$1"), QStringLiteral("a"),
                      {QStringLiteral("a+"), 2, {{0, 1}, {2, 0}}}},
        // "$2" never takes the selection: it is replaced by nothing.
        ExpansionCase{"twoDropsSelection", QStringLiteral("($2)"), QStringLiteral("a"), {QStringLiteral("()"), 1, {{1, 0}}}},
        ExpansionCase{"secondCaretMarkIgnored", QStringLiteral("x$0y$0z"), QString(), {QStringLiteral("xyz"), 1, {}}},
        ExpansionCase{"digitsDoNotOrderStops", QStringLiteral("$3a$1b$3"), QString(),
                      {QStringLiteral("ab"), 0, {{0, 0}, {1, 0}, {2, 0}}}},
        // Whole-number values beyond ASCII digits mark stops too.
        ExpansionCase{"fullwidthDigit", QStringLiteral("a$\uFF11b"), QString(), {QStringLiteral("ab"), 1, {{1, 0}}}},
        ExpansionCase{"circledDigit", QStringLiteral("a$\u2460b"), QString(), {QStringLiteral("ab"), 1, {{1, 0}}}},
        ExpansionCase{"hanNumeral", QStringLiteral("a$\u4E09b"), QString(), {QStringLiteral("ab"), 1, {{1, 0}}}},
        ExpansionCase{"hanZeroIsCaret", QStringLiteral("a$\u3007b"), QString(), {QStringLiteral("ab"), 1, {}}},
        ExpansionCase{"valueAboveNine", QStringLiteral("a$\u2469"), QString(), {QStringLiteral("a$\u2469"), 3, {}}},
        ExpansionCase{"fraction", QStringLiteral("a$\u00BD"), QString(), {QStringLiteral("a$\u00BD"), 3, {}}},
        ExpansionCase{"twoDigitsAreStopThenDigit", QStringLiteral("$10"), QString(), {QStringLiteral("0"), 0, {{0, 0}}}},
        // Read by characters: a digit or a dollar carrying a combining mark is no marker.
        ExpansionCase{"digitWithMark", QStringLiteral("$1\u0301"), QString(), {QStringLiteral("$1\u0301"), 3, {}}},
        ExpansionCase{"dollarWithMark", QStringLiteral("$\u03011"), QString(), {QStringLiteral("$\u03011"), 3, {}}},
        // Offsets are UTF-16: a character beyond the BMP counts twice.
        ExpansionCase{"astralSelection", fraction, QStringLiteral("\U0001D400b"),
                      {QStringLiteral("\\frac{\U0001D400b}{}"), 11, {{6, 3}, {11, 0}}}},
        ExpansionCase{"astralInTemplate", QStringLiteral("\U0001D49C$1"), QString(),
                      {QStringLiteral("\U0001D49C"), 2, {{2, 0}}}}),
    [](const ::testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.name); });

struct ApplyCase
{
    const char* name;
    QString text;
    // Start and length of the text to replace; values outside the text are allowed here and get
    // clamped.
    TextRange range;
    // Holds the whole new text, the selection as a range of length 0 at the caret, and the stops
    // counted from the start of that text.
    FormulaEdit expected;
};

void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class Apply : public ::testing::TestWithParam<ApplyCase>
{
};

// The replaced text itself becomes the selection that fills the first stop. In "ab x cd" the range
// {3, 1} picks "x", whose expansion has stops {6, 1} and {9, 0}; adding the start 3 gives {9, 1}
// and {12, 0}.
TEST_P(Apply, replacesTheClampedRangeAndShiftsTheStops)
{
    EXPECT_EQ(FormulaEditing::apply(fraction, GetParam().text, GetParam().range), GetParam().expected);
}

// Clamping moves the start into the text first, then cuts the length to what is left: {100, 5} on
// "ab" becomes {2, 0}, {1, 100} on "abc" takes "bc", and {-4, -1} becomes {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    FormulaEditing, Apply,
    ::testing::Values(
        ApplyCase{"middle", QStringLiteral("ab x cd"), {3, 1},
                  {QStringLiteral(R"(ab \frac{x}{} cd)"), {12, 0}, {{9, 1}, {12, 0}}}},
        ApplyCase{"caretOnly", QStringLiteral("ab"), {1, 0}, {QStringLiteral(R"(a\frac{}{}b)"), {7, 0}, {{7, 0}, {9, 0}}}},
        ApplyCase{"locationPastEnd", QStringLiteral("ab"), {100, 5}, {QStringLiteral(R"(ab\frac{}{})"), {8, 0}, {{8, 0}, {10, 0}}}},
        ApplyCase{"lengthPastEnd", QStringLiteral("abc"), {1, 100}, {QStringLiteral(R"(a\frac{bc}{})"), {11, 0}, {{7, 2}, {11, 0}}}},
        ApplyCase{"negative", QStringLiteral("ab"), {-4, -1}, {QStringLiteral(R"(\frac{}{}ab)"), {6, 0}, {{6, 0}, {8, 0}}}}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(FormulaEditing, LineBreaksNormalised)
{
    // CR LF must count as one break, not two; a lone CR and the Unicode line and paragraph
    // separators also become "\n", even at the very end.
    EXPECT_EQ(FormulaEditing::normalizedLineBreaks(QStringLiteral("a\r\nb\rc\u2028d\u2029e\nf\r")),
              QStringLiteral("a\nb\nc\nd\ne\nf\n"));
    // The first CR stands alone and the second pairs with the LF, hence two breaks and not three.
    EXPECT_EQ(FormulaEditing::normalizedLineBreaks(QStringLiteral("\r\r\n")), QStringLiteral("\n\n"));
    // A no-break space is not a line break, so it survives untouched.
    const QString plain = QStringLiteral("x\n\u00A0y");
    EXPECT_EQ(FormulaEditing::normalizedLineBreaks(plain), plain);
}

} // namespace

namespace {

TEST(FormulaEditing, CaretInReplacedTextStaysOnACharacterBoundary)
{
    // Offsets in UTF-16 units: the astral letter takes 2 and 3, "c" 4, "e" 5 with its marks at 6
    // and 7, "f" 8, CR 9, LF 10 and "g" 11, for a length of 12.
    const QString text = QStringLiteral("ab\U0001D400ce\u0301\u0327f\r\ng");
    struct Case
    {
        qsizetype caret;
        // A caret inside a character moves back to its start, never forward: 7 becomes 5, the
        // place of "e".
        qsizetype expected;
    };
    // Inside the surrogate pair (3), between "e" and its marks (6, 7), between CR and LF (10),
    // past the end; boundaries stay as they are.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 2}, Case{4, 4}, Case{6, 5}, Case{7, 5}, Case{8, 8},
                         Case{10, 9}, Case{11, 11}, Case{40, 12}, Case{-3, 0}})
        EXPECT_EQ(FormulaEditing::caretInReplacedText(text, c.caret), c.expected) << c.caret;
}

} // namespace
