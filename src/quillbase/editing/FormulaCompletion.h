#pragma once

#include "editing/TextRange.h"

#include <QStringList>
#include <QStringView>

#include <optional>

// Completion of LaTeX commands from the symbol catalogue.
namespace FormulaCompletion {

// At most this many commands are offered.
constexpr qsizetype maxCommands = 30;

// The range completion works on with the caret at `caret` and nothing selected: the run of
// ASCII letters and backslashes before the caret when it starts with a backslash, so that
// "\fra" is completed whole; none otherwise (the ordinary word range applies).
std::optional<TextRange> commandRange(QStringView text, qsizetype caret);

// The catalogue's commands that start with `partial` (case-sensitive) and are not equal to
// it, in catalogue order, at most maxCommands; empty when `partial` is no command start (no
// leading backslash, or a lone backslash).
QStringList commands(QStringView partial);

} // namespace FormulaCompletion
