#include "formats/LaTeXLexer.h"

#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

#include <optional>

namespace {

// Walks a text by user-perceived characters. Pure ASCII text (the usual case) needs no
// boundary finder: every code unit is a character there, CR LF aside.
class Characters
{
public:
    explicit Characters(QStringView text) : m_text(text)
    {
        for (QChar c : text) {
            if (c.unicode() >= 0x80) {
                m_finder.emplace(QTextBoundaryFinder::Grapheme, text.data(), text.size());
                break;
            }
        }
    }

    // End of the character that starts at `pos` (pos < size).
    qsizetype next(qsizetype pos)
    {
        if (!m_finder) {
            if (m_text[pos] == u'\r' && pos + 1 < m_text.size() && m_text[pos + 1] == u'\n')
                return pos + 2;
            return pos + 1;
        }
        m_finder->setPosition(pos);
        const qsizetype end = m_finder->toNextBoundary();
        return end > pos ? end : m_text.size();
    }

private:
    QStringView m_text;
    std::optional<QTextBoundaryFinder> m_finder;
};

bool isCrLf(QStringView c)
{
    return c.size() == 2 && c[0] == u'\r' && c[1] == u'\n';
}

bool isLineFeed(QStringView c)
{
    return (c.size() == 1 && c[0] == u'\n') || isCrLf(c);
}

} // namespace

bool LaTeXToken::operator==(const LaTeXToken& other) const
{
    if (kind != other.kind)
        return false;
    if (kind != Kind::character && kind != Kind::command)
        return true;
    return text == other.text
        || text.toString().normalized(QString::NormalizationForm_C)
               == other.text.toString().normalized(QString::NormalizationForm_C);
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

bool isLetterBeyondAscii(QStringView character)
{
    const char32_t c = Graphemes::firstCodePoint(character);
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter;
}

bool isNumberBeyondAscii(QStringView character)
{
    return QChar::isNumber(Graphemes::firstCodePoint(character));
}

std::vector<LaTeXToken> tokens(QStringView text)
{
    std::vector<LaTeXToken> out;
    tokens(text, out);
    return out;
}

void tokens(QStringView text, std::vector<LaTeXToken>& out)
{
    using Kind = LaTeXToken::Kind;
    static constexpr char16_t doubleBar[] = u"\u2016";
    out.clear();
    out.reserve(size_t(text.size() / 2 + 8));
    Characters chars(text);
    const qsizetype size = text.size();
    auto push = [&](Kind kind, qsizetype begin, qsizetype end, QStringView payload = {}) {
        out.push_back(LaTeXToken{kind, payload, begin, end});
    };

    qsizetype i = 0;
    while (i < size) {
        const qsizetype cEnd = chars.next(i);
        const QStringView c = text.mid(i, cEnd - i);
        const char16_t u = c.size() == 1 ? c[0].unicode() : 0;

        if (u == u'\\') {
            if (cEnd >= size)
                break; // a trailing backslash is dropped
            const qsizetype nEnd = chars.next(cEnd);
            const QStringView n = text.mid(cEnd, nEnd - cEnd);
            const char16_t nu = n.size() == 1 ? n[0].unicode() : 0;
            if (isLetter(n)) {
                qsizetype nameEnd = nEnd;
                while (nameEnd < size) {
                    const qsizetype e = chars.next(nameEnd);
                    if (!isLetter(text.mid(nameEnd, e - nameEnd)))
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
                push(Kind::character, i, nEnd, QStringView(doubleBar, 1));
                break;
            case u' ': case u',': case u';': case u':': case u'!': case u'/': case u'@':
                push(Kind::command, i, nEnd, n);
                break;
            default:
                // "{", "}", "%", "$", "&", "#", "_" and anything else: the character itself.
                push(Kind::character, i, nEnd, n);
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
            while (j < size) {
                const qsizetype e = chars.next(j);
                if (isLineFeed(text.mid(j, e - j)))
                    break;
                j = e;
            }
            i = j;
            continue;
        }
        case u' ': case u'\n': case u'\t': case u'\r': case u'~':
            break;
        default:
            if (isCrLf(c))
                break;
            push(Kind::character, i, cEnd, c);
            break;
        }
        i = cEnd;
    }
}

} // namespace LaTeXLexer
