#pragma once

#include <QString>

// The wrapping that chat models and handwriting services put around a formula.
namespace LaTeXFences {

// Removes Markdown code fences and one pair of outer math delimiters ($$ … $$, \[ … \],
// $ … $), counting characters as the user sees them; the result is trimmed.
QString strip(const QString& text);

} // namespace LaTeXFences
