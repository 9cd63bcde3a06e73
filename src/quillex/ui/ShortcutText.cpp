#include "ui/ShortcutText.h"

#include <QKeySequence>

namespace ShortcutText {

namespace {

Qt::KeyboardModifier modifierOf(char16_t glyph, Control control)
{
    switch (glyph) {
    case u'⌘': return Qt::ControlModifier;
    case u'⌥': return Qt::AltModifier;
    case u'⇧': return Qt::ShiftModifier;
    case u'⌃': return control == Control::heldKey ? Qt::ControlModifier : Qt::MetaModifier;
    default: return Qt::NoModifier;
    }
}

} // namespace

QString native(const QString& text, Control control)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        Qt::KeyboardModifiers modifiers;
        qsizetype j = i;
        for (; j < text.size() && modifierOf(text[j].unicode(), control) != Qt::NoModifier; ++j)
            modifiers |= modifierOf(text[j].unicode(), control);
        if (j == i) {
            out += text[i++];
            continue;
        }
        // A printable ASCII key: Qt's key codes of these are their upper-case characters.
        const char16_t key = j < text.size() ? text[j].toUpper().unicode() : 0;
        if (key > u' ' && key < 0x7F) {
            out += QKeySequence(modifiers | Qt::Key(key)).toString(QKeySequence::NativeText);
            i = j + 1;
            continue;
        }
        // A key with a name ("空格"), or a modifier alone ("按住 ⌃ 直写"): the modifier names.
        QString names = QKeySequence(modifiers | Qt::Key_A).toString(QKeySequence::NativeText);
        names.chop(1);
        if (j == text.size() || text[j].isSpace() || text[j].isPunct())
            names.chop(1); // no "+" before nothing
        out += names;
        i = j;
    }
    return out;
}

} // namespace ShortcutText
