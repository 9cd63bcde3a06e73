/*
 * Cleans recognised text and fits it between its neighbours in a formula. normalize removes the
 * outer wrapping; decorated then decides on spaces by looking at the characters that would touch
 * on each side, asking whether the left one ends a term and the right one starts one.
 */
#include "editing/HandwritingText.h"

#include "core/Graphemes.h"
#include "core/LaTeXFences.h"
#include "core/UnicodeProperties.h"

#include <QTextBoundaryFinder>

namespace HandwritingText {

QString normalize(const QString& text)
{
    QString t = LaTeXFences::strip(text);

    // Compared by whole characters: "(" with a combining mark on it is no delimiter.
    const Graphemes chars(t);
    const qsizetype n = chars.count();
    // More than four characters means that something stands between the delimiters: \(x\) has five
    // and becomes x, while \(\) stays as it is.
    if (n > 4 && chars.is(0, u'\\') && chars.is(1, u'(') && chars.is(n - 2, u'\\') && chars.is(n - 1, u')'))
        t = chars.mid(2, n - 4).toString();

    return t.trimmed();
}

namespace {

bool isLetterOrNumber(char32_t c)
{
    return UnicodeProperties::isAlphabetic(c) || UnicodeProperties::isNumeric(c);
}

// Letters and numbers by their first code point; the others must be the one unit.
bool endsTerm(QStringView character)
{
    if (character.isEmpty())
        return false;
    if (character.size() == 1 && (character[0] == u'}' || character[0] == u')'))
        return true;
    return isLetterOrNumber(Graphemes::firstCodePoint(character));
}

QStringView firstCharacter(QStringView text)
{
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    const qsizetype end = finder.toNextBoundary();
    return text.first(end > 0 ? end : text.size());
}

QStringView lastCharacter(QStringView text)
{
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return text.sliced(start > 0 ? start : 0);
}

} // namespace

// Tells whether a character can start a term: a letter, a number, or a lone backslash, opening
// brace or parenthesis.
bool needsSpaceBefore(QStringView character)
{
    if (character.isEmpty())
        return false;
    if (character.size() == 1 && (character[0] == u'\\' || character[0] == u'{' || character[0] == u'('))
        return true;
    return isLetterOrNumber(Graphemes::firstCodePoint(character));
}

QString decorated(const QString& text, QStringView leftContext, QStringView rightContext)
{
    QString result = text.trimmed();
    if (result.isEmpty())
        return result;
    // After \alpha the text x becomes " x", since \alphax would read as another command; after +
    // nothing is added. Both answers are worked out before result changes, because the character
    // views point into it.
    const bool before = !leftContext.isEmpty() && endsTerm(lastCharacter(leftContext))
        && needsSpaceBefore(firstCharacter(result));
    const bool after = !rightContext.isEmpty() && needsSpaceBefore(firstCharacter(rightContext))
        && endsTerm(lastCharacter(result));
    if (before)
        result.prepend(u' ');
    if (after)
        result.append(u' ');
    return result;
}

} // namespace HandwritingText
