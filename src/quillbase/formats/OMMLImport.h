#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

// A minimal XML element tree, names kept exactly as written (prefix included): Word's
// selection files use the m: and w: prefixes, often without declaring them, so
// elements are matched by their local name instead of by namespace.
struct XMLNode
{
    QString name;                                // e.g. "m:oMath"
    QList<QPair<QString, QString>> attributes;   // names as written, document order
    std::vector<XMLNode> children;
    QString text;                                // character data directly inside, in order

    // Deeper nesting than this is treated as malformed input.
    static constexpr int maxDepth = 512;

    QString local() const;                             // name after its last ':'
    QString plainText() const;                         // text, then every child's plainText
    std::optional<QString> attr(const QString& name) const; // "val" finds "val", "m:val", "w:val"
    const XMLNode* child(const QString& local) const;  // first child with that local name
    std::vector<const XMLNode*> childrenNamed(const QString& local) const; // all of them, in order

    // Parses XML text; absent when it is malformed, nests too deep or has no element.
    // No DTD is loaded and no external entity is read.
    static std::optional<XMLNode> parse(const QString& xml);
};

// Office Math Markup (Word equations) to LaTeX. Pure; safe on any thread.
namespace OMMLImport {

struct Outcome
{
    QString latex;
    int formulaCount = 0; // non-empty formulas found, 1 or more

    bool operator==(const Outcome&) const = default;
};

// Every oMath element is one formula; several are joined in an aligned environment.
// Absent when the XML does not parse or holds no non-empty formula.
std::optional<Outcome> outcome(const QString& xml);
std::optional<QString> latex(const QString& xml);

// True when the XML parses and holds at least one oMath element, empty or not.
bool containsMath(const QString& xml);

} // namespace OMMLImport

// The LaTeX writer: one element (and everything below it) to LaTeX.
namespace MathWriter {
QString latex(const XMLNode& node);
} // namespace MathWriter
