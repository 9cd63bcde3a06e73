#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// The parser's static tables, built once on first use from any thread, then only read.
namespace LaTeXSymbols {

// Command name (no backslash) to the character it stands for; 386 entries.
const QHash<QString, QString>& map();

// Relation and binary signs that end the operand of a large operator.
const QSet<QString>& stopsNaryBody();

} // namespace LaTeXSymbols
