#include "ui/ShortcutText.h"

#include <QKeySequence>

namespace ShortcutText {

QString native(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        Qt::KeyboardModifiers modifiers;
        qsizetype j = i;
        for (; j < text.size(); ++j) {
            const char16_t c = text[j].unicode();
            if (c == u'⌘')
                modifiers |= Qt::ControlModifier;
            else if (c == u'⌥')
                modifiers |= Qt::AltModifier;
            else if (c == u'⇧')
                modifiers |= Qt::ShiftModifier;
            else if (c == u'⌃')
                modifiers |= Qt::MetaModifier;
            else
                break;
        }
        // Modifier glyphs followed by one ASCII letter or digit make a shortcut.
        if (j > i && j < text.size() && text[j].unicode() < 0x80 && text[j].isLetterOrNumber()) {
            out += QKeySequence(modifiers | Qt::Key(text[j].toUpper().unicode())).toString(QKeySequence::NativeText);
            i = j + 1;
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

} // namespace ShortcutText
