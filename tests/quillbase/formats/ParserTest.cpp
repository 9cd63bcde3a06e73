/*
 * Feeds LaTeX text to LaTeXParser and compares the resulting MathNode tree, printed with
 * debugText(), and the parser's warnings with expected texts. The ParseCase tables all run through
 * one parameterized test, which goes through parsed() and so takes a new parser for each row. The
 * tests after the tables cover what a row cannot hold: the symbol table, a parser used twice,
 * nesting near and far beyond the depth bound, and threads. The MathNodeTree tests check copying,
 * comparison and destruction of the nodes. Expected trees are exact strings, so changing
 * debugText() alone breaks rows even where parsing stays the same.
 */
#include "formats/LaTeXParser.h"
#include "formats/LaTeXSymbols.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// One table row: an input and the two texts it must produce. The members point to string literals
// in UTF-8, so a row can be copied freely and owns nothing.
struct ParseCase
{
    // An argument in braces keeps a row of its own, even around a single child, while an unbraced
    // one is the bare node. That is why \int_0^{1} expects sub: run("0") beside sup:
    // row([run("1")]), and why x^12 raises only the 1 and leaves run("2") next to the script.
    const char* latex;
    // Written in the notation of debugText() with the top-level row included, so the empty input
    // gives row([]) and not an empty text. Scripts print sub before sup whatever the input order,
    // hence x_1^2 and x^2_1 share one tree. An absent part is left out, while an empty one prints
    // as row([]), as for x^ with nothing after it.
    const char* tree;
    // The expected warnings, joined by single spaces. The default is compared as well, so a row
    // that names no warning demands that there are none. A warning does not have to mean lost
    // content: \foo{x} is reported and still yields its x.
    const char* warnings = "";
};

// Parses one formula with a parser of its own and returns the printed tree. The warnings belong to
// the parser object, which dies at the end of this function, so a caller that wants them has to
// pass a list to copy them into.
QString parsed(const QString& latex, QStringList* warnings = nullptr)
{
    LaTeXParser parser;
    const QString tree = parser.parse(latex).debugText();
    // The list is overwritten, not appended to, so a reused list holds the warnings of the last
    // formula only.
    if (warnings)
        *warnings = parser.warnings();
    return tree;
}

// Adds nothing to the gtest base class. Its name ties the test body below to the tables
// instantiated for it.
class ParserTable : public ::testing::TestWithParam<ParseCase> {};

// Runs once for each row of each table instantiated for ParserTable. The table names, such as
// Structures or Dropped, only group the rows in the test names, so a new case needs no more than
// another ParseCase in a fitting table.
TEST_P(ParserTable, Tree)
{
    const ParseCase c = GetParam();
    QStringList warnings;
    // The literals hold characters outside ASCII, such as ∑ and ℝ, hence fromUtf8() for both input
    // and expectation. EXPECT rather than ASSERT lets the warnings still be checked after a wrong
    // tree, and c.latex in the message tells which row failed.
    EXPECT_EQ(parsed(QString::fromUtf8(c.latex), &warnings), QString::fromUtf8(c.tree)) << c.latex;
    // Joining keeps both order and repeats visible: "\bigg( \foo \foo" must give "\bigg \foo
    // \foo", so reporting a repeated command just once would fail here.
    EXPECT_EQ(warnings.join(QLatin1Char(' ')), QString::fromUtf8(c.warnings)) << c.latex;
}

// The trees of the constructs the writer knows, as the tests write them.
INSTANTIATE_TEST_SUITE_P(Structures, ParserTable, ::testing::Values(
    ParseCase{"", "row([])"},
    ParseCase{"\\frac{a}{b}", "row([fraction(row([run(\"a\")]), row([run(\"b\")]))])"},
    ParseCase{"x_1^2", "row([script(run(\"x\"), sub: run(\"1\"), sup: run(\"2\"))])"},
    ParseCase{"x^2_1", "row([script(run(\"x\"), sub: run(\"1\"), sup: run(\"2\"))])"},
    ParseCase{"x^a^b", "row([script(run(\"x\"), sup: run(\"b\"))])"},
    ParseCase{"x^", "row([script(run(\"x\"), sup: row([]))])"},
    ParseCase{"2x+x12", "row([run(\"2x\"), run(\"+\"), run(\"x12\")])"},
    ParseCase{"3.14", "row([run(\"3\"), run(\".\"), run(\"14\")])"},
    ParseCase{"\\sqrt[3]{x}", "row([radical(degree: row([run(\"3\")]), base: row([run(\"x\")]))])"},
    ParseCase{"\\sqrt{x}", "row([radical(base: row([run(\"x\")]))])"},
    ParseCase{"\\left( x \\right.", "row([delimited(\"(\", \"\", row([run(\"x\")]))])"},
    ParseCase{"\\left\\{ x \\right\\}", "row([delimited(\"{\", \"}\", row([run(\"x\")]))])"},
    ParseCase{"\\left( a \\quad b \\right)", "row([delimited(\"(\", \")\", row([run(\"a\"), run(\"b\")]))])"},
    ParseCase{"\\left\\langle x \\right\\rangle", "row([delimited(\"⟨\", \"⟩\", row([run(\"x\")]))])"},
    ParseCase{"\\sum_{i=1}^{n} i = n",
              "row([nary(\"∑\", sub: row([run(\"i\"), run(\"=\"), run(\"1\")]), sup: row([run(\"n\")]), "
              "body: row([run(\"i\")])), run(\"=\"), run(\"n\")])"},
    ParseCase{"\\sum_{i} x \\text{=} y",
              "row([nary(\"∑\", sub: row([run(\"i\")]), body: row([run(\"x\")])), roman(\"=\"), run(\"y\")])"},
    ParseCase{"\\sum_{i=1}^{n} a_i + b",
              "row([nary(\"∑\", sub: row([run(\"i\"), run(\"=\"), run(\"1\")]), sup: row([run(\"n\")]), "
              "body: row([script(run(\"a\"), sub: run(\"i\"))])), run(\"+\"), run(\"b\")])"},
    ParseCase{"\\int f\\,dx", "row([nary(\"∫\", body: row([run(\"f\"), run(\"dx\")]))])"},
    ParseCase{"\\int_0^{1} f(x)\\,dx",
              "row([nary(\"∫\", sub: run(\"0\"), sup: row([run(\"1\")]), "
              "body: row([run(\"f\"), run(\"(\"), run(\"x\"), run(\")\"), run(\"dx\")]))])"},
    ParseCase{"\\bigcup_i A \\leq B", "row([nary(\"⋃\", sub: run(\"i\"), body: row([run(\"A\")])), run(\"≤\"), run(\"B\")])"},
    ParseCase{"\\bigoplus x", "row([run(\"⨁\"), run(\"x\")])"},
    ParseCase{"\\lim_{x \\to 0} f(x)",
              "row([function(limLow(roman(\"lim\"), row([run(\"x\"), run(\"→\"), run(\"0\")])), run(\"f\")), "
              "run(\"(\"), run(\"x\"), run(\")\")])"},
    ParseCase{"\\limsup x", "row([function(roman(\"lim sup\"), run(\"x\"))])"},
    ParseCase{"\\max_i", "row([function(limLow(roman(\"max\"), run(\"i\")), row([]))])"},
    ParseCase{"\\log", "row([roman(\"log\")])"},
    ParseCase{"\\sin 2x", "row([function(roman(\"sin\"), run(\"2x\"))])"},
    ParseCase{"\\sin{x+y}", "row([function(roman(\"sin\"), row([run(\"x\"), run(\"+\"), run(\"y\")]))])"},
    ParseCase{"\\mathbb{R}", "row([run(\"ℝ\")])"},
    ParseCase{"\\mathbb{RX}", "row([roman(\"RX\")])"},
    ParseCase{"\\mathbf{v}", "row([roman(\"v\")])"},
    ParseCase{"\\mathrm{d x}", "row([roman(\"dx\")])"},
    ParseCase{"\\text{a\\,b}", "row([roman(\"a\u2009b\")])"},
    ParseCase{"\\text{\\alpha}", "row([roman(\"\")])"},
    ParseCase{"\\text x", "row([roman(\"x\")])"},
    ParseCase{"\\vec{v}", "row([accent(U+20D7, row([run(\"v\")]))])"},
    ParseCase{"\\hat x", "row([accent(U+0302, run(\"x\"))])"},
    ParseCase{"\\overline{x}\\underline{y}",
              "row([bar(row([run(\"x\")]), isUnder: false), bar(row([run(\"y\")]), isUnder: true)])"},
    ParseCase{"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}",
              "row([delimited(\"(\", \")\", matrix([[row([run(\"a\")]), row([run(\"b\")])], "
              "[row([run(\"c\")]), row([run(\"d\")])]]))])"},
    ParseCase{"\\begin{aligned} x &= 1 \\\\ y &= 2 \\end{aligned}",
              "row([eqArray([row([run(\"x\"), run(\"=\"), run(\"1\")]), row([run(\"y\"), run(\"=\"), run(\"2\")])])])"},
    ParseCase{"\\begin{cases} 1 & x>0 \\\\ 0 & \\text{else} \\end{cases}",
              "row([delimited(\"{\", \"\", matrix([[row([run(\"1\")]), row([run(\"x\"), run(\">\"), run(\"0\")])], "
              "[row([run(\"0\")]), row([roman(\"else\")])]]))])"},
    ParseCase{"\\begin{vmatrix}a\\end{vmatrix}\\begin{Vmatrix}b\\end{Vmatrix}",
              "row([delimited(\"|\", \"|\", matrix([[row([run(\"a\")])]])), "
              "delimited(\"‖\", \"‖\", matrix([[row([run(\"b\")])]]))])"},
    ParseCase{"\\begin{array}{c|c} a & b \\end{array}", "row([matrix([[row([run(\"a\")]), row([run(\"b\")])]])])"},
    ParseCase{"\\begin{matrix} a \\\\ \\end{matrix}", "row([matrix([[row([run(\"a\")])]])])"},
    ParseCase{"\\overset{!}{=}", "row([limUpp(row([run(\"=\")]), row([run(\"!\")]))])"},
    ParseCase{"\\underset{x}{\\min}", "row([limLow(row([roman(\"min\")]), row([run(\"x\")]))])"},
    ParseCase{"\\xrightarrow[a]{b}", "row([limLow(limUpp(run(\"⟶\"), row([run(\"b\")])), row([run(\"a\")]))])"},
    ParseCase{"\\xrightarrow{}", "row([run(\"⟶\")])"},
    ParseCase{"\\pmod{p}", "row([delimited(\"(\", \")\", row([roman(\"mod \"), row([run(\"p\")])]))])"},
    ParseCase{"\\underbrace{a+b}_{n}", "row([script(row([run(\"a\"), run(\"+\"), run(\"b\")]), sub: row([run(\"n\")]))])"}));

// Things the tree cannot show: dropped, flattened or reported.
INSTANTIATE_TEST_SUITE_P(Dropped, ParserTable, ::testing::Values(
    ParseCase{"\\foo{x}", "row([row([run(\"x\")])])", "\\foo"},
    ParseCase{"\\foo x", "row([run(\"x\")])", "\\foo"},
    ParseCase{"\\bigg( \\foo \\foo", "row([run(\"(\")])", "\\bigg \\foo \\foo"},
    ParseCase{"\\color{red} x", "row([run(\"x\")])"},
    ParseCase{"\\textcolor{red}{x}", "row([row([run(\"x\")])])"},
    ParseCase{"\\fcolorbox{red}{blue}{x}", "row([row([run(\"x\")])])"},
    ParseCase{"\\bbox[5px]{x}", "row([row([run(\"x\")])])"},
    ParseCase{"\\hspace{1em} x", "row([run(\"x\")])"},
    ParseCase{"\\displaystyle\\big( x \\bigr)", "row([run(\"(\"), run(\"x\"), run(\")\")])"},
    ParseCase{"\\cancel{x}\\ce{H2O}", "row([row([run(\"x\")]), row([run(\"H2O\")])])"},
    ParseCase{"\\right) x", "row([run(\"x\")])"},
    ParseCase{"\\end{matrix} x", "row([run(\"x\")])"}));

// Where the plain reading of the rules went wrong and TeX's reading holds instead.
INSTANTIATE_TEST_SUITE_P(AsTeXReadsIt, ParserTable, ::testing::Values(
    // An unbraced argument is one character or one command with its arguments.
    ParseCase{"x^2y", "row([script(run(\"x\"), sup: run(\"2\")), run(\"y\")])"},
    ParseCase{"x^12", "row([script(run(\"x\"), sup: run(\"1\")), run(\"2\")])"},
    ParseCase{"\\frac12", "row([fraction(run(\"1\"), run(\"2\"))])"},
    ParseCase{"\\frac ab", "row([fraction(run(\"a\"), run(\"b\"))])"},
    ParseCase{"\\frac\\alpha2", "row([fraction(run(\"α\"), run(\"2\"))])"},
    ParseCase{"x^\\frac12", "row([script(run(\"x\"), sup: fraction(run(\"1\"), run(\"2\")))])"},
    ParseCase{"\\sqrt2x", "row([radical(base: run(\"2\")), run(\"x\")])"},
    ParseCase{"\\int_0^1 f", "row([nary(\"∫\", sub: run(\"0\"), sup: run(\"1\"), body: row([run(\"f\")]))])"},
    ParseCase{"\\sum_{i=1}^n i = n",
              "row([nary(\"∑\", sub: row([run(\"i\"), run(\"=\"), run(\"1\")]), sup: run(\"n\"), "
              "body: row([run(\"i\")])), run(\"=\"), run(\"n\")])"},
    ParseCase{"\\sin^2 x", "row([script(roman(\"sin\"), sup: run(\"2\")), run(\"x\")])"},
    // \limits and \nolimits leave the scripts on their operator.
    ParseCase{"\\sum\\limits_{i}^{n} a",
              "row([nary(\"∑\", sub: row([run(\"i\")]), sup: row([run(\"n\")]), body: row([run(\"a\")]))])"},
    ParseCase{"\\int\\nolimits_0^1 f", "row([nary(\"∫\", sub: run(\"0\"), sup: run(\"1\"), body: row([run(\"f\")]))])"},
    ParseCase{"\\lim\\limits_{n} a_n",
              "row([function(limLow(roman(\"lim\"), row([run(\"n\")])), script(run(\"a\"), sub: run(\"n\")))])"},
    // Nothing after a stray "}", "&" or "\\" at the top level is lost.
    ParseCase{"a } b", "row([run(\"a\"), run(\"b\")])"},
    ParseCase{"a & b", "row([run(\"a\"), run(\"b\")])"},
    ParseCase{"a \\\\ b", "row([eqArray([row([run(\"a\")]), row([run(\"b\")])])])"},
    ParseCase{"x &= 1 \\\\ y &= 2 \\\\",
              "row([eqArray([row([run(\"x\"), run(\"=\"), run(\"1\")]), row([run(\"y\"), run(\"=\"), run(\"2\")])])])"},
    ParseCase{"a \\\\", "row([run(\"a\")])"},
    // Spaces in text mode survive; math-mode font commands ignore them, as TeX does.
    ParseCase{"\\text{if } x", "row([roman(\"if \"), run(\"x\")])"},
    ParseCase{"\\text{if\\ }", "row([roman(\"if \")])"},
    ParseCase{"\\text{for all } x", "row([roman(\"for all \"), run(\"x\")])"},
    ParseCase{"\\text{ a  \n b~c }", "row([roman(\" a b\u00A0c \")])"},
    ParseCase{"\\text{a % note\n b}", "row([roman(\"a b\")])"},
    ParseCase{"\\mbox{x {y} z}", "row([roman(\"x y z\")])"},
    ParseCase{"\\text{\\alpha b}", "row([roman(\"b\")])"},
    // The double bar and the \lvert family are the delimiter characters MathJax shows.
    ParseCase{"\\left\\| x \\right\\|", "row([delimited(\"‖\", \"‖\", row([run(\"x\")]))])"},
    ParseCase{"\\left\\lvert x \\right\\rvert", "row([delimited(\"|\", \"|\", row([run(\"x\")]))])"},
    ParseCase{"\\left\\lVert x \\right\\rVert", "row([delimited(\"‖\", \"‖\", row([run(\"x\")]))])"},
    ParseCase{"\\|x\\| \\lvert y \\rVert", "row([run(\"‖\"), run(\"x\"), run(\"‖\"), run(\"|\"), run(\"y\"), run(\"‖\")])"},
    // \epsilon is the lunate form, \varepsilon the open one.
    ParseCase{"\\epsilon\\varepsilon", "row([run(\"ϵ\"), run(\"ε\")])"},
    // \operatorname* only moves the limits.
    ParseCase{"\\operatorname*{argmax}_x", "row([script(roman(\"argmax\"), sub: run(\"x\"))])"}));

// Content that used to vanish or change its meaning on the way to a Word equation.
INSTANTIATE_TEST_SUITE_P(NothingLost, ParserTable, ::testing::Values(
    // Symbols inside font groups keep the group's upright style.
    ParseCase{"\\boldsymbol{\\alpha}", "row([roman(\"α\")])"},
    ParseCase{"\\mathbf{\\nabla}", "row([roman(\"∇\")])"},
    ParseCase{"\\mathrm{\\Delta x}", "row([roman(\"Δx\")])"},
    ParseCase{"\\mathbb{\\alpha}", "row([roman(\"α\")])"},
    // \\not negates the relation after it.
    ParseCase{"a \\not= b", "row([run(\"a\"), run(\"≠\"), run(\"b\")])"},
    ParseCase{"\\not\\in\\not\\equiv\\not<\\not\\subset", "row([run(\"∉\"), run(\"≢\"), run(\"≮\"), run(\"⊄\")])"},
    ParseCase{"\\not\\preceq", "row([run(\"⪯\u0338\")])"},
    ParseCase{"\\sum_i a \\not= b",
              "row([nary(\"∑\", sub: run(\"i\"), body: row([run(\"a\")])), run(\"≠\"), run(\"b\")])"},
    ParseCase{"\\not", "row([])", "\\not"},
    // What the Word-equation reader writes.
    ParseCase{"a \\bmod b", "row([run(\"a\"), roman(\"mod\"), run(\"b\")])"},
    ParseCase{"A^\\dagger\\ddagger", "row([script(run(\"A\"), sup: run(\"†\")), run(\"‡\")])"},
    // A "\\\\" inside braces stacks lines in that group only.
    ParseCase{"{a \\\\ b} c", "row([eqArray([row([run(\"a\")]), row([run(\"b\")])]), run(\"c\")])"},
    ParseCase{"{a \\\\}", "row([row([run(\"a\")])])"},
    ParseCase{"\\sum_{\\substack{i<n\\\\j<m}} a",
              "row([nary(\"∑\", sub: row([eqArray([row([run(\"i\"), run(\"<\"), run(\"n\")]), "
              "row([run(\"j\"), run(\"<\"), run(\"m\")])])]), body: row([run(\"a\")]))])",
              "\\substack"}));

// Checks the table directly, because characters that look the same in a font are easy to swap in
// an expected tree without anyone noticing.
TEST(Parser, SymbolTable)
{
    const auto& map = LaTeXSymbols::map();
    // An exact count, so whoever adds or removes a symbol has to change this number as well.
    EXPECT_EQ(map.size(), 386);
    // Look-alikes by code point.
    const std::pair<const char*, char32_t> lookAlikes[] = {
        {"epsilon", 0x03F5}, {"varepsilon", 0x03B5}, {"phi", 0x03D5}, {"varphi", 0x03C6}, {"cdot", 0x22C5},
        {"bullet", 0x2219}, {"ast", 0x2217}, {"setminus", 0x2216}, {"perp", 0x27C2}, {"bot", 0x22A5},
        {"mid", 0x2223}, {"vert", 0x7C}, {"lvert", 0x7C}, {"Vert", 0x2016}, {"lVert", 0x2016}, {"rVert", 0x2016},
        {"parallel", 0x2225}, {"prime", 0x2032}, {"langle", 0x27E8}, {"hbar", 0x210F}, {"backslash", 0x5C},
    };
    // The whole list of code points is compared, not just the first one. A missing name gives an
    // empty string and so an empty list, and a symbol of two code points gives a list of two; both
    // differ from the one-element list expected here.
    for (const auto& [name, code] : lookAlikes)
        EXPECT_EQ(map.value(QString::fromLatin1(name)).toUcs4(), QList<uint>{uint(code)}) << name;
    // Also an exact count, to be changed together with the set.
    EXPECT_EQ(LaTeXSymbols::stopsNaryBody().size(), 16);
    // Commands with structure are not symbols.
    EXPECT_FALSE(map.contains(QStringLiteral("sum")));
    EXPECT_FALSE(map.contains(QStringLiteral("frac")));
}

// Uses one parser twice, which the table tests never do. Warnings stay readable after parse()
// returns, but they must describe the latest formula alone.
TEST(Parser, WarningsAreResetByEachParse)
{
    LaTeXParser parser;
    parser.parse(QStringLiteral("\\foo"));
    EXPECT_EQ(parser.warnings(), QStringList{QStringLiteral("\\foo")});
    // A formula without unknown commands, so whatever is still in the list after this call was
    // left over from the first one.
    parser.parse(QStringLiteral("x"));
    EXPECT_TRUE(parser.warnings().isEmpty());
}

// The counterpart of the deep nesting test: 200 levels of braces must come out complete, without
// flattening and without a warning. Lowering the depth bound below what this input needs makes it
// fail.
TEST(Parser, NestingWithinTheBoundIsExact)
{
    const int levels = 200;
    // For two levels this would read {{x}}; here it is 200 opening braces, the x and 200 closing
    // ones.
    const QString latex = QString(levels, u'{') + QStringLiteral("x") + QString(levels, u'}');
    LaTeXParser parser;
    MathNode expected = MathNode::run(QStringLiteral("x"));
    // Builds the expected tree from the inside out. Each pair of braces gives one row and the
    // formula itself gives another around them, hence 201 wraps for 200 levels.
    for (int i = 0; i < levels + 1; ++i) {
        // A vector filled by push_back lets the node be moved in. A braced list would copy it,
        // since the elements of an initializer list are const.
        std::vector<MathNode> one;
        one.push_back(std::move(expected));
        expected = MathNode::row(std::move(one));
    }
    // Compares the nodes themselves, so this test depends on their equality operator and not on
    // the printed form.
    EXPECT_EQ(parser.parse(latex), expected);
    EXPECT_TRUE(parser.warnings().isEmpty());
}

// Passing means two things: the process survives each input, and the parser says that it cut
// something off.
TEST(Parser, DeepNestingEndsTheGroupWithAWarning)
{
    // Deeper than the bound in every way the parser nests: braces, scripts, fractions,
    // large operators, roots, delimiters, environments. None may exhaust the stack.
    const int n = 50000;
    // Only the first input closes its groups and has text behind them. It has to stay first,
    // because inputs.first() is used again below for that trailing "+y". The others, apart from
    // the digits after \frac, just repeat an opening or a command, so the input ends while the
    // parser is still deep inside.
    const QStringList inputs = {
        QString(n, u'{') + QStringLiteral("x") + QString(n, u'}') + QStringLiteral("+y"),
        QStringLiteral("x^{").repeated(n),
        QStringLiteral("\\frac").repeated(n) + QStringLiteral("12"),
        QStringLiteral("\\sum ").repeated(n),
        QStringLiteral("\\sqrt{").repeated(n),
        QStringLiteral("\\left(").repeated(n),
        QStringLiteral("\\begin{matrix}").repeated(n),
        QStringLiteral("\\sin").repeated(n),
        QStringLiteral("\\xrightarrow[").repeated(n),
    };
    // A new parser for each input, so that a depth warning from one cannot satisfy the check for
    // the next. The tree is also destroyed on each pass, which exercises the release of whatever
    // depth was built.
    for (const QString& latex : inputs) {
        LaTeXParser parser;
        const MathNode tree = parser.parse(latex);
        // The message shows only the first 20 characters, as the inputs run to 50,000 repeats.
        EXPECT_TRUE(parser.warnings().contains(LaTeXParser::depthWarning())) << qPrintable(latex.left(20));
        // However many levels go past the bound, the warning appears once per parse. Unknown
        // commands differ in this: they are listed each time they occur.
        EXPECT_EQ(parser.warnings().count(LaTeXParser::depthWarning()), 1);
    }
    // The text after the too-deep group is still converted.
    LaTeXParser parser;
    const QString tree = parser.parse(inputs.first()).debugText();
    // Only the end of the text is compared, since the part before it depends on the exact depth
    // bound. Both runs must sit directly in the top-level row: had the parser lost count of the
    // closing braces, further brackets would follow run("y").
    EXPECT_TRUE(tree.endsWith(QStringLiteral("run(\"+\"), run(\"y\")])"))) << qPrintable(tree.right(60));
}

// Depth here comes from the node factories and not from the parser, whose bound would stop it much
// earlier.
TEST(MathNodeTree, DeepTreesAreDestroyedWithoutRecursion)
{
    MathNode node = MathNode::run(QStringLiteral("x"));
    for (int i = 0; i < 1'000'000; ++i) {
        std::vector<MathNode> one;
        one.push_back(std::move(node));
        // Even steps add a row inside a bar, odd steps a row alone, so a million steps give one
        // and a half million levels. Mixing the two kinds makes sure that release works through a
        // bar's child as well as through a row's children.
        node = i % 2 ? MathNode::row(std::move(one)) : MathNode::bar(MathNode::row(std::move(one)), false);
    }
    node = MathNode(); // would overflow the stack if destruction recursed
    // There is no value to compare; reaching this line is the result.
    SUCCEED();
}

// A parsed tree keeps its texts in the LaTeX it was read from, or in a string of its own
// (symbols, joined runs): neither may be lost when the text changes or trees are nested.
TEST(MathNodeTree, ParsedTreesKeepTheirTexts)
{
    LaTeXParser parser;
    QString latex = QStringLiteral("ab+\\alpha");
    const MathNode sum = parser.parse(latex);
    // Changes the caller's string in place and then empties it. A tree that merely looked into
    // this buffer would now print "zb" or garbage, while the checks below still expect "ab".
    latex[0] = u'z';
    latex.clear();
    // The same parser is used again while the first tree is alive, so sum must not depend on
    // anything the parser resets or reuses.
    const MathNode bracket = parser.parse(QStringLiteral("\\left(x\\right] \\text{a b}"));
    // Both trees are const and therefore copied into the fraction, not moved. That puts nodes from
    // two different source texts and one built by hand under a single root.
    const MathNode both = MathNode::fraction(sum, MathNode::script(bracket, MathNode::run(QStringLiteral("2")), std::nullopt));
    EXPECT_EQ(both.debugText(),
              QStringLiteral("fraction(row([run(\"ab\"), run(\"+\"), run(\"α\")]), "
                             "script(row([delimited(\"(\", \"]\", row([run(\"x\")])), roman(\"a b\")]), sub: run(\"2\")))"));
    // Checks that the source of the copy is unchanged after its nodes were nested elsewhere.
    EXPECT_EQ(sum.debugText(), QStringLiteral("row([run(\"ab\"), run(\"+\"), run(\"α\")])"));
}

// Nodes behave as values: a copy equals its source, and assigning to the copy leaves the source as
// it was.
TEST(MathNodeTree, ValueSemantics)
{
    // The arguments are base, subscript, superscript. Here the 2 is the superscript; below it
    // moves to the subscript while base and child stay the same.
    const MathNode a = MathNode::script(MathNode::run(QStringLiteral("x")), std::nullopt, MathNode::run(QStringLiteral("2")));
    MathNode b = a;
    EXPECT_EQ(a, b);
    b = MathNode::script(MathNode::run(QStringLiteral("x")), MathNode::run(QStringLiteral("2")), std::nullopt);
    EXPECT_NE(a, b); // the same child in another slot
    // A default-constructed node is an empty row, so no separate null node has to be handled.
    EXPECT_EQ(MathNode::row({}), MathNode());
    // An absent degree and an empty one are different trees, so equality has to look at which
    // slots are filled and not only at their content.
    EXPECT_NE(MathNode::radical(std::nullopt, MathNode()), MathNode::radical(MathNode(), MathNode()));
    // Strings compare by canonical equivalence.
    EXPECT_EQ(MathNode::run(QStringLiteral("\u00E9")), MathNode::run(QStringLiteral("e\u0301")));
    // Rows may differ in length. The first one has no cells and still counts.
    EXPECT_EQ(MathNode::matrix({{}, {MathNode()}}).rowCount(), 2);
}

} // namespace

namespace {

// Eight threads run 2,000 parses each, and every result is compared with a string made beforehand
// on the main thread.
TEST(Parser, ThreadsConvertIndependently)
{
    // Trees made on one thread and dropped on another, many at once: the static tables
    // and the per-thread node store must not mix them up.
    const QStringList formulas = {
        QStringLiteral("\\frac{a}{b} + \\sqrt[3]{x^2}"), QStringLiteral("\\sum_{i=1}^{n} a_i"),
        QStringLiteral("\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}"), QStringLiteral("\\lim_{x\\to0}\\frac{\\sin x}{x}"),
    };
    QStringList expected;
    for (const QString& f : formulas)
        expected << parsed(f);
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the vector never reallocates while they run. Each thread
    // writes only the element with its own number, which is why no lock is needed.
    std::vector<MathNode> handedOver(8);
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run. The rest is captured by reference and must outlive them, which the joins
        // below ensure.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                LaTeXParser parser;
                // The offset by t makes the threads start on different formulas: with four of
                // them, thread 0 begins with the first, thread 1 with the second, and thread 4
                // with the first again.
                MathNode tree = parser.parse(formulas[(i + t) % formulas.size()]);
                if (tree.debugText() != expected[(i + t) % formulas.size()])
                    ++mismatches;
                // Keeps only the last tree, after its text was checked, because the move empties
                // this thread's hold on it. The earlier trees die on the thread that made them.
                if (i == 1999)
                    handedOver[size_t(t)] = std::move(tree);
            }
        });
    }
    // Joining first makes the counter final and the handed-over trees visible to this thread.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
    handedOver.clear(); // freed on this thread
}

} // namespace
