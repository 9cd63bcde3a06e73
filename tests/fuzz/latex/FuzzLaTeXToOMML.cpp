// Any text through the LaTeX front end and the Office Math Markup writer: no crash, no
// leak, no unbounded recursion, and the equation is always well-formed XML.
#include "formats/LaTeXParser.h"
#include "formats/OMML.h"

#include <QXmlStreamReader>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString latex = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    LaTeXParser parser;
    const MathNode tree = parser.parse(latex);
    const QString xml = OMML::element(tree);
    (void)OMML::canRepresentFaithfully(latex);
    (void)tree.debugText();
    if (!(tree == MathNode(tree)))
        std::abort();

    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        std::fprintf(stderr, "not well-formed: %s\n%s\n", qPrintable(reader.errorString()), qPrintable(xml));
        std::abort();
    }
    return 0;
}
