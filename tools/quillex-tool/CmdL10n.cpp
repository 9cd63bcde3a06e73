#include "ToolCommands.h"

#include "l10n/L10n.h"

#include <cstdio>

// l10n <zh-Hans|en> <text>: the text as L() gives it in that language.
int cmdL10n(const QStringList& args)
{
    if (args.size() != 2 || (args.at(0) != QLatin1String("zh-Hans") && args.at(0) != QLatin1String("en"))) {
        std::fputs("usage: quillex-tool l10n <zh-Hans|en> <text>\n", stderr);
        return 2;
    }
    L10nStore::shared().set(args.at(0) == QLatin1String("en") ? ResolvedLanguage::en : ResolvedLanguage::zhHans);
    toolPrint(L(args.at(1)) + QLatin1Char('\n'));
    return 0;
}
