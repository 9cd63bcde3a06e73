// The editor's pure logic, for inspection: the live checks, completion and snippet expansion.
#include "ToolCommands.h"
#include "ToolInput.h"

#include "editing/FormulaCheck.h"
#include "editing/FormulaCompletion.h"
#include "editing/FormulaEditing.h"
#include "l10n/L10n.h"

#include <cstdio>

namespace {

QString range(const TextRange& r)
{
    return QStringLiteral("%1,%2").arg(r.location).arg(r.length);
}

} // namespace

// check [--language zh-Hans|en] <latex>: one line per finding: severity, UTF-16 location and
// length, message.
int cmdCheck(const QStringList& args)
{
    QStringList rest = args;
    if (rest.size() >= 2 && rest.first() == QLatin1String("--language")) {
        const QString language = rest.at(1);
        if (language != QLatin1String("en") && language != QLatin1String("zh-Hans")) {
            std::fputs("usage: quillex-tool check [--language zh-Hans|en] <latex>\n", stderr);
            return 2;
        }
        L10nStore::shared().set(language == QLatin1String("en") ? ResolvedLanguage::en : ResolvedLanguage::zhHans);
        rest = rest.mid(2);
    }
    const std::optional<QString> latex = toolTextArgument(rest);
    if (!latex) {
        std::fputs("usage: quillex-tool check [--language zh-Hans|en] <latex>\n", stderr);
        return 2;
    }
    QString out;
    for (const FormulaIssue& issue : FormulaCheck::issues(*latex)) {
        out += issue.severity == FormulaIssue::Severity::error ? QStringLiteral("error") : QStringLiteral("warning");
        out += u' ' + range(issue.range) + u' ' + issue.message + u'\n';
    }
    toolPrint(out);
    return 0;
}

// complete <partial>: the commands completion offers, one a line.
int cmdComplete(const QStringList& args)
{
    if (args.size() != 1) {
        std::fputs("usage: quillex-tool complete <partial>\n", stderr);
        return 2;
    }
    const QStringList commands = FormulaCompletion::commands(args.first());
    toolPrint(commands.isEmpty() ? QString() : commands.join(u'\n') + u'\n');
    return 0;
}

// expand <template> [selection]: the text, the caret and the stops as location,length pairs.
int cmdExpand(const QStringList& args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fputs("usage: quillex-tool expand <template> [selection]\n", stderr);
        return 2;
    }
    const FormulaInsertion expanded = FormulaEditing::insertion(args.at(0), args.value(1));
    QStringList stops;
    for (const TextRange& stop : expanded.placeholders)
        stops.append(range(stop));
    toolPrint(QStringLiteral("text: ") + expanded.text + QStringLiteral("\ncaret: ") + QString::number(expanded.caret)
              + QStringLiteral("\nstops: ") + stops.join(u' ') + u'\n');
    return 0;
}
