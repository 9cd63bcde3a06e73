#pragma once

#include "library/FormulaStage.h"
#include "library/LibraryFormula.h"

#include <QList>
#include <QString>

// One search hit: the formula and the stage it belongs to.
struct LibraryHit
{
    FormulaStage stage;
    LibraryFormula formula;

    bool operator==(const LibraryHit&) const = default;
};

// The built-in formula library: 78 school and university formulas in 18 groups under four
// stages. Read-only data, built on first use; safe from any thread.
namespace FormulaLibrary {

// The stage's groups in display order.
const QList<LibraryGroup>& groups(FormulaStage stage);

// Every formula whose title, LaTeX or a keyword contains the query (Chinese and translated
// texts both count), in library order over all stages. The query is trimmed of blanks
// first; an empty one finds nothing.
QList<LibraryHit> search(const QString& query);

} // namespace FormulaLibrary
