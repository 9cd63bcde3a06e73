#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Office Math Markup to MathML through Word's own XSLT stylesheet (omml2mathml.xsl). The
// program carries no stylesheet of its own: without Word the conversion is unavailable.
// Stateless; safe on any thread.
namespace MathMLExport {

// Where Word keeps its stylesheet, tried in this order.
const QStringList& stylesheetCandidates();

// The bytes of the first candidate that reads as a non-empty file; absent when none does.
// Reads again on every call.
std::optional<QByteArray> stylesheet();
std::optional<QByteArray> stylesheet(const QStringList& candidates);

// Applies the stylesheet (no parameters) to the OMML document and returns the serialised
// result without its XML declaration, trimmed. Absent on malformed input, a stylesheet
// error, a non-XML (text) result or an empty one. The run may read files but never
// writes files, creates folders, touches the network or loads external entities.
std::optional<QString> mathml(const QString& omml, const QByteArray& stylesheet);

} // namespace MathMLExport
