#include "ToolCommands.h"

#include "formats/OMMLImport.h"

#include <QFile>
#include <QStringDecoder>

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
    // UTF-8 unless a byte-order mark says otherwise (files saved by Word may be UTF-16).
    const QByteArray bytes = file.readAll();
    QStringDecoder decode(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    const QString xml = decode(bytes);
    const std::optional<OMMLImport::Outcome> outcome = OMMLImport::outcome(xml);
    if (!outcome) {
        std::fputs("omml2tex: no formula (malformed XML or no non-empty oMath)\n", stderr);
        return 1;
    }
    toolPrint(outcome->latex + QLatin1Char('\n'));
    toolPrint(QStringLiteral("formulas: %1\n").arg(outcome->formulaCount));
    return 0;
}
