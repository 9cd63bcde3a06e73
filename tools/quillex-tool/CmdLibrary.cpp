/*
 * Searches the formula library for one query and prints the hits as tab-separated lines. The
 * arguments are parsed completely before the shared language is changed, so wrong usage leaves it
 * as it was.
 */
#include "ToolCommands.h"

#include "l10n/L10n.h"
#include "library/FormulaLibrary.h"

#include <cstdio>
#include <optional>

// library <query> [--language en|zh]: the library's hits in order, one a line: stage, title
// as shown, LaTeX, separated by tabs.
int cmdLibrary(const QStringList& args)
{
    std::optional<QString> query;
    ResolvedLanguage language = L10nStore::shared().current(); // the program's, unless told
    bool usable = true;
    for (qsizetype i = 0; i < args.size() && usable; ++i) {
        if (args.at(i) == QLatin1String("--language")) {
            // A trailing --language yields an empty value, which matches no language and so leads
            // to the usage text.
            const QString value = i + 1 < args.size() ? args.at(++i) : QString();
            if (value == QLatin1String("en"))
                language = ResolvedLanguage::en;
            else if (value == QLatin1String("zh") || value == QLatin1String("zh-Hans"))
                language = ResolvedLanguage::zhHans;
            else
                usable = false;
        } else if (!query) {
            query = args.at(i);
        } else {
            // A second plain argument is refused, so a query of several words must be quoted.
            usable = false;
        }
    }
    if (!usable || !query) {
        std::fputs("usage: quillex-tool library <query> [--language en|zh]\n", stderr);
        return 2;
    }
    // Set before the titles are read below, so that they come out in the chosen language.
    L10nStore::shared().set(language);
    QString out;
    for (const LibraryHit& hit : FormulaLibrary::search(*query))
        out += FormulaStages::title(hit.stage) + QLatin1Char('\t') + hit.formula.displayTitle() + QLatin1Char('\t')
            + hit.formula.latex + QLatin1Char('\n');
    // No hits is not an error: nothing is listed and the exit code is 0.
    toolPrint(out);
    return 0;
}
