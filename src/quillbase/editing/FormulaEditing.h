#pragma once

#include "editing/TextRange.h"

#include <QList>
#include <QString>

// A snippet template expanded at a selection. In a template "$1" … "$9" mark caret stops
// (the first "$1" takes a non-empty selection), the first "$0" marks where the caret ends,
// and a dollar sign before anything else stays a dollar sign. Offsets are UTF-16 units.
struct FormulaInsertion
{
    QString text;
    qsizetype caret = 0;
    // Every stop in template order: empty ones have length 0, the filled one covers the selection.
    QList<TextRange> placeholders;

    friend bool operator==(const FormulaInsertion&, const FormulaInsertion&) = default;
};

// A template applied to a whole text.
struct FormulaEdit
{
    QString text;
    TextRange selection; // the caret, length 0
    QList<TextRange> placeholders;

    friend bool operator==(const FormulaEdit&, const FormulaEdit&) = default;
};

namespace FormulaEditing {

// Expands `snippet` with `selection` in place of its first "$1". Pure.
FormulaInsertion insertion(const QString& snippet, const QString& selection);

// Replaces `range` of `text` (clamped to it) by the expansion of `snippet` with the text
// under the range as the selection. Pure.
FormulaEdit apply(const QString& snippet, const QString& text, TextRange range);

// The text with every line break ("\r\n", "\r", U+2028, U+2029) as "\n", the form the
// editor holds: LaTeX from outside is compared and stored in this form.
QString normalizedLineBreaks(const QString& text);

// Where a caret at `caret` goes when the text is replaced by `text`: at most at its end, and
// at the start of the character it would fall into (never inside a surrogate pair or
// between a letter and its combining mark).
qsizetype caretInReplacedText(const QString& text, qsizetype caret);

} // namespace FormulaEditing
