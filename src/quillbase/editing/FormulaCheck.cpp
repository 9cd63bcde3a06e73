/*
 * Scans a formula's LaTeX once from left to right and collects the problems it meets. Two stacks
 * carry the state: the positions of open braces, and the open environments with the place where
 * each body starts, whose innermost entry decides whether a row break or & works at that point.
 * Findings join the list as the scan meets them. Whatever is left on a stack is reported after the
 * scan, so the list as a whole is not sorted by position.
 */
#include "editing/FormulaCheck.h"

#include "core/Graphemes.h"
#include "l10n/L10n.h"

#include <algorithm>
#include <array>

namespace FormulaCheck {

namespace {

// An equation body with this many non-blank characters no longer fits one line.
constexpr int longEquation = 60;

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// After a backslash these are skipped together with it, so \{ never reaches the brace stack and \%
// or \& raises no error.
bool isEscapable(QChar c)
{
    switch (c.unicode()) {
    case u'#': case u'$': case u'%': case u'&': case u'^': case u'_': case u'{': case u'}': case u'~':
        return true;
    default:
        return false;
    }
}

// User-perceived characters of `body` that are not white space, counted up to `limit`.
int nonBlankCharacters(QStringView body, int limit)
{
    // Below U+0300 each unit is one character (CR LF, the only pair, is blank anyway).
    int count = 0;
    for (const QChar c : body) {
        // Stops at the first unit that could need grapheme rules. Reaching the limit before that
        // already settles the answer, so a long plain body skips the costlier count below.
        if (c.unicode() >= 0x300)
            break;
        if (!c.isSpace() && ++count >= limit)
            return count;
    }
    if (Graphemes::isSimple(body))
        return count;
    // Combining marks and other scripts: count by real characters.
    count = 0;
    const Graphemes chars(body.toString());
    for (qsizetype i = 0; i < chars.count() && count < limit; ++i) {
        if (!QChar::isSpace(Graphemes::firstCodePoint(chars.at(i))))
            ++count;
    }
    return count;
}

FormulaIssue error(const QString& message, qsizetype location, qsizetype length)
{
    return {FormulaIssue::Severity::error, message, {location, length}};
}

FormulaIssue warning(const QString& message, qsizetype location, qsizetype length)
{
    return {FormulaIssue::Severity::warning, message, {location, length}};
}

struct OpenEnvironment
{
    QString name;
    qsizetype begin = 0;     // the backslash of \begin
    qsizetype bodyStart = 0; // right after the closing brace of \begin{…}
};

} // namespace

const QSet<QString>& singleLineEnvironments()
{
    static const QSet<QString> names = {
        QStringLiteral("equation"), QStringLiteral("equation*"), QStringLiteral("math"), QStringLiteral("displaymath")};
    return names;
}

// Names are compared whole, so a starred form counts only when it is listed itself, as align* is.
const QSet<QString>& alignmentEnvironments()
{
    static const QSet<QString> names = {
        QStringLiteral("matrix"),    QStringLiteral("pmatrix"),   QStringLiteral("bmatrix"),
        QStringLiteral("Bmatrix"),   QStringLiteral("vmatrix"),   QStringLiteral("Vmatrix"),
        QStringLiteral("smallmatrix"), QStringLiteral("array"),   QStringLiteral("subarray"),
        QStringLiteral("cases"),     QStringLiteral("aligned"),   QStringLiteral("align"),
        QStringLiteral("align*"),    QStringLiteral("split"),     QStringLiteral("gather"),
        QStringLiteral("gather*"),   QStringLiteral("multline"),  QStringLiteral("multline*"),
        QStringLiteral("alignat"),   QStringLiteral("alignat*"),  QStringLiteral("eqnarray"),
        QStringLiteral("eqnarray*"), QStringLiteral("CD")};
    return names;
}

// Stateless counterpart of the scan's nameAt with the same rules, searching afresh on each call.
// For {ab} at position 0 it gives ab and closing brace 3; {} gives none.
std::optional<EnvironmentName> environmentName(QStringView text, qsizetype position)
{
    if (position < 0 || position >= text.size() || text[position] != u'{')
        return std::nullopt;
    const qsizetype close = text.indexOf(u'}', position + 1);
    if (close < 0 || close == position + 1)
        return std::nullopt;
    return EnvironmentName{text.mid(position + 1, close - position - 1).toString(), close};
}

QList<FormulaIssue> issues(const QString& text)
{
    const QStringView s(text);
    const qsizetype n = s.size();
    QList<FormulaIssue> found;
    QList<qsizetype> braces;
    QList<OpenEnvironment> environments;
    int lefts = 0;
    int rights = 0;
    std::optional<qsizetype> firstLeft;

    // The next "}" at or after a position, remembered: positions only grow during the scan,
    // so looking names up stays one pass even for many unclosed \begin{.
    qsizetype nextClose = -1;
    const auto nameAt = [&](qsizetype q) -> std::optional<EnvironmentName> {
        if (q >= n || s[q] != u'{')
            return std::nullopt;
        // Searches only when the remembered brace lies behind the name. A value of n records that
        // no } is left; q + 1 never exceeds n here, so that search is not repeated. For
        // \begin{cases} at 0, q is 6 and the brace found is 12.
        if (nextClose < q + 1) {
            nextClose = s.indexOf(u'}', q + 1);
            if (nextClose < 0)
                nextClose = n;
        }
        if (nextClose == n || nextClose == q + 1)
            return std::nullopt;
        return EnvironmentName{s.mid(q + 1, nextClose - q - 1).toString(), nextClose};
    };

    // Where "split" and "aligned" occur, found once: nested equations ask about overlapping
    // bodies, and searching each body again would grow with the square of the nesting.
    std::optional<std::array<QList<qsizetype>, 2>> wordStarts;
    const auto containsSplitOrAligned = [&](qsizetype from, qsizetype to) {
        static constexpr std::array<QStringView, 2> words = {u"split", u"aligned"};
        if (!wordStarts) {
            wordStarts.emplace();
            for (size_t w = 0; w < words.size(); ++w) {
                // Appends in rising order, which the binary search below depends on.
                for (qsizetype at = s.indexOf(words[w]); at >= 0; at = s.indexOf(words[w], at + 1))
                    (*wordStarts)[w].append(at);
            }
        }
        for (size_t w = 0; w < words.size(); ++w) {
            const QList<qsizetype>& starts = (*wordStarts)[w];
            // The first occurrence at or after from also ends first, so if it runs past to, no
            // later one fits. The word counts wherever it stands, not just in a \begin.
            const auto first = std::lower_bound(starts.cbegin(), starts.cend(), from);
            if (first != starts.cend() && *first + words[w].size() <= to)
                return true;
        }
        return false;
    };

    qsizetype p = 0;
    while (p < n) {
        const QChar c = s[p];
        switch (c.unicode()) {
        case u'\\': {
            qsizetype q = p + 1;
            while (q < n && isLetter(s[q]))
                ++q;
            if (q == p + 1) {
                if (p + 1 == n) {
                    p = n; // a lone backslash at the end
                    break;
                }
                const QChar next = s[p + 1];
                if (next == u'\\') {
                    // With environments open only the innermost is asked, and one outside the
                    // single-line set passes without a finding. Skipping both backslashes
                    // afterwards keeps the second from starting a command: in \\left no \left is
                    // counted.
                    if (!environments.isEmpty()) {
                        const QString& inner = environments.last().name;
                        if (singleLineEnvironments().contains(inner))
                            found.append(warning(L(inner + QStringLiteral(" 是单行环境，\\\\ 在里面不换行——想分行请套 \\begin{split}…\\end{split} 或改用 aligned")), p, 2));
                    } else {
                        found.append(warning(L(QStringLiteral("公式里单独的 \\\\ 不换行——想分行请用 aligned 或 split 环境")), p, 2));
                    }
                    p += 2;
                } else if (isEscapable(next)) {
                    p += 2;
                } else {
                    // Steps over the backslash alone; the next character, such as the comma in \,
                    // is none of those with a branch of its own.
                    p += 1;
                }
                break;
            }
            const QStringView command = s.mid(p + 1, q - p - 1);
            if (command == u"left") {
                ++lefts;
                if (!firstLeft)
                    firstLeft = p;
                p = q;
            } else if (command == u"right") {
                ++rights;
                p = q;
            } else if (command == u"begin" || command == u"end") {
                const std::optional<EnvironmentName> env = nameAt(q);
                // Without a readable name nothing is opened or closed. A brace that follows is
                // then scanned as an ordinary one, so \begin{ at the end of the text is reported
                // as an unclosed brace.
                if (!env) {
                    p = q;
                    break;
                }
                const qsizetype b = env->closingBrace;
                if (command == u"begin") {
                    environments.append({env->name, p, b + 1});
                    if (env->name == u"eqnarray" || env->name == u"eqnarray*")
                        found.append(warning(L(QStringLiteral("eqnarray 的间距和对齐都有问题，建议改用 align")), p, b - p));
                } else if (environments.isEmpty()) {
                    found.append(error(L(QStringLiteral("多余的 \\end{") + env->name + u'}'), p, b - p));
                } else {
                    // Pops even when the names differ, so the \end uses up the innermost entry:
                    // \begin{a}\end{b} gives one mismatch and no missing \end as well.
                    const OpenEnvironment open = environments.takeLast();
                    if (open.name != env->name)
                        found.append(error(L(QStringLiteral("\\begin{") + open.name + QStringLiteral("} 配到了 \\end{")
                                             + env->name + u'}'),
                                           p, b - p));
                    // The length can be judged only here, where the end of the body is known; the
                    // strict comparison leaves out an empty one. 59 non-blank characters pass and
                    // 60 warn, unless split or aligned occurs in the body.
                    if ((open.name == u"equation" || open.name == u"equation*") && open.bodyStart < p) {
                        const QStringView body = s.mid(open.bodyStart, p - open.bodyStart);
                        if (nonBlankCharacters(body, longEquation) >= longEquation
                            && !containsSplitOrAligned(open.bodyStart, p))
                            found.append(warning(L(QStringLiteral("这条公式太长了，equation 单行放不下——套 \\begin{split}…\\end{split} 用 & 对齐分行")), open.begin, 8));
                    }
                }
                // Jumps past the name, so its braces never enter the brace stack and a _ or # in
                // it is not examined.
                p = b + 1;
            } else {
                p = q;
            }
            break;
        }
        case u'{':
            braces.append(p);
            ++p;
            break;
        case u'}':
            // Pairs with the latest open brace: in {a{b} the inner pair matches, and the first
            // brace stays for the report after the scan.
            if (!braces.isEmpty())
                braces.removeLast();
            else
                found.append(error(L(QStringLiteral("多出来一个 }")), p, 1));
            ++p;
            break;
        case u'#':
            found.append(error(L(QStringLiteral("# 是宏参数符，要显示字面井号请写 \\#")), p, 1));
            ++p;
            break;
        case u'%':
            found.append(error(L(QStringLiteral("% 在 LaTeX 里是注释符，会吃掉后面的内容——要显示百分号请写 \\%")), p, 1));
            ++p;
            break;
        case u'&':
            if (environments.isEmpty() || !alignmentEnvironments().contains(environments.last().name))
                found.append(error(L(QStringLiteral("& 只能用在矩阵或 align 这类对齐环境里，普通公式里要写 \\&")), p, 1));
            ++p;
            break;
        case u'^':
        case u'_': {
            // A blank run follows one mark at most, so these looks stay linear overall.
            qsizetype r = p + 1;
            while (r < n && s[r] == u' ')
                ++r;
            // A closing brace or & ends the group or cell, so "x^ }" is reported just like x^ at
            // the end of the text.
            if (r == n || s[r] == u'}' || s[r] == u'&')
                found.append(error(L(QString(c) + QStringLiteral(" 后面没有内容")), p, 1));
            ++p;
            break;
        }
        default:
            ++p;
            break;
        }
    }

    for (const qsizetype brace : std::as_const(braces))
        found.append(error(L(QStringLiteral("这个 { 没有闭合")), brace, 1));
    for (const OpenEnvironment& open : std::as_const(environments))
        found.append(error(L(QStringLiteral("\\begin{") + open.name + QStringLiteral("} 缺少 \\end")), open.begin, 1));
    // Only the totals are compared. Position 0 stands in when there is no \left, and length 0
    // marks a spot rather than a stretch of text.
    if (lefts != rights)
        found.append(warning(L(QStringLiteral("\\left 和 \\right 数量不一致（") + QString::number(lefts) + u'/'
                               + QString::number(rights) + QStringLiteral("）")),
                             firstLeft.value_or(0), 0));
    return found;
}

} // namespace FormulaCheck
