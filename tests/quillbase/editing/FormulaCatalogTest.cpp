/*
 * Pins down the formula palette: its groups and symbols, the templates they insert, the command
 * list derived from them, and the names shown in each language. Most tests flatten the groups with
 * allSymbols() and check a rule on every symbol, while a few look at fixed positions, so
 * reordering a group breaks them even when its content is unchanged. Templates are also passed
 * through FormulaEditing::insertion(), which ties the catalog to the code that expands its
 * markers.
 */
#include "L10nTestSupport.h"
#include "EditingPrinters.h"
#include "editing/FormulaCatalog.h"
#include "editing/FormulaEditing.h"
#include "l10n/L10nTables.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Keeps group order and drops nothing, so a symbol listed twice shows up as a lower count of
// distinct ids.
QList<FormulaSymbol> allSymbols()
{
    QList<FormulaSymbol> all;
    for (const FormulaGroup& group : FormulaCatalog::groups())
        all += group.items;
    return all;
}

TEST(FormulaCatalog, NineGroupsOf222DistinctSymbols)
{
    QStringList ids;
    QList<qsizetype> sizes;
    for (const FormulaGroup& group : FormulaCatalog::groups()) {
        ids.append(group.id);
        sizes.append(group.items.size());
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("structure"), QStringLiteral("greek"), QStringLiteral("operator"),
                                QStringLiteral("relation"), QStringLiteral("arrow"), QStringLiteral("large"),
                                QStringLiteral("function"), QStringLiteral("type"), QStringLiteral("escape")}));
    // The sizes add up to 222. As the set of ids below has the same size, no id occurs twice, even
    // across groups.
    EXPECT_EQ(sizes, (QList<qsizetype>{41, 36, 30, 27, 20, 13, 26, 16, 13}));

    QSet<QString> distinct;
    for (const FormulaSymbol& symbol : allSymbols())
        distinct.insert(symbol.id);
    EXPECT_EQ(distinct.size(), 222);

    // The named accessors must agree with the positions in groups(): relation is fourth, functions
    // seventh.
    EXPECT_EQ(FormulaCatalog::groups()[3], FormulaCatalog::relation());
    EXPECT_EQ(FormulaCatalog::groups()[6], FormulaCatalog::functions());
}

TEST(FormulaCatalog, TemplatesAreRawTextEndingInTheCaretMark)
{
    for (const FormulaSymbol& symbol : allSymbols()) {
        // $0 is where the caret lands, so a template without it at the end would leave the caret
        // elsewhere or undefined.
        EXPECT_TRUE(symbol.latex.endsWith(QStringLiteral("$0"))) << qPrintable(symbol.id);
        // An escape sequence instead of raw text would leave a control character ("\t" of "\times").
        for (const QChar c : symbol.latex)
            EXPECT_GE(c.unicode(), 0x20) << qPrintable(symbol.id);
        // The id joins template and name, so two symbols may share either one but not both.
        EXPECT_EQ(symbol.id, symbol.latex + u'|' + symbol.name);
        // Expanded, no marker is left over.
        const QString text = FormulaEditing::insertion(symbol.latex, QString()).text;
        // Looks for a dollar and digit with no backslash before the dollar; an escaped \$ is real
        // content and may stay.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral(R"([^\\]\$\d)")))) << qPrintable(text);
    }
}

TEST(FormulaCatalog, BuildingRules)
{
    const FormulaSymbol alpha = FormulaCatalog::greek().items.first();
    // A Greek letter's template has no blank before the caret, and its name is the command without
    // the backslash.
    EXPECT_EQ(alpha, FormulaSymbol(QStringLiteral(R"(\alpha$0)"), QStringLiteral("α"), QStringLiteral("alpha")));
    EXPECT_EQ(alpha.id, QStringLiteral(R"(\alpha$0|alpha)"));

    const FormulaSymbol sine = FormulaCatalog::functions().items.first();
    // Functions do get a blank: a letter typed straight after \sin would otherwise read as the
    // command \sinx.
    EXPECT_EQ(sine.latex, QStringLiteral(R"(\sin $0)"));
    EXPECT_EQ(sine.glyph, QStringLiteral("sin"));
    EXPECT_EQ(sine.name, QStringLiteral(R"(\sin)"));
    EXPECT_EQ(sine.id, QStringLiteral(R"(\sin $0|\sin)"));
    EXPECT_EQ(FormulaCatalog::functions().items.last().latex, QStringLiteral(R"(\bmod $0)"));

    // A relation can also be a plain character, with no command behind it.
    EXPECT_EQ(FormulaCatalog::relation().items[0].latex, QStringLiteral("<$0"));
    EXPECT_EQ(FormulaCatalog::relation().items[2].latex, QStringLiteral(R"(\leq$0)"));
    // The first dollar is escaped content and the second starts the caret mark; the expansion must
    // tell them apart.
    EXPECT_EQ(FormulaCatalog::escapes().items[1].latex, QStringLiteral(R"(\$$0)"));
    EXPECT_EQ(FormulaCatalog::typography().items[11].latex, QStringLiteral(R"(\, $0)"));
}

TEST(FormulaCatalog, SameNameDifferentSymbols)
{
    // Two different symbols carry this Chinese name, so code that looks symbols up must go by id
    // or the whole value, never by name.
    QList<FormulaSymbol> underline;
    for (const FormulaSymbol& symbol : allSymbols()) {
        if (symbol.name == QStringLiteral("下划线"))
            underline.append(symbol);
    }
    ASSERT_EQ(underline.size(), 2);
    EXPECT_NE(underline[0].id, underline[1].id);
    EXPECT_NE(underline[0], underline[1]);
    EXPECT_NE(qHash(underline[0]), qHash(underline[1]));
}

TEST(FormulaCatalog, CommandsSortedByLengthThenCodePoint)
{
    const QStringList& commands = FormulaCatalog::commands();
    EXPECT_EQ(commands.size(), 193);
    // Fourteen commands of three characters come first, then those of four. Within one length the
    // order is by code point, so capitals lead: \Pi and \Xi stand before \gg.
    EXPECT_EQ(commands.mid(0, 17),
              (QStringList{R"(\Pi)", R"(\Xi)", R"(\gg)", R"(\in)", R"(\lg)", R"(\ll)", R"(\ln)", R"(\mp)", R"(\mu)",
                           R"(\ni)", R"(\nu)", R"(\pi)", R"(\pm)", R"(\xi)", R"(\Phi)", R"(\Psi)", R"(\ast)"}));
    EXPECT_EQ(commands.mid(commands.size() - 7),
              (QStringList{R"(\hookrightarrow)", R"(\leftrightarrow)", R"(\longrightarrow)", R"(\textasciitilde)",
                           R"(\textasciicircum)", R"(\twoheadrightarrow)", R"(\Longleftrightarrow)"}));
    EXPECT_EQ(QSet<QString>(commands.cbegin(), commands.cend()).size(), commands.size()); // "\lim" twice in the groups
    // One check for each sort key: \in is shorter than \int, and \Pi and \pi are equally long but
    // P has the lower code point.
    EXPECT_LT(commands.indexOf(R"(\in)"), commands.indexOf(R"(\int)"));
    EXPECT_LT(commands.indexOf(R"(\Pi)"), commands.indexOf(R"(\pi)"));
    // From the set builder: commands, but no escaped brace; no row break, thin space or escape.
    for (const char* present : {R"(\left)", R"(\mid)", R"(\right)", R"(\lim)"})
        EXPECT_TRUE(commands.contains(QString::fromUtf8(present))) << present;
    // Only a backslash followed by letters counts as a command, which keeps out entries such as \$
    // and \, that the groups do contain.
    const QRegularExpression command(QStringLiteral(R"(^\\[a-zA-Z]+$)"));
    for (const QString& c : commands)
        EXPECT_TRUE(command.match(c).hasMatch()) << qPrintable(c);

    EXPECT_EQ(FormulaCatalog::extras().size(), 50);
    // The extras are part of the full list, so they must be merged into it and not kept beside it.
    for (const QString& extra : FormulaCatalog::extras())
        EXPECT_TRUE(commands.contains(extra)) << qPrintable(extra);
}

TEST(FormulaCatalog, DisplayTextsFollowTheLanguage)
{
    // Both references are taken before the language changes. The same objects must then answer in
    // English, so display texts have to be looked up at each call, not stored when the catalog is
    // built.
    const FormulaSymbol& fraction = FormulaCatalog::structure().items.first();
    const FormulaSymbol& alpha = FormulaCatalog::greek().items.first();
    // Relies on Chinese being in effect until the scope below.
    EXPECT_EQ(fraction.displayName(), QStringLiteral("分式"));
    EXPECT_EQ(FormulaCatalog::structure().displayTitle(), QStringLiteral("结构"));

    LanguageScope english(ResolvedLanguage::en);
    EXPECT_EQ(fraction.displayName(), QStringLiteral("Fraction"));
    EXPECT_EQ(alpha.displayName(), QStringLiteral("alpha"));
    EXPECT_EQ(FormulaCatalog::functions().items.first().displayName(), QStringLiteral(R"(\sin)"));
    QStringList titles;
    for (const FormulaGroup& group : FormulaCatalog::groups())
        titles.append(group.displayTitle());
    EXPECT_EQ(titles, (QStringList{"Structures", "Greek", "Operators", "Relations", "Arrows", "Large Operators",
                                   "Functions", "Typography", "Escaped Characters"}));
    // Every Chinese name has its English row.
    const QRegularExpression han(QStringLiteral(R"(\p{Han})"), QRegularExpression::UseUnicodePropertiesOption);
    // Names without Han characters, such as alpha or \sin, need no translation and are passed
    // over.
    for (const FormulaSymbol& symbol : allSymbols()) {
        if (symbol.name.contains(han)) {
            EXPECT_FALSE(symbol.displayName().contains(han)) << qPrintable(symbol.name);
        }
    }
}

} // namespace
