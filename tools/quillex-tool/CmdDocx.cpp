/*
 * Turns one formula into a Word file: flags are sorted from plain arguments, the formula is built,
 * packed into docx bytes and written to the given path. Wrong usage returns 2, and a failure to
 * pack or write returns 1.
 */
#include "ToolCommands.h"

#include "core/SafeFile.h"
#include "formats/RoundTrip.h"
#include "word/WordExport.h"

#include <cstdio>

// docx <latex> <out.docx> [--display] [--link]: writes a native-equation insert package.
int cmdDocx(const QStringList& args)
{
    QStringList plain;
    bool display = false;
    bool link = false;
    for (const QString& a : args) {
        if (a == u"--display")
            display = true;
        else if (a == u"--link")
            link = true;
        else
            plain << a;
    }
    // An unknown flag counts as a plain argument, so x^2 out.docx --foo gives three and ends in
    // the usage text.
    if (plain.size() != 2) {
        std::fputs("usage: quillex-tool docx <latex> <out.docx> [--display] [--link]\n", stderr);
        return 2;
    }
    const QString& latex = plain[0];
    std::optional<QString> linkText;
    if (link) {
        linkText = RoundTrip{latex, display, std::nullopt, std::nullopt}.urlString();
        // A missing link is no failure: linkText stays unset, the document is still written and
        // the exit code can be 0.
        if (!linkText)
            std::fputs("docx: the formula is too long for a round-trip link; written without it\n", stderr);
    }
    const WordExport::Built built = WordExport::build(latex);
    const auto data = WordExport::docx(built, display, linkText);
    if (!data) {
        std::fprintf(stderr, "docx: %s\n", qPrintable(data.error().localizedDescription()));
        return 1;
    }
    if (const SafeFile::Written written = SafeFile::write(plain[1], *data); !written) {
        std::fprintf(stderr, "docx: %s: %s\n", qPrintable(plain[1]), qPrintable(written.error));
        return 1;
    }
    // Warnings are printed only once the file is written.
    QString out;
    for (const QString& w : built.warnings)
        out += QStringLiteral("warning: ") + w + QLatin1Char('\n');
    toolPrint(out);
    return 0;
}
