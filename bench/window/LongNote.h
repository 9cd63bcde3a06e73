#pragma once

#include <QString>
#include <QStringList>

// One line of LaTeX of `size` UTF-16 units, no line break in it: the longest note a user
// keeps, as the benchmarks open it.
inline QString longLine(qsizetype size)
{
    static const QStringList atoms = {QStringLiteral("x^{2}"), QStringLiteral("+"), QStringLiteral("\\frac{a}{b}"),
                                      QStringLiteral("\\alpha"), QStringLiteral(" "), QStringLiteral("y_{1}=")};
    QString text;
    text.reserve(size + 16);
    for (qsizetype i = 0; text.size() < size; ++i)
        text += atoms[(i * 7 + i / 3) % atoms.size()];
    text.truncate(size);
    return text;
}
