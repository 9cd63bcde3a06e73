#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Mathematics typed as plain or Unicode text (x² + √(a+b) ≤ π/2, sin θ, Aᵀ) to LaTeX by
// table lookups and a few local rules; a line without mathematical characters becomes
// escaped text in \text{…}. Stateless; safe on any thread.
namespace LaTeXHeuristics {

// One user-perceived character to its replacement.
const QHash<QString, QString>& superscripts(); // "²" -> "2"
const QHash<QString, QString>& subscripts();   // "₂" -> "2"
const QHash<QString, QString>& symbolMap();    // "α" -> "\alpha", "≤" -> "\leq"
// Names that become commands when they stand alone: sin, cos, ..., deg.
const QStringList& functions();

// Any number of lines; several lines become an aligned environment, one line per row.
QString toLaTeX(const QString& text);

// One line.
QString convertLine(const QString& line);

} // namespace LaTeXHeuristics
