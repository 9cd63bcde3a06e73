/*
 * Expands snippet templates into text with caret stops, and brings text and caret positions into a
 * form the editor can hold. insertion works in the coordinates of the expanded snippet alone;
 * apply feeds it the text under the range and shifts the resulting offsets to the whole text. The
 * line break and caret functions are independent of these two.
 */
#include "editing/FormulaEditing.h"

#include "core/UnicodeProperties.h"
#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace FormulaEditing {

FormulaInsertion insertion(const QString& snippet, const QString& selection)
{
    FormulaInsertion result;
    // Read by user-perceived characters: a dollar sign or a digit carrying a combining mark
    // is another character and no marker.
    const Graphemes chars(snippet);
    const qsizetype n = chars.count();
    std::optional<qsizetype> caretMark;
    bool selectionUsed = false;
    result.text.reserve(snippet.size() + selection.size());

    for (qsizetype i = 0; i < n;) {
        if (chars.is(i, u'$') && i + 1 < n) {
            const std::optional<long long> value = UnicodeProperties::wholeNumberValue(chars.at(i + 1));
            if (!value || *value < 0 || *value > 9) {
                // Emits the dollar sign alone and gives the next character its own turn, so $$1
                // yields a literal $ and then a stop.
                result.text += u'$';
                i += 1;
                continue;
            }
            // The offset is taken before the text grows. The selection is copied without being
            // read for markers, and a second $1 becomes an empty stop.
            if (*value == 1 && !selection.isEmpty() && !selectionUsed) {
                result.placeholders.append({result.text.size(), selection.size()});
                result.text += selection;
                selectionUsed = true;
            } else if (*value == 0) {
                if (!caretMark)
                    caretMark = result.text.size();
            } else {
                result.placeholders.append({result.text.size(), 0});
            }
            i += 2;
            continue;
        }
        result.text += chars.at(i);
        i += 1;
    }

    // An empty stop wins over $0, and the end of the text is the last resort. For \frac{$1}{$2}$0
    // with x selected, the stops are 6 with length 1 and 9 with length 0, so the caret goes to 9.
    const auto empty = std::find_if(result.placeholders.cbegin(), result.placeholders.cend(),
                                    [](const TextRange& stop) { return stop.length == 0; });
    if (empty != result.placeholders.cend())
        result.caret = empty->location;
    else
        result.caret = caretMark.value_or(result.text.size());
    return result;
}

FormulaEdit apply(const QString& snippet, const QString& text, TextRange range)
{
    const TextRange r = range.clamped(text.size());
    const FormulaInsertion expanded = insertion(snippet, text.mid(r.location, r.length));
    FormulaEdit edit;
    edit.text = text;
    edit.text.replace(r.location, r.length, expanded.text);
    edit.selection = {r.location + expanded.caret, 0};
    edit.placeholders.reserve(expanded.placeholders.size());
    for (const TextRange& stop : expanded.placeholders)
        edit.placeholders.append({stop.location + r.location, stop.length});
    return edit;
}

QString normalizedLineBreaks(const QString& text)
{
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\u2028' || c == u'\u2029'; };
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text; // shared, not copied
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the "\n" follows
        out += isBreak(c) ? QChar(u'\n') : c;
    }
    return out;
}

qsizetype caretInReplacedText(const QString& text, qsizetype caret)
{
    caret = qBound<qsizetype>(0, caret, text.size());
    if (caret == 0 || caret == text.size())
        return caret;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(caret);
    if (finder.isAtBoundary())
        return caret;
    // Steps back from inside a character to its start; if no boundary is found, the caret goes to
    // 0.
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

} // namespace FormulaEditing
