#pragma once

#include <QString>

// Tidies the spacing of the mixed engine's text: removes white space between symbols and
// digits, and between a symbol and a letter, while \operatorname, \mathrm, \text and \mathbf
// groups and escaped spaces stay as written. Pure; safe on any thread.
namespace PPFormulaPostProcess {

QString normalize(const QString& text);

} // namespace PPFormulaPostProcess
