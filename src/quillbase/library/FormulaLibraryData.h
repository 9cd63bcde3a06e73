#pragma once

#include "library/LibraryFormula.h"

// The content of each stage, built afresh on every call (FormulaLibrary keeps one copy).
namespace FormulaLibraryData {

QList<LibraryGroup> primary();
QList<LibraryGroup> junior();
QList<LibraryGroup> senior();
QList<LibraryGroup> college();

} // namespace FormulaLibraryData
