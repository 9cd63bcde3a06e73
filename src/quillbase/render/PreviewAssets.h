#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The page both web views typeset in: preview.html with MathJax beside it, in
// <cache>/preview/. The page text is a constant of the program.
namespace PreviewAssets {

// The page text (UTF-8), written unchanged on every prepare().
const QByteArray& htmlTemplate();

// MathJax inside the program (the full build, under the name tex-svg.js) and its
// safe extension, which keeps \href{javascript:...} out of the output.
std::optional<QString> bundledScriptURL();
std::optional<QString> bundledSafeScriptURL();

// Page folder under the cache directory: <cache>/preview.
QString folder();

// Writes the page and refreshes the script copies; the page's file URL, or nothing
// when the page cannot be written. Main thread.
std::optional<QUrl> prepare();

// The same into a given folder from given script files (nothing: no copy is made).
std::optional<QUrl> prepare(const QString& folder, const std::optional<QString>& script,
                            const std::optional<QString>& safeScript);

} // namespace PreviewAssets
