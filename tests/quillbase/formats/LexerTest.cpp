/*
 * Checks how LaTeX source is cut into tokens. Most cases are table rows: the source of a row is
 * lexed, its tokens are flattened into one line of debug text, and that line is compared with the
 * expected one. Separate tests look at source positions, at accents written in two ways, and at
 * characters that take more than one code unit.
 */
#include "formats/LaTeXLexer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// An empty token list joins to an empty string, which is what the blank and comment-only rows
// expect.
QString describe(const std::vector<LaTeXToken>& tokens)
{
    QStringList parts;
    for (const LaTeXToken& t : tokens)
        parts << t.debugText();
    return parts.join(QStringLiteral(", "));
}

struct LexCase
{
    const char* latex;
    const char* tokens;
};

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens)
{
    const LexCase c = GetParam();
    EXPECT_EQ(describe(LaTeXLexer::tokens(QString::fromUtf8(c.latex))), QString::fromUtf8(c.tokens)) << c.latex;
}

// White space yields no token, and a comment runs through its line end, so "a%x\r\nb" gives just a
// and b. Digits end a command name but letters beyond ASCII extend it: \alpha2 is two tokens,
// \alphaβ is one. A lone backslash at the end of the text is dropped.
INSTANTIATE_TEST_SUITE_P(Lexer, LexerTable, ::testing::Values(
    LexCase{"", ""},
    LexCase{"   ~% comment", ""},
    LexCase{"\\frac{a}{b}",
            "command(\"frac\"), openBrace, character(\"a\"), closeBrace, openBrace, character(\"b\"), closeBrace"},
    LexCase{"a_1^{2}",
            "character(\"a\"), subMark, character(\"1\"), superscript, openBrace, character(\"2\"), closeBrace"},
    LexCase{"x\\\\y", "character(\"x\"), rowBreak, character(\"y\")"},
    LexCase{"\\{\\%\\}\\$\\&\\#\\_", "character(\"{\"), character(\"%\"), character(\"}\"), character(\"$\"), "
                                     "character(\"&\"), character(\"#\"), character(\"_\")"},
    LexCase{"\\,\\ \\;\\:\\!\\/\\@", "command(\",\"), command(\" \"), command(\";\"), command(\":\"), "
                                     "command(\"!\"), command(\"/\"), command(\"@\")"},
    // \| is TeX's double bar; other escaped characters stand for themselves.
    LexCase{"\\|\\^", "character(\"‖\"), character(\"^\")"},
    LexCase{"\\alpha2", "command(\"alpha\"), character(\"2\")"},
    LexCase{"\\alphaβ", "command(\"alphaβ\")"},
    LexCase{"a\\", "character(\"a\")"},
    LexCase{"a%x\n b", "character(\"a\"), character(\"b\")"},
    LexCase{"a%x\r\nb", "character(\"a\"), character(\"b\")"},
    LexCase{"a%x", "character(\"a\")"},
    LexCase{"$x$", "character(\"$\"), character(\"x\"), character(\"$\")"},
    LexCase{"a\r\n\tb", "character(\"a\"), character(\"b\")"},
    LexCase{"&^_", "ampersand, superscript, subMark"}));

TEST(Lexer, CombiningMarkStaysWithItsLetter)
{
    const QString text = QStringLiteral("e\u0301x");
    const std::vector<LaTeXToken> tokens = LaTeXLexer::tokens(text);
    // A size mismatch must stop the test here, since the lines below index into the vector.
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_EQ(tokens[0].text, QStringLiteral("e\u0301"));
    // Canonically equivalent texts are the same token.
    EXPECT_EQ(tokens[0], LaTeXToken::character(QStringLiteral("\u00E9")));
    // A control word takes accented letters written either way.
    EXPECT_EQ(LaTeXLexer::tokens(QStringLiteral("\\caf\u00E9 ")).front(), LaTeXToken::command(QStringLiteral("cafe\u0301")));
}

TEST(Lexer, SpansPointIntoTheSource)
{
    const QString text = QStringLiteral("\\text{a b}");
    const std::vector<LaTeXToken> tokens = LaTeXLexer::tokens(text);
    ASSERT_EQ(tokens.size(), 5);
    EXPECT_EQ(text.mid(tokens[0].begin, tokens[0].end - tokens[0].begin), QStringLiteral("\\text"));
    // \text fills offsets 0 to 4, the brace is 5, a is 6 and the space is 7. The space has no
    // token but still counts in the offsets.
    EXPECT_EQ(tokens[3].begin, 8); // "b" after the space
}

TEST(Lexer, NonAsciiCharactersAndSurrogatePairs)
{
    // One token per user-perceived character: a math italic letter outside the BMP, an
    // emoji with a skin-tone modifier, Chinese text.
    const QString text = QStringLiteral("\U0001D465\U0001F44D\U0001F3FD公式");
    const std::vector<LaTeXToken> tokens = LaTeXLexer::tokens(text);
    // Eight UTF-16 units and five code points make four tokens, because the modifier joins the
    // emoji before it.
    ASSERT_EQ(tokens.size(), 4);
    EXPECT_EQ(tokens[0].text, QStringLiteral("\U0001D465"));
    EXPECT_EQ(tokens[1].text, QStringLiteral("\U0001F44D\U0001F3FD"));
    EXPECT_TRUE(LaTeXLexer::isLetter(tokens[0].text));
    // A fraction sign counts as a number although it is not a decimal digit.
    EXPECT_TRUE(LaTeXLexer::isNumber(QStringLiteral("\u00BD")));
    EXPECT_FALSE(LaTeXLexer::isLetter(QStringLiteral("+")));
}

} // namespace
