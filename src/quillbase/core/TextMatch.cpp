/*
 * Trims search text and tests it for containment; a query is normalised once on construction, a
 * candidate text again on each test.
 */
#include "core/TextMatch.h"

namespace TextMatch {

namespace {

bool isBlank(QChar c)
{
    // Every Zs character lies in the BMP, so one UTF-16 unit decides.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // Stops at `begin`, so a text of blanks alone comes out empty.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

Query::Query(const QString& text) : m_text(text.normalized(QString::NormalizationForm_C))
{
}

// An empty query is found in every text; isEmpty() tells that case apart.
bool Query::foundIn(const QString& text) const
{
    return text.normalized(QString::NormalizationForm_C).contains(m_text, Qt::CaseInsensitive);
}

} // namespace TextMatch
