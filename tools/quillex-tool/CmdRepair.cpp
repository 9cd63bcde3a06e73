#include "ToolCommands.h"
#include "ToolInput.h"

#include "engines/LaTeXRepair.h"

#include <QRegularExpression>

#include <cstdio>

// repair [--known <commands>] <latex>: splits merged commands when known commands are
// given (separated by commas or blanks), then replaces aliases.
int cmdRepair(const QStringList& args)
{
    QStringList rest = args;
    std::optional<QSet<QString>> known;
    if (rest.size() >= 2 && rest.first() == QLatin1String("--known")) {
        const QStringList names = rest.at(1).split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
        known = QSet<QString>(names.cbegin(), names.cend());
        rest = rest.mid(2);
    }
    const std::optional<QString> latex = toolTextArgument(rest);
    if (!latex) {
        std::fputs("usage: quillex-tool repair [--known \\cmd,\\cmd...] <latex>\n", stderr);
        return 2;
    }
    const QString text = known ? LaTeXRepair::splitMergedCommands(*latex, *known) : *latex;
    toolPrint(LaTeXRepair::normalizeCommands(text) + u'\n');
    return 0;
}
