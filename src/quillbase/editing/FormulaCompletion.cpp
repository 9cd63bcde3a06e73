/*
 * Finds the partial command before the caret and looks up catalogue commands that continue it.
 */
#include "editing/FormulaCompletion.h"

#include "editing/FormulaCatalog.h"

namespace FormulaCompletion {

std::optional<TextRange> commandRange(QStringView text, qsizetype caret)
{
    caret = qBound<qsizetype>(0, caret, text.size());
    qsizetype start = caret;
    while (start > 0) {
        const char16_t c = text[start - 1].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && c != u'\\')
            break;
        --start;
    }
    // The first test must come first: with the caret at the end, text[start] would be out of
    // range. For 1+\fra with the caret at 6 the range is 2 with length 4.
    if (start == caret || text[start] != u'\\')
        return std::nullopt;
    return TextRange{start, caret - start};
}

QStringList commands(QStringView partial)
{
    QStringList found;
    if (partial.size() < 2 || partial[0] != u'\\')
        return found;
    for (const QString& command : FormulaCatalog::commands()) {
        if (command.startsWith(partial) && command.size() != partial.size()) {
            found.append(command);
            // The catalogue lists shorter commands first, so the cap drops the longest matches.
            if (found.size() == maxCommands)
                break;
        }
    }
    return found;
}

} // namespace FormulaCompletion
