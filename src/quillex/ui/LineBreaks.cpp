#include "ui/LineBreaks.h"

namespace LineBreaks {

QString keepingQuotesWhole(const QString& text)
{
    constexpr char16_t open = u'「', close = u'」', wordJoiner = 0x2060, noBreakSpace = 0x00A0;
    QString out;
    out.reserve(text.size() + 16);
    bool quoted = false;
    for (const QChar c : text) {
        if (quoted && c == QLatin1Char(' ')) {
            out += QChar(noBreakSpace);
            continue;
        }
        // Inside the quote, nothing may come between two characters; a surrogate pair is
        // one character.
        if (quoted && !c.isLowSurrogate() && out.size() > 0 && out.back() != QChar(noBreakSpace))
            out += QChar(wordJoiner);
        out += c;
        if (c == open)
            quoted = true;
        else if (c == close)
            quoted = false;
    }
    return out;
}

} // namespace LineBreaks
