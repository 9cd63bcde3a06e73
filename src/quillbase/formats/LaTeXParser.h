#pragma once

#include "formats/LaTeXLexer.h"
#include "formats/MathNode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <optional>

// Turns LaTeX into a MathNode tree for the Office Math Markup writer. Never fails: what the
// tree cannot express is flattened (fonts), dropped (spacing, colours) or, for a command
// it does not know, converted by its braced argument and reported in warnings().
// A parser value belongs to one caller at a time.
class LaTeXParser
{
public:
    // Nesting deeper than this (terms and commands inside one another) ends the group
    // there with the warning depthWarning; the stack stays small whatever the input.
    static constexpr int maxDepth = 256;
    static QString depthWarning() { return QStringLiteral("{\u2026}"); }

    // Tokenises and parses the whole text. Top-level lines split by "\\" become an
    // equation array; a stray "}" or "&" there is skipped.
    MathNode parse(const QString& text);

    // One entry per unrecognised command, in order met, duplicates kept: "\foo".
    const QStringList& warnings() const { return m_warnings; }

private:
    using Kind = LaTeXToken::Kind;
    // Nodes by their index in the tree being built; none: nothing was read.
    using Node = MathNode::Index;
    static constexpr Node none = MathNode::none;
    // A term's items: most fit without an allocation.
    using Items = QVarLengthArray<Node, 16>;

    bool atEnd() const { return m_index >= qsizetype(m_tokens.size()); }
    const LaTeXToken& token() const { return m_tokens[size_t(m_index)]; }
    bool tokenIs(Kind kind) const { return !atEnd() && token().kind == kind; }
    bool tokenIsCommand(QLatin1StringView name) const { return !atEnd() && token().isCommand(name); }
    MathNode::Node node(Node n) const { return m_tree.node(n); }
    Node row(const Items& items) { return m_tree.row(items); }

    void appendTerm(Items& items);
    Node parseSequence();
    Node parseTerm();
    Node parseAtom(bool gather);
    Node parseGroup();
    Node parseOptionalArgument();
    Node parseBracedRest();
    // `symbols`: symbol commands count as their characters (font groups).
    QString parseRawGroupText(bool keepSpaces, bool symbols = false);
    Node parseCommand(QStringView name);
    Node parseDelimited();
    std::optional<QStringView> parseDelimiterCharacter();
    Node parseFunctionArgument();
    Node parseNaryBody();
    Node parseEnvironment();
    void skipLimitControls();
    void skipRawGroup();
    void skipDeepGroup();

    struct DepthGuard;

    QString m_text;
    std::vector<LaTeXToken> m_tokens; // their texts point into m_text
    qsizetype m_index = 0;
    MathNode::Builder m_tree;
    QStringList m_warnings;
    int m_depth = 0;
    bool m_depthWarned = false;
};
