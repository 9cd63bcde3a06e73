#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// One token of a LaTeX formula. Tokens compare by kind and payload only; the source
// span is kept for readers that need the original spacing (text arguments). The payload
// points into the source text (or into static storage), so making a token allocates
// nothing: the text must outlive its tokens.
struct LaTeXToken
{
    enum class Kind {
        character,   // text: one user-perceived character
        command,     // text: the name without its backslash
        openBrace,
        closeBrace,
        superscript,
        subMark,
        ampersand,
        rowBreak,    // a double backslash
    };

    Kind kind = Kind::character;
    QStringView text;        // character and command only
    qsizetype begin = 0;     // UTF-16 span in the source text
    qsizetype end = 0;

    static LaTeXToken character(QStringView c) { return {Kind::character, c, 0, 0}; }
    static LaTeXToken command(QStringView name) { return {Kind::command, name, 0, 0}; }
    static LaTeXToken mark(Kind kind) { return {kind, {}, 0, 0}; }

    bool is(Kind k) const { return kind == k; }
    bool isCommand(QLatin1StringView name) const { return kind == Kind::command && text == name; }
    bool isCharacter(QLatin1StringView c) const { return kind == Kind::character && text == c; }

    // Same kind and, for characters and commands, canonically equivalent text.
    bool operator==(const LaTeXToken& other) const;

    // For test output: character("a"), command("frac"), openBrace, ...
    QString debugText() const;
};

// Cuts LaTeX text into tokens. Never fails.
namespace LaTeXLexer {

// The tokens' texts point into `text`.
std::vector<LaTeXToken> tokens(QStringView text);
// The same into `out`, which keeps its capacity.
void tokens(QStringView text, std::vector<LaTeXToken>& out);

bool isLetterBeyondAscii(QStringView character);
bool isNumberBeyondAscii(QStringView character);

// A character whose first code point is alphabetic (extends a control word).
inline bool isLetter(QStringView character)
{
    const char16_t c = character.isEmpty() ? 0 : character.front().unicode();
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return isLetterBeyondAscii(character);
}

// A character whose first code point has a numeric type.
inline bool isNumber(QStringView character)
{
    const char16_t c = character.isEmpty() ? 0 : character.front().unicode();
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return isNumberBeyondAscii(character);
}

} // namespace LaTeXLexer
