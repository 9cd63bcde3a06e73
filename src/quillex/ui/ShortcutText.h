#pragma once

#include <QString>

// Shortcut texts as this desktop writes them: the key glyphs of the interface texts
// ("⌘⌥E", "⌘V") become "Ctrl+Alt+E", "Ctrl+V" (Command is Ctrl, Option Alt, Shift Shift,
// Control Meta), the rest of the text as it is.
namespace ShortcutText {

QString native(const QString& text);

} // namespace ShortcutText
