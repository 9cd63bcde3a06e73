#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The user-perceived characters (extended grapheme clusters) of a text, found once so
// that counting, indexing and comparing them costs no more than a pass over the text.
class Graphemes
{
public:
    explicit Graphemes(const QString& text);

    const QString& text() const { return m_text; }
    qsizetype count() const { return m_starts.size() - 1; }
    bool isEmpty() const { return count() == 0; }

    // UTF-16 offset where character i starts; start(count()) is the text's length.
    qsizetype start(qsizetype i) const { return m_starts[i]; }
    QStringView at(qsizetype i) const { return mid(i, 1); }
    // `n` characters from character `first`.
    QStringView mid(qsizetype first, qsizetype n) const
    {
        return QStringView(m_text).mid(m_starts[first], m_starts[first + n] - m_starts[first]);
    }
    // Character i is the one UTF-16 unit `c` (and nothing combines with it).
    bool is(qsizetype i, char16_t c) const
    {
        return m_starts[i + 1] - m_starts[i] == 1 && m_text[m_starts[i]].unicode() == c;
    }

    // How many characters a text has, without keeping where each starts (a count of a long
    // text shown on every keystroke).
    static qsizetype countOf(QStringView text);
    // The first `n` characters of a text (all of it when it has fewer), found without
    // splitting the rest: a log line or an error quotes the start of a long text.
    static QString firstOf(const QString& text, qsizetype n);

    // True when every character of the text is a single unit below U+0300, where no two
    // units but CR LF form one character and canonical composition changes nothing.
    static bool isSimple(QStringView text);

    // The text in canonical composition (NFC), so that canonically equivalent characters
    // compare equal unit by unit; simple texts come back as they are.
    static QString canonical(const QString& text);

    // The first code point of a text (a surrogate pair read whole); 0 for an empty text.
    static char32_t firstCodePoint(QStringView text)
    {
        if (text.isEmpty())
            return 0;
        if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
            return QChar::surrogateToUcs4(text[0], text[1]);
        return text[0].unicode();
    }

private:
    QString m_text;
    QList<qsizetype> m_starts;
};
