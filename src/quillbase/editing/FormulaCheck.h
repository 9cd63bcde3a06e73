#pragma once

#include "editing/TextRange.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// One problem found in a formula's LaTeX.
struct FormulaIssue
{
    enum class Severity { error, warning };

    Severity severity = Severity::error;
    QString message; // finished, in the interface language
    TextRange range; // UTF-16 units of the examined text; may be empty

    friend bool operator==(const FormulaIssue&, const FormulaIssue&) = default;
};

// The live checks behind the editor's status line: one pass over the characters, command
// names and environment names of the text (never the meaning of a command), finding
// unbalanced braces, environments and \left/\right, row breaks and alignment marks where
// they do not work, characters LaTeX treats specially, eqnarray, an equation too long for
// one line, and scripts with nothing after them.
namespace FormulaCheck {

// Findings during the scan in text order, then unclosed braces, unclosed environments and
// the \left/\right count. Pure.
QList<FormulaIssue> issues(const QString& text);

struct EnvironmentName
{
    QString name;
    qsizetype closingBrace = 0;
};

// The name in the braces starting at `position` (taken whole, spaces included) and the index
// of its closing brace; none unless a "{" stands there, a "}" follows and the name is not empty.
std::optional<EnvironmentName> environmentName(QStringView text, qsizetype position);

// Environments in which a row break does not work.
const QSet<QString>& singleLineEnvironments();
// Environments in which & is an alignment mark.
const QSet<QString>& alignmentEnvironments();

} // namespace FormulaCheck
