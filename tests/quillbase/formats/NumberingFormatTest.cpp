/*
 * Checks how the format of an equation number is written as a template, rendered with actual
 * numbers and read back. A template holds tokens such as {C1}, a letter for the part and a digit
 * for its style. With simple set, the template is built from the separate fields; otherwise it
 * comes from the free text in advanced. Parsing gives back a simple format or nothing, and the
 * last test joins building and parsing into a round trip.
 */
#include "formats/NumberingFormat.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// Clearing simple makes the given text the template itself, so the render cases can use texts that
// the fields could not produce.
NumberingFormat advanced(const QString& text)
{
    NumberingFormat f;
    f.simple = false;
    f.advanced = text;
    return f;
}

// A refused text is recorded as a failure and replaced by the default format, so callers can go on
// reading fields.
NumberingFormat parsed(const char* text)
{
    const auto f = NumberingFormat::parse(QString::fromUtf8(text));
    EXPECT_TRUE(f) << text;
    return f.value_or(NumberingFormat{});
}

} // namespace

TEST(NumberingFormat, SelfTestReport)
{
    // The whole report is compared, so a change in the number of samples or round trips has to be
    // made here too.
    EXPECT_EQ(NumberingFormat::selfTest(), QStringLiteral("numbering-selftest: 7 个渲染样例, 384 组往返\n✓ 全部一致"));
}

TEST(NumberingFormat, EnumerationsAndDefault)
{
    EXPECT_EQ(NumberSides::allCases(), (QList<NumberSide>{NumberSide::right, NumberSide::left}));
    EXPECT_EQ(NumberSides::rawValue(NumberSide::left), QStringLiteral("L"));
    EXPECT_EQ(NumberSides::fromRawValue(QStringLiteral("R")), NumberSide::right);
    // The lookup is case-sensitive.
    EXPECT_FALSE(NumberSides::fromRawValue(QStringLiteral("r")));
    // The raw values are the style digits of the templates: 1 is arabic, 2 and 3 are lower and
    // upper letters, 4 and 5 are lower and upper Roman numerals. So 0 and 6 lie just outside the
    // range.
    EXPECT_EQ(NumberStyles::fromRawValue(5), NumberStyle::upperRoman);
    EXPECT_FALSE(NumberStyles::fromRawValue(0));
    EXPECT_FALSE(NumberStyles::fromRawValue(6));
    EXPECT_EQ(NumberingFormat{}.templateText(), QStringLiteral("({C1}.{E1})"));
}

TEST(NumberingFormat, Templates)
{
    NumberingFormat none;
    none.hasChapter = none.hasEquation = false;
    none.bracket = 2;
    // With all three parts off, the template still holds the equation token.
    EXPECT_EQ(none.templateText(), QStringLiteral("[{E1}]"));

    NumberingFormat sectionOnly = none;
    sectionOnly.hasSection = true;
    sectionOnly.sectionStyle = NumberStyle::lowerRoman;
    sectionOnly.bracket = 0;
    sectionOnly.separator = QStringLiteral("-");
    // A single part has nothing to separate, so the separator does not appear.
    EXPECT_EQ(sectionOnly.templateText(), QStringLiteral("{S4}"));

    NumberingFormat all;
    all.hasSection = true;
    all.bracket = 3;
    all.separator = QStringLiteral("·");
    EXPECT_EQ(all.templateText(), QStringLiteral("{{C1}·{S1}·{E1}}"));

    NumberingFormat oddBracket;
    oddBracket.bracket = 7;
    // An unknown bracket number acts like 0, which means no brackets.
    EXPECT_EQ(oddBracket.templateText(), QStringLiteral("{C1}.{E1}"));

    NumberingFormat emptyAdvanced = all;
    emptyAdvanced.simple = false;
    emptyAdvanced.advanced.clear();
    // The copy still has three parts and curly brackets set, yet empty free text gives the default
    // template and not one built from those fields.
    EXPECT_EQ(emptyAdvanced.templateText(), QStringLiteral("({C1}.{E1})"));
    EXPECT_EQ(advanced(QStringLiteral("Eq. {E}")).templateText(), QStringLiteral("Eq. {E}"));
}

TEST(NumberingFormat, Render)
{
    struct Case
    {
        const char* text;
        int c, s, e;
        const char* expected;
    };
    // In the third row 28 is 26 + 2, hence AB, and 52 is 26 + 26, hence az. In the row with signed
    // digits, +2 reads as style 2 and turns 3 into c, while -3 is no style and leaves 2 in arabic.
    const Case cases[] = {
        {"({C1}.{E1})", 2, 9, 5, "(2.5)"},
        {"{C}", 3, 0, 0, "3"},
        {"{c3}-{s2}-{e5}", 28, 52, 14, "AB-az-XIV"},
        {"({C1}.{E1", 2, 0, 5, "(2.{E1"},         // unclosed token stays literal
        {"{x}{E1}", 0, 0, 4, "{x}4"},             // a brace before another letter is text
        {"{Chapter}", 6, 0, 0, "6"},              // digits that are no integer: arabic
        {"{C9}/{E+2}/{S-3}", 1, 2, 3, "1/c/2"},   // out of range, signed digits
        {"{E1}", 0, 0, -4, "-4"},
        {"Eq. {E5}", 0, 0, 4000, "Eq. 4000"},
        {"no tokens", 1, 1, 1, "no tokens"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(advanced(QString::fromUtf8(c.text)).render(c.c, c.s, c.e), QString::fromUtf8(c.expected)) << c.text;
}

TEST(NumberingFormat, LettersAndRomanNumerals)
{
    // Letters count without a zero: 702 is 26 * 26 + 26, hence zz, and 703 starts the three-letter
    // range. Zero and negative numbers have no letters and stay as digits.
    const std::pair<int, const char*> letters[] = {{1, "a"}, {26, "z"}, {27, "aa"}, {28, "ab"}, {52, "az"},
                                                   {53, "ba"}, {702, "zz"}, {703, "aaa"}, {0, "0"}};
    for (const auto& [n, text] : letters)
        EXPECT_EQ(NumberingFormat::alpha(n, false), QString::fromUtf8(text)) << n;
    EXPECT_EQ(NumberingFormat::alpha(-3, true), QStringLiteral("-3"));
    EXPECT_EQ(NumberingFormat::alpha(28, true), QStringLiteral("AB"));

    // Roman numerals cover 1 to 3999; numbers outside that range come back as plain digits.
    const std::pair<int, const char*> numerals[] = {{4, "IV"}, {12, "XII"}, {14, "XIV"}, {1994, "MCMXCIV"},
                                                    {3999, "MMMCMXCIX"}, {0, "0"}, {4000, "4000"}, {-1, "-1"}};
    for (const auto& [n, text] : numerals)
        EXPECT_EQ(NumberingFormat::roman(n, true), QString::fromUtf8(text)) << n;
    EXPECT_EQ(NumberingFormat::roman(3999, false), QStringLiteral("mmmcmxcix"));
}

TEST(NumberingFormat, ParseAccepts)
{
    const NumberingFormat lower = parsed("[{c3}-{e4}]");
    EXPECT_TRUE(lower.hasChapter);
    EXPECT_FALSE(lower.hasSection);
    EXPECT_EQ(lower.chapterStyle, NumberStyle::upperAlpha);
    EXPECT_EQ(lower.equationStyle, NumberStyle::lowerRoman);
    EXPECT_EQ(lower.bracket, 2);
    EXPECT_EQ(lower.separator, QStringLiteral("-"));
    // Lower-case token letters are accepted but written back in upper case.
    EXPECT_EQ(lower.templateText(), QStringLiteral("[{C3}-{E4}]"));

    const NumberingFormat seven = parsed("{E7}");
    EXPECT_FALSE(seven.hasChapter);
    EXPECT_TRUE(seven.hasEquation);
    EXPECT_EQ(seven.equationStyle, NumberStyle::arabic);
    EXPECT_EQ(seven.bracket, 0);
    // Style 7 was read as arabic, so it is written back as 1 and the original digit is lost.
    EXPECT_EQ(seven.templateText(), QStringLiteral("{E1}"));

    // The first token runs to the first closing brace: "C1.{E1" is the chapter in arabic.
    const NumberingFormat runOn = parsed("({C1.{E1})");
    EXPECT_TRUE(runOn.hasChapter);
    EXPECT_FALSE(runOn.hasEquation);
    EXPECT_EQ(runOn.chapterStyle, NumberStyle::arabic);
    EXPECT_EQ(runOn.bracket, 1);

    // The outer brace is followed by another brace and not by a part letter, so it is taken as the
    // bracket.
    const NumberingFormat curly = parsed("{{S5}:{E2}}");
    EXPECT_EQ(curly.bracket, 3);
    EXPECT_EQ(curly.separator, QStringLiteral(":"));
    EXPECT_EQ(curly.sectionStyle, NumberStyle::upperRoman);
    EXPECT_TRUE(curly.simple);
    // The parsed text is not kept in advanced; its content goes into the separate fields.
    EXPECT_EQ(curly.advanced, QStringLiteral("({C1}.{E1})"));
}

TEST(NumberingFormat, ParseRefuses)
{
    // Parts must come in the order chapter, section, equation, each at most once, with the same
    // separator between them and a matching bracket pair or none around them.
    const char* const texts[] = {
        "",                     // empty
        "(1.1)",                // no token
        "({C1}.{E1}",           // opening bracket without closing one
        "{E1}.{C1}",            // equation before chapter
        "{S1}.{C1}",            // section before chapter
        "{E1}.{S1}",            // equation before section
        "{C1}.{C2}",            // repeated letter
        "{C1}.{S1}-{E1}",       // two different separators
        "{C1}.{S1}.{E1}.{E1}",  // four tokens
        "({C1}.{E1",            // unclosed token
        "<{C1}>",               // unknown bracket pair
        "({E1}",                // prefix without suffix
    };
    for (const char* t : texts)
        EXPECT_FALSE(NumberingFormat::parse(QString::fromUtf8(t))) << t;
}

TEST(NumberingFormat, RoundTripKeepsTemplates)
{
    // Beyond the self-test's grid: every style on every part, longer separators.
    for (NumberStyle style : NumberStyles::allCases()) {
        // The lone brace works as a separator because a token ends at its first closing brace: in
        // "{C1}}{S1}" the second one is already outside the token.
        for (const QString& separator : {QStringLiteral(" – "), QStringLiteral("ab"), QStringLiteral("}")}) {
            NumberingFormat f;
            // Chapter and equation are on by default, so this gives three tokens and two
            // separators that have to agree.
            f.hasSection = true;
            f.chapterStyle = f.sectionStyle = f.equationStyle = style;
            f.separator = separator;
            const auto p = NumberingFormat::parse(f.templateText());
            ASSERT_TRUE(p) << f.templateText().toStdString();
            EXPECT_EQ(*p, f);
        }
    }
}
