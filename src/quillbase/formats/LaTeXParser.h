#pragma once

#include "formats/LaTeXLexer.h"
#include "formats/MathNode.h"

#include <QList>
#include <QString>
#include <QStringList>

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

    bool atEnd() const { return m_index >= m_tokens.size(); }
    const LaTeXToken& token() const { return m_tokens[m_index]; }
    bool tokenIs(Kind kind) const { return !atEnd() && token().kind == kind; }
    bool tokenIsCommand(QLatin1StringView name) const { return !atEnd() && token().isCommand(name); }

    void appendTerm(std::vector<MathNode>& items);
    MathNode parseSequence();
    std::optional<MathNode> parseTerm();
    std::optional<MathNode> parseAtom(bool gather);
    MathNode parseGroup();
    std::optional<MathNode> parseOptionalArgument();
    MathNode parseBracedRest();
    // `symbols`: symbol commands count as their characters (font groups).
    QString parseRawGroupText(bool keepSpaces, bool symbols = false);
    std::optional<MathNode> parseCommand(const QString& name);
    MathNode parseDelimited();
    std::optional<QString> parseDelimiterCharacter();
    MathNode parseFunctionArgument();
    MathNode parseNaryBody();
    MathNode parseEnvironment();
    void skipLimitControls();
    void skipRawGroup();
    void skipDeepGroup();

    struct DepthGuard;

    QString m_text;
    QList<LaTeXToken> m_tokens;
    qsizetype m_index = 0;
    QStringList m_warnings;
    int m_depth = 0;
    bool m_depthWarned = false;
};
