/*
 * Pins the conversion of plain text to LaTeX down as tables of exact input and output. The
 * conversion tests hand their rows to one helper, which calls toLaTeX on each and names the input
 * of a row that differs, so a single run shows all failing rows. These rows include what toLaTeX
 * wraps around the converted lines. The last two tests go past it, to the lookup tables and
 * straight to convertLine.
 */
#include "engines/LaTeXHeuristics.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Case
{
    QString input;
    QString expected;
};

void expectConversions(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(LaTeXHeuristics::toLaTeX(c.input), c.expected) << c.input.toStdString();
}

} // namespace

TEST(LaTeXHeuristics, ScriptsAndRoots)
{
    // A root's bracket is matched by depth, loses its outer pair and may run to the end of the
    // line. Without one, √2x takes both characters but √-1 only the minus. Scripts inside an
    // operand convert; a second √ stays as it is.
    expectConversions({
        {u"x² + y²"_s, u"x^{2} + y^{2}"_s},
        {u"Aᵀ"_s, u"A^{T}"_s},
        {u"aₙ₊₁"_s, u"a_{n+1}"_s},
        {u"x²₁"_s, u"x^{2}_{1}"_s},
        {u"√(a+b)"_s, u"\\sqrt{a+b}"_s},
        {u"√2x"_s, u"\\sqrt{2x}"_s},
        {u"√"_s, u"\\sqrt{}"_s},
        {u"√((a+b)c) = 1"_s, u"\\sqrt{(a+b)c} = 1"_s},
        {u"√(a+b"_s, u"\\sqrt{a+b}"_s},
        {u"√-1"_s, u"\\sqrt{-}1"_s},
        {u"√x²"_s, u"\\sqrt{x^{2}}"_s},
        {u"√(√x)"_s, u"\\sqrt{√x}"_s},
        {u"∛x"_s, u"\\sqrt[3]x"_s},
        {u"e^(iπ)"_s, u"e^{i\\pi}"_s},
        {u"x^"_s, u"x^{}"_s},
        {u"a_ij"_s, u"a_{ij}"_s},
        {u"x^{n+1}"_s, u"x^{n+1}"_s},
        {u"x_αβ"_s, u"x_{\\alpha\\beta}"_s},
    });
}

TEST(LaTeXHeuristics, SymbolsAndFunctions)
{
    // A function name must be a whole run of letters: sinx stays, while in 2sin the digit does not
    // belong to the word.
    expectConversions({
        {u"sin θ"_s, u"\\sin \\theta"_s},
        {u"arcsin x = y"_s, u"\\arcsin x = y"_s},
        {u"sinh x = 1"_s, u"\\sinh x = 1"_s},
        {u"\\sin x = 1"_s, u"\\sin x = 1"_s},
        {u"log(x) + ln y = lg z"_s, u"\\log(x) + \\ln y = \\lg z"_s},
        {u"sinx = 1"_s, u"sinx = 1"_s},
        {u"2sin x = 1"_s, u"2\\sin x = 1"_s},
        {u"x ≤ π/2"_s, u"x \\leq \\pi/2"_s},
        {u"a ≠ b"_s, u"a \\neq b"_s},
        {u"a =\u0338 b"_s, u"a \\neq b"_s},   // the same character, decomposed
        {u"90° + 1"_s, u"90^\\circ + 1"_s},
        {u"f′(x) = 2"_s, u"f'(x) = 2"_s},
        {u"x ∈ ℝ"_s, u"x \\in \\mathbb{R}"_s},
        {u"a  +   b"_s, u"a +  b"_s}, // one pass: three blanks become two
        {u"\\\\alpha + 1"_s, u"\\alpha + 1"_s},
    });
}

TEST(LaTeXHeuristics, LinesWithoutMathBecomeText)
{
    // A function name, minus or slash alone does not make a line math. The braces of
    // \textbackslash{} must not be escaped in their turn.
    expectConversions({
        {u"sin x"_s, u"\\text{sin x}"_s},
        {u"1 - 2"_s, u"\\text{1 - 2}"_s},
        {u"x/2"_s, u"\\text{x/2}"_s},
        {u"Hello world"_s, u"\\text{Hello world}"_s},
        {u"50% & more"_s, u"\\text{50\\% \\& more}"_s},
        {u"a\\b"_s, u"\\text{a\\textbackslash{}b}"_s},
        {u"$#{}"_s, u"\\text{\\$\\#\\{\\}}"_s},
        {u"  spaced  "_s, u"\\text{spaced}"_s},
    });
}

TEST(LaTeXHeuristics, SeveralLinesBecomeAnAlignedEnvironment)
{
    // Blank lines are dropped before the form is chosen: one line left stands bare, none gives an
    // empty string.
    expectConversions({
        {u"a = 1\nb = 2"_s, u"\\begin{aligned}\n  a = 1 \\\\\n  b = 2\n\\end{aligned}"_s},
        {u"a = 1\r\n\r\n  \t\nb = 2\r\n"_s, u"\\begin{aligned}\n  a = 1 \\\\\n  b = 2\n\\end{aligned}"_s},
        {u"x²\nnote\ny₁"_s,
         u"\\begin{aligned}\n  x^{2} \\\\\n  \\text{note} \\\\\n  y_{1}\n\\end{aligned}"_s},
        {u"\n \n"_s, QString()},
        {QString(), QString()},
        {u"\n  a = 1  \n"_s, u"a = 1"_s},
    });
}

TEST(LaTeXHeuristics, TablesHaveTheirRows)
{
    EXPECT_EQ(LaTeXHeuristics::superscripts().size(), 26);
    EXPECT_EQ(LaTeXHeuristics::subscripts().size(), 27);
    EXPECT_EQ(LaTeXHeuristics::symbolMap().size(), 113);
    EXPECT_EQ(LaTeXHeuristics::functions().size(), 27);
    EXPECT_EQ(LaTeXHeuristics::symbolMap().value(u"\u00B7"_s), u"\\cdot"_s);
    EXPECT_EQ(LaTeXHeuristics::symbolMap().value(u"\u22C5"_s), u"\\cdot"_s);
}

TEST(LaTeXHeuristics, HugeLinesConvertInLinearTime)
{
    // Every root opens a bracket that never closes: each operand is the rest of the line.
    QString roots;
    // Scanning to the end for each of 20,000 roots would take time growing with the square of the
    // length.
    for (int i = 0; i < 20000; ++i)
        roots += u"√("_s;
    const QString out = LaTeXHeuristics::convertLine(roots);
    EXPECT_TRUE(out.startsWith(u"\\sqrt{√(√("_s));

    const QString long_ = QString(100000, u'x') + u"²"_s;
    EXPECT_EQ(LaTeXHeuristics::convertLine(long_), QString(100000, u'x') + u"^{2}"_s);
}
