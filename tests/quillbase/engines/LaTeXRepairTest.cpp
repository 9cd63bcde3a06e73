/*
 * Checks how damaged LaTeX commands are repaired: aliases are swapped for their replacements,
 * words merged with a command are split off it, and sanitize applies both. Most tests call
 * functions whose result hangs on their arguments alone. The last one goes through a command set
 * cached for the process, so its steps must keep their order, the failing load before the
 * successful one, and a cache filled earlier in the same process would break its first
 * expectations.
 */
#include "engines/LaTeXRepair.h"

#include "QStringPrinter.h"

#include "engines/TexoModelLocation.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    QString input;
    QString expected;
};

} // namespace

TEST(LaTeXRepair, NormalizeReplacesWholeAliasWords)
{
    // The alias must be the whole word after the backslash, so \Omega is not read as \O followed
    // by letters. An alias with an empty replacement vanishes but leaves the blank behind it, as
    // \footnotesize does.
    const Case cases[] = {
        {QStringLiteral("x_1"), QStringLiteral("x_1")},
        {QString(), QString()},
        {QStringLiteral("\\rarr x"), QStringLiteral("\\rightarrow x")},
        {QStringLiteral("\\Beta+\\Chi"), QStringLiteral("\\mathrm{B}+\\mathrm{X}")},
        {QStringLiteral("\\footnotesize a"), QStringLiteral(" a")},
        {QStringLiteral("\\o\\O"), QStringLiteral("\\text{\u00F8}\\text{\u00D8}")},
        {QStringLiteral("\\Omega"), QStringLiteral("\\Omega")},
        {QStringLiteral("\\int_0^1"), QStringLiteral("\\int_0^1")},
        {QStringLiteral("\\emptyset \\empty"), QStringLiteral("\\emptyset \\emptyset")},
        {QStringLiteral("\\{\\i\\}"), QStringLiteral("\\{\\imath\\}")},
        {QStringLiteral("\\rq"), QStringLiteral("\\text{\u2019}")},
        {QStringLiteral("\\H{o}"), QStringLiteral("\\ddot{o}")},
        {QStringLiteral("a\\"), QStringLiteral("a\\")},
        // Replacements are not scanned again.
        {QStringLiteral("\\textcircled{\\i}"), QStringLiteral("\\bigcirc{\\imath}")},
        // A letter with a combining mark ends the word; the mark stays with its letter.
        {QStringLiteral("\\oe\u0301"), QStringLiteral("\\text{\u00F8}e\u0301")},
        {QStringLiteral("\\o\u0301"), QStringLiteral("\\o\u0301")},
        {QStringLiteral("\\i\r\n"), QStringLiteral("\\imath\r\n")},
        // A line break is a pair: its second backslash never starts a command.
        {QStringLiteral("a\\\\o"), QStringLiteral("a\\\\o")},
        {QStringLiteral("a\\\\\\o"), QStringLiteral("a\\\\\\text{\u00F8}")},
        {QStringLiteral("\\\\"), QStringLiteral("\\\\")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaTeXRepair::normalizeCommands(c.input), c.expected) << c.input.toStdString();
}

TEST(LaTeXRepair, AliasTableHasFortyRowsOfPrecomposedText)
{
    const auto& aliases = LaTeXRepair::commandAliases();
    EXPECT_EQ(aliases.size(), 40);
    EXPECT_EQ(aliases.value(QStringLiteral("\\footnotesize")), QString());
    EXPECT_EQ(aliases.value(QStringLiteral("\\AA")), QStringLiteral("\\text{\u00C5}"));
    // QString compares code units, so a replacement stored as a letter plus a combining mark would
    // fail here although it looks the same.
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        EXPECT_EQ(it.value(), it.value().normalized(QString::NormalizationForm_C)) << it.key().toStdString();
}

TEST(LaTeXRepair, SplitSeparatesTheLongestKnownCommand)
{
    // \a is in the set to compete with \alpha: both begin \alphabeta and the longer wins, while
    // \alph gets no further than \a. The part split off has no backslash and is not split again,
    // so \alphabetagamma ends as \alpha betagamma.
    const QSet<QString> known{QStringLiteral("\\alpha"), QStringLiteral("\\beta"), QStringLiteral("\\a")};
    const Case cases[] = {
        {QStringLiteral("x_1"), QStringLiteral("x_1")},
        {QStringLiteral("\\alphabeta"), QStringLiteral("\\alpha beta")},
        {QStringLiteral("\\alpha"), QStringLiteral("\\alpha")},
        {QStringLiteral("\\gammax"), QStringLiteral("\\gammax")},
        {QStringLiteral("\\alphabetagamma"), QStringLiteral("\\alpha betagamma")},
        {QStringLiteral("\\alph"), QStringLiteral("\\a lph")},
        {QStringLiteral("\\betax+\\alphay"), QStringLiteral("\\beta x+\\alpha y")},
        {QStringLiteral("\\{\\betax\\}"), QStringLiteral("\\{\\beta x\\}")},
        {QStringLiteral("a\\\\alphax"), QStringLiteral("a\\\\alphax")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaTeXRepair::splitMergedCommands(c.input, known), c.expected) << c.input.toStdString();

    // With no known commands there is nothing to split at, and the text comes back unchanged.
    EXPECT_EQ(LaTeXRepair::splitMergedCommands(QStringLiteral("\\alphabeta"), {}), QStringLiteral("\\alphabeta"));
}

TEST(LaTeXRepair, HugeInputsStayLinear)
{
    // The word has 100,005 letters; copying out each of its prefixes to look it up would move
    // about five billion characters.
    const QString word = QStringLiteral("\\alpha") + QString(100000, u'x');
    EXPECT_EQ(LaTeXRepair::splitMergedCommands(word, {QStringLiteral("\\alpha")}),
              QStringLiteral("\\alpha ") + QString(100000, u'x'));

    QString many;
    // Each replacement is longer than its command, so the text grows from 60,000 to 180,000
    // characters. Replacing in place would shift the whole tail 20,000 times.
    for (int i = 0; i < 20000; ++i)
        many += QStringLiteral("\\o ");
    const QString repaired = LaTeXRepair::normalizeCommands(many);
    EXPECT_EQ(repaired.count(QStringLiteral("\\text{\u00F8}")), 20000);
}

TEST(LaTeXRepair, CommandsFromTokensAddThePartBeforeTheBrace)
{
    // A token can carry its opening brace or a whole group. It is kept as it stands, and the part
    // before the brace is added so that it can match a bare command word. Tokens without a leading
    // backslash, here x and {, are left out.
    const QSet<QString> commands = LaTeXRepair::commandsFromTokens(
        {QStringLiteral("\\mathrm{"), QStringLiteral("x"), QStringLiteral("\\alpha"), QStringLiteral("{"),
         QStringLiteral("\\\\"), QStringLiteral("\\begin{matrix}")});
    EXPECT_EQ(commands, (QSet<QString>{QStringLiteral("\\mathrm{"), QStringLiteral("\\mathrm"),
                                       QStringLiteral("\\alpha"), QStringLiteral("\\\\"),
                                       QStringLiteral("\\begin{matrix}"), QStringLiteral("\\begin")}));
}

// The only test that touches the process-wide cache.
TEST(LaTeXRepair, KnownCommandsAreLoadedOnceAfterTheFirstSuccess)
{
    // Both loaders note the folder before they answer, so this list shows when a load was tried
    // and not just what came of it.
    QStringList asked;
    const auto missing = [&](const QString& dir) -> std::optional<QStringList> {
        asked.append(dir);
        return std::nullopt;
    };
    const auto installed = [&](const QString& dir) -> std::optional<QStringList> {
        asked.append(dir);
        // The b has no backslash and must not turn up in the expected set.
        return QStringList{QStringLiteral("\\alpha"), QStringLiteral("\\mathrm{"), QStringLiteral("b")};
    };

    // Not installed: empty, nothing cached, so sanitize only normalises.
    EXPECT_TRUE(LaTeXRepair::knownCommands(QStringLiteral("/models/texo"), missing).isEmpty());
    EXPECT_EQ(LaTeXRepair::sanitize(QStringLiteral("\\alphax\\rarr"), std::nullopt, missing),
              QStringLiteral("\\alphax\\rightarrow"));

    // Installed: loaded now.
    const QSet<QString> expected{QStringLiteral("\\alpha"), QStringLiteral("\\mathrm{"), QStringLiteral("\\mathrm")};
    EXPECT_EQ(LaTeXRepair::knownCommands(QStringLiteral("/models/texo"), installed), expected);
    // Without a folder the Texo model folder is read.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("/models/texo"), TexoModelLocation::defaultDirectory(),
                                  QStringLiteral("/models/texo")}));

    // Cached for the process, whatever folder is asked for.
    EXPECT_EQ(LaTeXRepair::knownCommands(std::nullopt, missing), expected);
    // The loader passed here fails, so \alphax can only be split with the commands cached before.
    EXPECT_EQ(LaTeXRepair::sanitize(QStringLiteral("\\alphax\\rarr"), std::nullopt, missing),
              QStringLiteral("\\alpha x\\rightarrow"));
    // Two failed loads and one that succeeded; the two calls after it did not reach the loader.
    EXPECT_EQ(asked.size(), 3);

    // An explicit set wins over the cache.
    EXPECT_EQ(LaTeXRepair::sanitize(QStringLiteral("\\alphax\\rarr"), QSet<QString>{}, missing),
              QStringLiteral("\\alphax\\rightarrow"));
}
