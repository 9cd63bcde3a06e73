/*
 * Finds where the characters a reader sees begin in a UTF-16 text. The constructor stores the
 * offset of each start plus the text's length as a closing entry, and the accessors work from the
 * difference between neighbouring offsets. countOf() and firstOf() follow the same boundaries
 * without storing them.
 */
#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

Graphemes::Graphemes(const QString& text)
    : m_text(text)
{
    const qsizetype n = text.size();
    m_starts.reserve(n + 1);
    if (isSimple(text)) {
        // Below U+0300 only CR LF joins two units.
        for (qsizetype i = 0; i < n; ++i) {
            m_starts.append(i);
            if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
        }
        // The closing entry is added for an empty text too, which takes this branch and gets the
        // single offset 0, so that count() is 0 and not -1.
        m_starts.append(n);
        return;
    }
    m_starts.append(0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next >= n)
            break;
        m_starts.append(next);
    }
    if (n > 0)
        m_starts.append(n);
}

qsizetype Graphemes::countOf(QStringView text)
{
    const qsizetype n = text.size();
    // Latin-1 is checked a block at a time; only CR LF joins two of its units.
    if (QtPrivate::isLatin1(text) || isSimple(text))
        return n - (text.contains(u'\r') ? text.count(u"\r\n") : 0);
    // One for the first character; each boundary strictly inside the text adds another.
    qsizetype count = n > 0 ? 1 : 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next < n; next = finder.toNextBoundary())
        ++count;
    return count;
}

QString Graphemes::firstOf(const QString& text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Stays 0 when n is zero or less, which gives an empty result.
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

bool Graphemes::isSimple(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

QString Graphemes::canonical(const QString& text)
{
    return isSimple(text) ? text : text.normalized(QString::NormalizationForm_C);
}
