#pragma once

#include <QString>

// Shortcut texts as this desktop writes them: the key glyphs of the interface texts
// ("⌘⌥E", "⌘V", "⌘,", "⇧⌘2") become "Ctrl+Alt+E", "Ctrl+V", "Ctrl+,", "Ctrl+Shift+2"
// (Command is Ctrl, Option Alt, Shift Shift, Control Meta), the rest of the text as it is.
// A key named by a word ("⌥⌘空格") keeps its name after the modifiers ("Ctrl+Alt+空格").
namespace ShortcutText {

// What "⌃" names: a modifier of a key combination (grabbed as Super, which Qt writes
// "Meta"), or the Control key held on its own, as the handwriting pad asks for it ("Ctrl").
enum class Control { comboModifier, heldKey };

QString native(const QString& text, Control control = Control::comboModifier);

} // namespace ShortcutText
