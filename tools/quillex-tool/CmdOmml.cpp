#include "ToolCommands.h"

#include "formats/LaTeXParser.h"
#include "formats/OMML.h"

#include <cstdio>

// omml <latex>: the m:oMath element, then one "warning: " line per command not converted.
int cmdOmml(const QStringList& args)
{
    if (args.size() != 1) {
        std::fputs("usage: quillex-tool omml <latex>\n", stderr);
        return 2;
    }
    LaTeXParser parser;
    const MathNode tree = parser.parse(args.first());
    QString out = OMML::element(tree) + QLatin1Char('\n');
    for (const QString& w : parser.warnings())
        out += QStringLiteral("warning: ") + w + QLatin1Char('\n');
    toolPrint(out);
    return 0;
}
