/*
 * Squeezes white space out of recognised text in three stages. Command groups and escaped spaces
 * are first swapped for numbered markers, the squeeze rules then run until nothing changes, and
 * the markers are finally turned back. White space between two ASCII letters stays, since it may
 * end a command, as in "\alpha x".
 */
#include "engines/PPFormulaPostProcess.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace PPFormulaPostProcess {

namespace {

QRegularExpression pattern(const char16_t* text)
{
    // With Unicode properties Chinese characters count as word characters, so \W does not match
    // them and the spaces next to them survive the rules.
    return QRegularExpression(QString::fromUtf16(text), QRegularExpression::UseUnicodePropertiesOption);
}

// Each removes the white space between its two groups.
const std::array<QRegularExpression, 3>& squeezeRules()
{
    static const std::array<QRegularExpression, 3> rules = {
        pattern(uR"((?<!\\ )([\W_^\d])\s+([\W_^\d]))"),
        pattern(uR"((?<!\\ )([\W_^\d])\s+([a-zA-Z]))"),
        pattern(uR"(([a-zA-Z])\s+([\W_^\d]))"),
    };
    return rules;
}

QString marker(QChar fence, qsizetype index)
{
    return fence + QString::number(index) + fence;
}

// Replaces every match of `re` (found on the text as given, handled from the last to the
// first) by a numbered marker and returns the matched texts in marker order.
QStringList protect(QString& text, const QRegularExpression& re, QChar fence)
{
    QList<QRegularExpressionMatch> matches;
    for (auto it = re.globalMatch(text); it.hasNext();)
        matches.append(it.next());
    QStringList taken;
    // Working from the last match keeps the offsets of the earlier ones valid. Marker 0 therefore
    // stands for the last match in the text.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch& m = matches[i];
        text.replace(m.capturedStart(), m.capturedLength(), marker(fence, taken.size()));
        taken.append(m.captured());
    }
    return taken;
}

} // namespace

QString normalize(const QString& input)
{
    if (input.isEmpty())
        return input;

    // A group with braces inside it does not match and is squeezed like other text.
    static const QRegularExpression commandGroup = pattern(uR"(\\(?:operatorname|mathrm|text|mathbf)\s?\*?\s*\{[^{}]*\})");
    static const QRegularExpression escapedSpace = pattern(uR"(\\[ \t])");
    const QChar groupFence(u'\u0001');
    const QChar spaceFence(u'\u0002');

    QString text = input;
    const QStringList groups = protect(text, commandGroup, groupFence);
    const qsizetype spaces = protect(text, escapedSpace, spaceFence).size();

    const QString joined = QStringLiteral("\\1\\2");
    // A match consumes both neighbours, so one pass can leave gaps: "1 2 3" becomes "12 3", then
    // "123" in the second pass.
    for (int pass = 0; pass < 8; ++pass) {
        const QString before = text;
        for (const QRegularExpression& rule : squeezeRules()) {
            if (rule.isValid())
                text.replace(rule, joined);
        }
        if (text == before)
            break;
    }

    for (qsizetype i = 0; i < groups.size(); ++i)
        text.replace(marker(groupFence, i), groups[i]);
    for (qsizetype k = 0; k < spaces; ++k)
        text.replace(marker(spaceFence, k), QStringLiteral("\\ "));
    return text.trimmed();
}

} // namespace PPFormulaPostProcess
