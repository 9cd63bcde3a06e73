#include "ui/ShortcutText.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

// The interface texts' shortcut glyphs read as this desktop writes shortcuts; everything
// else stays as it is.
TEST(ShortcutText, GlyphsBecomeTheDesktopsNames)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("⌘V"), QStringLiteral("Ctrl+V")},
        {QStringLiteral("复制 LaTeX（⇧⌘C）"), QStringLiteral("复制 LaTeX（Ctrl+Shift+C）")},
        {QStringLiteral("Symbols and Structures (⌘⌥E)"), QStringLiteral("Symbols and Structures (Ctrl+Alt+E)")},
        {QStringLiteral("设置（⌘,）"), QStringLiteral("设置（Ctrl+,）")},
        {QStringLiteral("⇧⌘2"), QStringLiteral("Ctrl+Shift+2")},
        {QStringLiteral("⌥⌘="), QStringLiteral("Ctrl+Alt+=")},
        {QStringLiteral("⌃⇧⌘`"), QStringLiteral("Meta+Ctrl+Shift+`")},
        {QStringLiteral("press ⌘o to open"), QStringLiteral("press Ctrl+O to open")},
        // A key named by a word keeps its name; a modifier alone reads as its name.
        {QStringLiteral("⌥⌘空格"), QStringLiteral("Ctrl+Alt+空格")},
        {QStringLiteral("⇧⌘Space"), QStringLiteral("Ctrl+Shift+Space")},
        {QStringLiteral("按住 ⌃ 直写"), QStringLiteral("按住 Meta 直写")},
        {QStringLiteral("no shortcut here: a→b"), QStringLiteral("no shortcut here: a→b")},
        {QString(), QString()},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ShortcutText::native(text), expected) << text.toStdString();
}

// The handwriting pad's "⌃" is the Control key held by itself, which this desktop calls Ctrl;
// the other glyphs read as in a combination.
TEST(ShortcutText, AHeldControlKeyIsCtrl)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("按住 ⌃ 直写"), QStringLiteral("按住 Ctrl 直写")},
        {QStringLiteral("⌃ 直写中"), QStringLiteral("Ctrl 直写中")},
        {QStringLiteral("Hold ⌃ to Write"), QStringLiteral("Hold Ctrl to Write")},
        {QStringLiteral("⇧⌘2"), QStringLiteral("Ctrl+Shift+2")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ShortcutText::native(text, ShortcutText::Control::heldKey), expected) << text.toStdString();
}
