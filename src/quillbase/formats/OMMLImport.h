#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Office Math Markup (Word equations) to LaTeX. Pure; safe on any thread.
// The XML streams into the writer: no tree is built, and the time is linear in the input.
// Elements are matched by their local name (Word's selection files use the m: and w:
// prefixes, often without declaring them). No DTD is loaded and no external entity is read.
namespace OMMLImport {

// Deeper nesting than this is malformed input.
inline constexpr int maxDepth = 512;
// So is an element with more attributes than this: the XML reader's check for repeated
// names grows with their square.
inline constexpr int maxAttributes = 256;

struct Outcome
{
    QString latex;
    int formulaCount = 0; // non-empty formulas found, 1 or more

    bool operator==(const Outcome&) const = default;
};

// Every oMath element's LaTeX, untrimmed and in document order, empty ones included (an
// oMath inside another is part of it). Absent when the XML is malformed or out of bounds.
std::optional<QStringList> formulas(const QString& xml);

// Every oMath element is one formula; several are joined in an aligned environment.
// Absent when the XML does not parse or holds no non-empty formula.
std::optional<Outcome> outcome(const QString& xml);
std::optional<QString> latex(const QString& xml);

// True when the XML parses and holds at least one oMath element, empty or not.
bool containsMath(const QString& xml);

} // namespace OMMLImport
