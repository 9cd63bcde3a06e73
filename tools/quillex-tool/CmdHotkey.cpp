/*
 * Checks a key code, a mask and an optional language, then prints the hot key's display text in
 * that language.
 */
#include "ToolCommands.h"

#include "l10n/L10n.h"
#include "stores/AppSettings.h"

#include <cstdio>

// hotkey <keyCode> <mask> [zh-Hans|en]: the hot key as the interface shows it.
int cmdHotkey(const QStringList& args)
{
    bool okCode = false;
    bool okMask = false;
    // value() gives an empty string for a missing argument, which toInt() refuses, so reading
    // before the size check is harmless. Numbers are decimal: 0x24 is refused.
    const int code = args.value(0).toInt(&okCode);
    const int mask = args.value(1).toInt(&okMask);
    const QString language = args.value(2, QStringLiteral("zh-Hans"));
    if (args.size() < 2 || args.size() > 3 || !okCode || !okMask
        || (language != QLatin1String("zh-Hans") && language != QLatin1String("en"))) {
        std::fputs("usage: quillex-tool hotkey <keyCode> <mask> [zh-Hans|en]\n", stderr);
        return 2;
    }
    L10nStore::shared().set(language == QLatin1String("en") ? ResolvedLanguage::en : ResolvedLanguage::zhHans);
    toolPrint(AppSettings::hotkeyDisplay(code, mask) + QLatin1Char('\n'));
    return 0;
}
