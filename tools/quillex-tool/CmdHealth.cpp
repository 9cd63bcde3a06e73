/*
 * Scores one LaTeX text and prints the score, the verdict and then one line per issue.
 */
#include "ToolCommands.h"
#include "ToolInput.h"

#include "engines/LaTeXHealth.h"

#include <cstdio>

int cmdHealth(const QStringList& args)
{
    const std::optional<QString> latex = toolTextArgument(args);
    if (!latex) {
        std::fputs("usage: quillex-tool health <latex>\n", stderr);
        return 2;
    }
    const LaTeXHealth health = LaTeXHealth::evaluate(*latex);
    QString out = QStringLiteral("score: %1 (%2)\n")
                      .arg(health.score)
                      .arg(health.isAcceptable() ? QStringLiteral("acceptable") : QStringLiteral("low confidence"));
    for (const QString& issue : health.issues)
        out += QStringLiteral("- ") + issue + u'\n';
    // A low score is still a successful run: the verdict is only in the text, and the exit code
    // stays 0.
    toolPrint(out);
    return 0;
}
