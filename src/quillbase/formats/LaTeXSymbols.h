#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

// The parser's static tables, built once on first use from any thread, then only read.
namespace LaTeXSymbols {

// Command name (no backslash) to the character it stands for; 386 entries.
const QHash<QString, QString>& map();

// The character a command name stands for, or nothing: map() for the parser's hot path.
const QString* symbol(QStringView name);

// Relation and binary signs that end the operand of a large operator.
const QSet<QString>& stopsNaryBody();
bool stopsNaryBody(QStringView text);

} // namespace LaTeXSymbols
