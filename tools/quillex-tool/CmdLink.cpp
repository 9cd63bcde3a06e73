/*
 * Prints the link for one formula, or returns 1 with no link when it would be too long.
 */
#include "ToolCommands.h"

#include "formats/RoundTrip.h"

#include <cstdio>

// link <latex> [--display]: the round-trip link of a formula.
int cmdLink(const QStringList& args)
{
    QStringList plain = args;
    // Removes the flag wherever it stands, even repeated, so just the formula may remain.
    const bool display = plain.removeAll(QStringLiteral("--display")) > 0;
    if (plain.size() != 1) {
        std::fputs("usage: quillex-tool link <latex> [--display]\n", stderr);
        return 2;
    }
    const std::optional<QString> url = RoundTrip{plain.first(), display, std::nullopt, std::nullopt}.urlString();
    if (!url) {
        std::fprintf(stderr, "link: longer than %d characters\n", RoundTrip::maxURLLength);
        return 1;
    }
    toolPrint(*url + QLatin1Char('\n'));
    return 0;
}
