/*
 * Parses one link and prints its fields as a single line of compact JSON, or returns 1 when it
 * holds no formula.
 */
#include "ToolCommands.h"

#include "formats/RoundTrip.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// link-parse <url>: what an incoming link carries, as one JSON object.
int cmdLinkParse(const QStringList& args)
{
    if (args.size() != 1) {
        std::fputs("usage: quillex-tool link-parse <url>\n", stderr);
        return 2;
    }
    // Strict mode makes a malformed URL invalid instead of quietly correcting it.
    const std::optional<RoundTrip> trip = RoundTrip::parse(QUrl(args.first(), QUrl::StrictMode));
    if (!trip) {
        std::fputs("link-parse: no formula in this link\n", stderr);
        return 1;
    }
    QJsonObject o;
    o.insert(QStringLiteral("latex"), trip->latex);
    o.insert(QStringLiteral("display"), trip->display);
    // An absent history ID or engine leaves its key out; it is not written as null.
    if (trip->historyID)
        o.insert(QStringLiteral("historyID"), trip->historyID->toString(QUuid::WithoutBraces).toUpper());
    if (trip->engine)
        o.insert(QStringLiteral("engine"), *trip->engine);
    toolPrint(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    return 0;
}
