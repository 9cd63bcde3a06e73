/*
 * Converts plain or Unicode math, given as one argument or on standard input, to LaTeX through
 * LaTeXHeuristics and prints it.
 */
#include "ToolCommands.h"
#include "ToolInput.h"

#include "engines/LaTeXHeuristics.h"

#include <cstdio>

int cmdPlain2Tex(const QStringList& args)
{
    const std::optional<QString> text = toolTextArgument(args);
    if (!text) {
        std::fputs("usage: quillex-tool plain2tex <text>\n", stderr);
        return 2;
    }
    toolPrint(LaTeXHeuristics::toLaTeX(*text) + u'\n');
    return 0;
}
