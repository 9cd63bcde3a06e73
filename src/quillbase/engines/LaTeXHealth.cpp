/*
 * Scores recognised LaTeX with cheap text checks, without parsing or rendering it. evaluate brings
 * the text into canonical form, splits it into user-perceived characters and starts at 100, or at
 * 45 after a long run of one character; the later checks subtract penalties and append their
 * messages. With acceptance at 70, too many tildes or a whole-text repeat sink a result alone,
 * while smaller faults must add up: unpaired braces leave 80, and unpaired \begin and \end on top
 * of that leave 60.
 */
#include "engines/LaTeXHealth.h"

#include "core/Graphemes.h"
#include "l10n/L10n.h"

#include <QSet>
#include <QStringView>

#include <algorithm>

namespace {

// Characters are compared after canonical composition, so "é" written precomposed or
// as e + U+0301 counts as the same character.

qsizetype longestRun(const Graphemes& g)
{
    const qsizetype n = g.count();
    if (n == 0)
        return 0;
    qsizetype best = 1;
    qsizetype run = 1;
    for (qsizetype i = 1; i < n; ++i) {
        run = g.at(i) == g.at(i - 1) ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

// Slides a window of `width` characters along the text one step at a time and returns the share of
// windows already seen. A text of 48 characters with a period of 6 has 37 windows of width 12, 6
// of them distinct, which gives 31 / 37, about 0.84. Texts shorter than four widths return 0.
double repeatedGramRatio(const Graphemes& g, qsizetype width)
{
    const qsizetype n = g.count();
    if (n < 4 * width)
        return 0;
    const qsizetype windows = n - width + 1;
    // Holds views, not copies, so g must outlive the set.
    QSet<QStringView> seen;
    seen.reserve(windows);
    qsizetype repeats = 0;
    for (qsizetype i = 0; i < windows; ++i) {
        const QStringView window = g.mid(i, width);
        if (seen.contains(window))
            ++repeats;
        else
            seen.insert(window);
    }
    return double(repeats) / double(windows);
}

bool isBalanced(const Graphemes& g, char16_t open, char16_t close)
{
    qsizetype depth = 0;
    bool escaped = false;
    for (qsizetype i = 0; i < g.count(); ++i) {
        if (escaped) {
            escaped = false;
            continue;
        }
        if (g.is(i, u'\\')) {
            escaped = true;
        } else if (g.is(i, open)) {
            ++depth;
        } else if (g.is(i, close)) {
            if (--depth < 0)
                return false;
        }
    }
    return depth == 0;
}

// Non-overlapping occurrences, each search starting where the previous match ended.
qsizetype occurrences(const QString& text, QLatin1StringView needle)
{
    qsizetype count = 0;
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

bool tandemRepeat(const Graphemes& g, qsizetype minUnit)
{
    const qsizetype n = g.count();
    if (n < 2 * minUnit)
        return false;
    // Four copies are caught here too, as two equal halves.
    if (n % 2 == 0 && n / 2 >= minUnit && g.mid(0, n / 2) == g.mid(n / 2, n / 2))
        return true;
    if (n % 3 == 0 && n / 3 >= minUnit) {
        const qsizetype third = n / 3;
        const QStringView first = g.mid(0, third);
        if (first == g.mid(third, third) && first == g.mid(2 * third, third))
            return true;
    }
    return false;
}

} // namespace

bool LaTeXHealth::hasTandemRepeat(const QString& text, int minUnit)
{
    return tandemRepeat(Graphemes(Graphemes::canonical(text)), minUnit);
}

LaTeXHealth LaTeXHealth::evaluate(const QString& latex)
{
    const QString s = Graphemes::canonical(latex.trimmed());
    if (s.isEmpty())
        return {0, {L(QStringLiteral("空结果"))}};

    const Graphemes g(s);
    const qsizetype n = g.count();
    LaTeXHealth health;
    int& score = health.score;
    QStringList& issues = health.issues;

    if (const qsizetype run = longestRun(g); run >= 13) {
        score = 45;
        issues.append(L(QStringLiteral("连续重复 ") + QString::number(run) + QStringLiteral(" 个字符")));
    } else {
        score = 100;
    }

    qsizetype tildes = 0;
    for (qsizetype i = 0; i < n; ++i)
        tildes += g.is(i, u'~') ? 1 : 0;
    // n is not zero here, because the empty text has returned above.
    if (const double r = double(tildes) / double(n); r > 0.03) {
        score -= 45;
        issues.append(L(QStringLiteral("窄空格占 ") + QString::number(qint64(r * 100)) + QStringLiteral("%")));
    }

    // A whole-text repeat skips the window check, so the same repetition is not charged twice.
    if (tandemRepeat(g, 24)) {
        score -= 50;
        issues.append(L(QStringLiteral("整段公式重复")));
    } else if (const double ratio = repeatedGramRatio(g, 12); ratio > 0.12) {
        score -= 12;
        issues.append(L(QString::number(qint64(ratio * 100)) + QStringLiteral("% 的内容重复")));
    }

    if (!isBalanced(g, u'{', u'}')) {
        score -= 20;
        issues.append(L(QStringLiteral("花括号不配对")));
    }

    if (occurrences(s, QLatin1StringView("\\left")) != occurrences(s, QLatin1StringView("\\right"))) {
        score -= 15;
        issues.append(L(QStringLiteral("\\left / \\right 不配对")));
    }

    if (occurrences(s, QLatin1StringView("\\begin{")) != occurrences(s, QLatin1StringView("\\end{"))) {
        score -= 20;
        issues.append(L(QStringLiteral("\\begin / \\end 不配对")));
    }

    if (n > 1400) {
        score -= 25;
        issues.append(L(QStringLiteral("长度 ") + QString::number(n) + QStringLiteral(" 异常")));
    }

    // Penalties can exceed the start value: 45 - 45 - 50 gives -50, reported as 0.
    score = std::max(score, 0);
    return health;
}
