/*
 * Unwraps a formula from the outside in: surrounding blanks, then a code fence, then at most one
 * pair of math delimiters. It trims between the steps because the tests look only at the start and
 * end of the text.
 */
#include "core/LaTeXFences.h"

#include "core/Graphemes.h"

#include <QStringList>

namespace LaTeXFences {

namespace {

// A closing fence line may be indented by spaces or tabs.
bool isFence(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    return line.mid(i).startsWith(QLatin1String("```"));
}

} // namespace

QString strip(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("```"))) {
        QStringList lines = t.split(QLatin1Char('\n'));
        // The opening line goes whole, with any language name after its backticks.
        lines.removeFirst();
        if (!lines.isEmpty() && isFence(lines.last()))
            lines.removeLast();
        t = lines.join(QLatin1Char('\n'));
    }
    t = t.trimmed();

    const qsizetype length = Graphemes::countOf(t);
    auto wrapped = [&](QLatin1String open, QLatin1String close) { return t.startsWith(open) && t.endsWith(close); };
    // The double dollar is tried before the single one, or "$$x$$" would come out as "$x$".
    if (length >= 5 && wrapped(QLatin1String("$$"), QLatin1String("$$")))
        t = t.mid(2, t.size() - 4);
    else if (length >= 5 && wrapped(QLatin1String("\\["), QLatin1String("\\]")))
        t = t.mid(2, t.size() - 4);
    else if (length >= 3 && wrapped(QLatin1String("$"), QLatin1String("$")))
        t = t.mid(1, t.size() - 2);
    return t.trimmed();
}

} // namespace LaTeXFences
