#include "ToolCommands.h"

#include "formats/OMMLImport.h"

#include <QFile>

#include <cstdio>

// omml2tex <file.xml>: the LaTeX of the Word equations in an XML file, then their count.
int cmdOmml2tex(const QStringList& args)
{
    if (args.size() != 1) {
        std::fputs("usage: quillex-tool omml2tex <file.xml>\n", stderr);
        return 2;
    }
    QFile file(args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "omml2tex: cannot read %s\n", qPrintable(args.first()));
        return 1;
    }
    const std::optional<OMMLImport::Outcome> outcome = OMMLImport::outcome(QString::fromUtf8(file.readAll()));
    if (!outcome) {
        std::fputs("omml2tex: no formula (malformed XML or no non-empty oMath)\n", stderr);
        return 1;
    }
    toolPrint(outcome->latex + QLatin1Char('\n'));
    toolPrint(QStringLiteral("formulas: %1\n").arg(outcome->formulaCount));
    return 0;
}
