/*
 * Makes failed expectations readable: GoogleTest calls these PrintTo overloads to show ranges,
 * issues, insertions and edits as text instead of raw bytes.
 */
#pragma once

#include "QStringPrinter.h"
#include "editing/FormulaCheck.h"
#include "editing/FormulaEditing.h"

#include <ostream>

inline void PrintTo(const TextRange& r, std::ostream* os)
{
    *os << '(' << r.location << ',' << r.length << ')';
}

/* The printers below stream ranges with <<, so this must be declared before them. */
inline std::ostream& operator<<(std::ostream& os, const TextRange& r)
{
    PrintTo(r, &os);
    return os;
}

inline void PrintTo(const FormulaIssue& issue, std::ostream* os)
{
    *os << (issue.severity == FormulaIssue::Severity::error ? "error " : "warning ") << issue.range << ' '
        << issue.message.toStdString();
}

/* An insertion of "x" with the caret at 1 and one stop prints as "x" caret 1 stops (0,1). */
inline void PrintTo(const FormulaInsertion& e, std::ostream* os)
{
    *os << '"' << e.text.toStdString() << "\" caret " << e.caret << " stops";
    for (const TextRange& r : e.placeholders)
        *os << ' ' << r;
}

inline void PrintTo(const FormulaEdit& e, std::ostream* os)
{
    *os << '"' << e.text.toStdString() << "\" selection " << e.selection << " stops";
    for (const TextRange& r : e.placeholders)
        *os << ' ' << r;
}
