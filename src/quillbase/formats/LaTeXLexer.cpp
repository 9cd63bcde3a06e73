/*
 * Turns LaTeX source into a flat token list in one pass from left to right, looking past a
 * backslash to tell control words, control symbols and escaped characters apart. Positions move by
 * whole user-perceived characters, supplied by a small walker that needs Qt's grapheme finder for
 * text beyond ASCII. Blanks and comments give no token, but tokens record their span in the
 * source, so a reader can find what was dropped in the gaps between them. Token comparison and the
 * letter and number tests that decide where a control word ends are here too.
 */
#include "formats/LaTeXLexer.h"

#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

#include <array>
#include <optional>

namespace {

// Walks a text by user-perceived characters. Pure ASCII text (the usual case) needs no
// boundary finder: every code unit is a character there, CR LF aside.
class Characters
{
public:
    // One code unit of 0x80 or above switches the whole text to the finder, because a combining
    // mark there can join the ASCII letter before it.
    explicit Characters(const QString& text) : m_text(text)
    {
        for (QChar c : text) {
            if (c.unicode() >= 0x80) {
                m_finder.emplace(QTextBoundaryFinder::Grapheme, text);
                break;
            }
        }
    }

    // End of the character that starts at `pos` (pos < size).
    qsizetype next(qsizetype pos)
    {
        // CR LF counts as one character here just as it does for the grapheme finder, so both
        // paths cut a text alike.
        if (!m_finder) {
            if (m_text[pos] == u'\r' && pos + 1 < m_text.size() && m_text[pos + 1] == u'\n')
                return pos + 2;
            return pos + 1;
        }
        m_finder->setPosition(pos);
        const qsizetype end = m_finder->toNextBoundary();
        // When the finder reports no further boundary, the rest of the text is one character; the
        // result is past `pos` either way, which the lexer's loops need to end.
        return end > pos ? end : m_text.size();
    }

private:
    // Held by reference: the text must outlive the walker.
    const QString& m_text;
    std::optional<QTextBoundaryFinder> m_finder;
};

// A one-character string without an allocation for the ASCII range.
QString characterText(const QString& text, qsizetype begin, qsizetype end)
{
    if (end - begin == 1 && text[begin].unicode() < 0x80) {
        static const auto table = [] {
            // Static because fromRawData copies nothing: the table's strings keep pointing into
            // this array.
            static char16_t raw[128];
            std::array<QString, 128> t;
            for (int i = 0; i < 128; ++i) {
                raw[i] = char16_t(i);
                t[size_t(i)] = QString::fromRawData(reinterpret_cast<const QChar*>(&raw[i]), 1);
            }
            return t;
        }();
        return table[text[begin].unicode()];
    }
    return text.mid(begin, end - begin);
}

bool isLineFeed(QStringView c)
{
    // A lone CR is not a line feed here, so it does not end a comment.
    return c == u"\n" || c == u"\r\n";
}

} // namespace

bool LaTeXToken::operator==(const LaTeXToken& other) const
{
    if (kind != other.kind)
        return false;
    if (kind != Kind::character && kind != Kind::command)
        return true;
    // The plain comparison comes first, so normalizing is paid for only when the texts differ:
    // U+00E9 against "e" with U+0301 is unequal at first and equal in NFC.
    return text == other.text
        || text.normalized(QString::NormalizationForm_C) == other.text.normalized(QString::NormalizationForm_C);
}

QString LaTeXToken::debugText() const
{
    switch (kind) {
    case Kind::character: return QStringLiteral("character(\"%1\")").arg(text);
    case Kind::command: return QStringLiteral("command(\"%1\")").arg(text);
    case Kind::openBrace: return QStringLiteral("openBrace");
    case Kind::closeBrace: return QStringLiteral("closeBrace");
    case Kind::superscript: return QStringLiteral("superscript");
    case Kind::subMark: return QStringLiteral("subMark");
    case Kind::ampersand: return QStringLiteral("ampersand");
    case Kind::rowBreak: return QStringLiteral("rowBreak");
    }
    return {};
}

namespace LaTeXLexer {

bool isLetter(QStringView character)
{
    const char32_t c = Graphemes::firstCodePoint(character);
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Letter numbers such as the Roman numeral U+2163 count as letters, so they extend a control
    // word too.
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter;
}

bool isNumber(QStringView character)
{
    const char32_t c = Graphemes::firstCodePoint(character);
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return QChar::isNumber(c);
}

QList<LaTeXToken> tokens(const QString& text)
{
    using Kind = LaTeXToken::Kind;
    QList<LaTeXToken> out;
    out.reserve(text.size() / 2 + 8);
    Characters chars(text);
    const qsizetype size = text.size();
    auto push = [&](Kind kind, qsizetype begin, qsizetype end, QString payload = {}) {
        out.append(LaTeXToken{kind, std::move(payload), begin, end});
    };

    qsizetype i = 0;
    while (i < size) {
        const qsizetype cEnd = chars.next(i);
        const QStringView c = QStringView(text).mid(i, cEnd - i);
        // Zero for a character of several code units, so "{" followed by a combining mark matches
        // no case below and becomes an ordinary character instead of opening a group.
        const char16_t u = c.size() == 1 ? c[0].unicode() : 0;

        if (u == u'\\') {
            if (cEnd >= size)
                break; // a trailing backslash is dropped
            const qsizetype nEnd = chars.next(cEnd);
            const QStringView n = QStringView(text).mid(cEnd, nEnd - cEnd);
            const char16_t nu = n.size() == 1 ? n[0].unicode() : 0;
            // A control word takes as many letters as follow: "\frac12" gives the command "frac"
            // and then the characters "1" and "2". The span starts at the backslash, the name
            // after it.
            if (isLetter(n)) {
                qsizetype nameEnd = nEnd;
                while (nameEnd < size) {
                    const qsizetype e = chars.next(nameEnd);
                    if (!isLetter(QStringView(text).mid(nameEnd, e - nameEnd)))
                        break;
                    nameEnd = e;
                }
                push(Kind::command, i, nameEnd, text.mid(cEnd, nameEnd - cEnd));
                i = nameEnd;
                continue;
            }
            switch (nu) {
            case u'\\':
                push(Kind::rowBreak, i, nEnd);
                break;
            case u'|':
                // \| is the double bar, as TeX and MathJax draw it.
                push(Kind::character, i, nEnd, QStringLiteral("\u2016"));
                break;
            // Control symbols that stand for spacing stay commands, named by their one character,
            // so that a reader can tell "\," from a written comma.
            case u' ': case u',': case u';': case u':': case u'!': case u'/': case u'@':
                push(Kind::command, i, nEnd, characterText(text, cEnd, nEnd));
                break;
            default:
                // "{", "}", "%", "$", "&", "#", "_" and anything else: the character itself.
                push(Kind::character, i, nEnd, characterText(text, cEnd, nEnd));
                break;
            }
            i = nEnd;
            continue;
        }

        switch (u) {
        case u'{': push(Kind::openBrace, i, cEnd); break;
        case u'}': push(Kind::closeBrace, i, cEnd); break;
        case u'^': push(Kind::superscript, i, cEnd); break;
        case u'_': push(Kind::subMark, i, cEnd); break;
        case u'&': push(Kind::ampersand, i, cEnd); break;
        case u'%': {
            // A comment runs up to the line feed, which is then skipped as a space.
            qsizetype j = cEnd;
            // Without a line feed the comment takes the rest of the text.
            while (j < size) {
                const qsizetype e = chars.next(j);
                if (isLineFeed(QStringView(text).mid(j, e - j)))
                    break;
                j = e;
            }
            i = j;
            continue;
        }
        case u' ': case u'\n': case u'\t': case u'\r': case u'~':
            break;
        default:
            // CR LF is two code units, so `u` is 0 and the blanks' case above misses it.
            if (c == u"\r\n")
                break;
            push(Kind::character, i, cEnd, characterText(text, i, cEnd));
            break;
        }
        i = cEnd;
    }
    return out;
}

} // namespace LaTeXLexer
