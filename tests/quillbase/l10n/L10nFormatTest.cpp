/*
 * Checks L10n::fill alone, with no table lookup: values go into known conversions from left to
 * right, "%%" becomes one "%", and a conversion that is unknown or has no value stays as written.
 */
#include "l10n/L10n.h"

#include <gtest/gtest.h>

TEST(L10nFill, SubstitutesKnownConversionsAndKeepsTheRest)
{
    struct Case { QString format; QString expected; };
    const Case cases[] = {
        {QStringLiteral("%ld 条"), QStringLiteral("3 条")},
        {QStringLiteral("%@ / %@"), QStringLiteral("3 / a")},
        {QStringLiteral("100%%"), QStringLiteral("100%")},
        {QStringLiteral("%s %x %"), QStringLiteral("%s %x %")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L10n::fill(c.format, {3, "a"}), c.expected) << c.format.toStdString();
}

TEST(L10nFill, MissingValuesStayLiteral)
{
    EXPECT_EQ(L10n::fill(QStringLiteral("%@ and %ld"), {"x"}), QStringLiteral("x and %ld"));
}
