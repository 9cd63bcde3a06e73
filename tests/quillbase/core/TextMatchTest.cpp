/*
 * Runs two tables through TextMatch: one for which blanks trimmedBlanks() strips from the ends,
 * one for what a Query finds inside a text.
 */
#include "core/TextMatch.h"

#include <gtest/gtest.h>

TEST(TextMatch, TrimsOnlyTabsAndSpaceSeparators)
{
    // Results are compared whole, so a blank inside must survive: "x y" keeps its space while the
    // no-break, em and narrow no-break spaces around it go.
    const struct { QString in; QString out; } cases[] = {
        {QString(), QString()},
        {QStringLiteral("\u3000求导\t"), QStringLiteral("求导")},
        {QStringLiteral(" \u00A0x y\u2003\u202F"), QStringLiteral("x y")},
        {QStringLiteral(" \t "), QString()},
        // Line breaks are not blanks here: they stay, and so does what lies beyond them.
        {QStringLiteral("求导\n"), QStringLiteral("求导\n")},
        {QStringLiteral(" \r\n a "), QStringLiteral("\r\n a")},
        {QStringLiteral("\u200Bx"), QStringLiteral("\u200Bx")}, // zero-width space is Cf, not Zs
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextMatch::trimmedBlanks(c.in), c.out) << qPrintable(c.in);
}

TEST(TextMatch, IgnoresCaseAndMatchesCanonicalEquivalents)
{
    const struct { QString query; QString text; bool found; } cases[] = {
        {QStringLiteral("ALPHA"), QStringLiteral("\\alpha+1"), true},
        {QStringLiteral("Σ"), QStringLiteral("σ"), true},
        {QStringLiteral("cafe\u0301"), QStringLiteral("Caf\u00E9 au lait"), true}, // decomposed query
        {QStringLiteral("\u00C9"), QStringLiteral("e\u0301"), true},             // decomposed text
        {QStringLiteral("e"), QStringLiteral("\u00E9"), false},                  // not ignoring accents
        {QStringLiteral(" "), QStringLiteral("a+b"), false},
        {QStringLiteral(" "), QStringLiteral("a + b"), true},
        {QStringLiteral("面积"), QStringLiteral("扇形面积"), true},
    };
    // A query of one space is searched literally, not trimmed to nothing.
    for (const auto& c : cases)
        EXPECT_EQ(TextMatch::Query(c.query).foundIn(c.text), c.found)
            << qPrintable(c.query) << " in " << qPrintable(c.text);
}
