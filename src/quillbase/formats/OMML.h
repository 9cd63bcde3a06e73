#pragma once

#include "formats/MathNode.h"

#include <QString>

// Writes a MathNode tree as Office Math Markup (prefix m, no namespace declaration).
// Pure string building; any thread.
namespace OMML {

// The declaration of the m prefix (68 characters).
QLatin1StringView namespaceDeclaration();

// The m: elements of the tree without the enclosing m:oMath; "" for an empty tree.
QString body(const MathNode& node);
// m:oMath with the namespace declaration, holding the body.
QString element(const MathNode& node);

// XML escaping for element text and attribute values alike: the five special characters
// as entities, tab, line feed and carriage return as character references (so attribute
// values keep them), and characters XML 1.0 forbids left out.
QString escape(const QString& text);
// The same for a value in double quotes that keeps its apostrophes as they are.
QString escapeQuoted(const QString& text);

// False when the formula uses something a native equation cannot show (chemistry, strike-
// outs, colours, boxes, \unicode, a commutative diagram): such formulas go in as pictures.
bool canRepresentFaithfully(const QString& latex);

} // namespace OMML
