#include "editing/HandwritingText.h"

#include "core/Graphemes.h"
#include "core/LaTeXFences.h"

namespace HandwritingText {

QString normalize(const QString& text)
{
    QString t = LaTeXFences::strip(text);

    // Compared by whole characters: "(" with a combining mark on it is no delimiter.
    const Graphemes chars(t);
    const qsizetype n = chars.count();
    if (n > 4 && chars.is(0, u'\\') && chars.is(1, u'(') && chars.is(n - 2, u'\\') && chars.is(n - 1, u')'))
        t = chars.mid(2, n - 4).toString();

    return t.trimmed();
}

} // namespace HandwritingText
