/*
 * Feeds hand-built Word equation markup to the importer and compares the LaTeX that comes back,
 * character for character. Helpers compose the markup from the inside out, and table rows go
 * through texOf, which wants exactly one formula. The other tests call outcome, latex and
 * containsMath directly, because they check what counts as a formula, which input is refused and
 * where the bounds on depth and attributes lie. Refusal shows as an absent optional, which is
 * different from a formula whose LaTeX is empty.
 */
#include "formats/OMMLImport.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

// Small builders for OMML snippets. Prefixes are declared on the oMath wrapper only, as
// in a pasted fragment; elements are matched by local name anyway.
QString omath(const QString& inner)
{
    // The wrapper is an element level of its own, so the depth tests count it along with the run
    // and its text element.
    return QStringLiteral("<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">")
           + inner + QStringLiteral("</m:oMath>");
}
// The text is pasted in as markup without escaping, so a row that wants an ampersand has to pass
// the entity, as the "escaped specials" row does.
QString r(const QString& text)
{
    return QStringLiteral("<m:r><m:t>") + text + QStringLiteral("</m:t></m:r>");
}
// The style value p marks the run as upright. The reader then looks for a function name: "sin"
// becomes \sin, while "d" is no such name and becomes \mathrm{d}.
QString upright(const QString& text)
{
    return QStringLiteral("<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>") + text + QStringLiteral("</m:t></m:r>");
}
// The inner string is raw markup, so siblings are made by adding strings together. An empty inner
// string still writes the element, which is not the same as leaving it out: an empty sup gives
// {x}^{}.
QString el(const QString& name, const QString& inner)
{
    return QStringLiteral("<m:") + name + QLatin1Char('>') + inner + QStringLiteral("</m:") + name + QLatin1Char('>');
}
// The value lands between double quotes unescaped, so it must not contain a double quote itself.
QString val(const QString& name, const QString& value)
{
    return QStringLiteral("<m:") + name + QStringLiteral(" m:val=\"") + value + QStringLiteral("\"/>");
}

// The writer's LaTeX for one formula, untrimmed.
QString texOf(const QString& inner)
{
    // Malformed XML and a formula count other than one both end in the marker text, which no row
    // expects, so either shows up as an ordinary mismatch. A blank formula is still listed here:
    // rows that expect an empty string need one entry, not none.
    const std::optional<QStringList> all = OMMLImport::formulas(omath(inner));
    return all && all->size() == 1 ? all->first() : QStringLiteral("<malformed>");
}

// Adds exactly depth element levels around the core, whose own levels come on top. With r("x") as
// the core and a depth of 2, the result is 4 levels deep before omath adds a fifth.
QString nested(int depth, const QString& core)
{
    QString s = core;
    for (int i = 0; i < depth; ++i)
        s = QStringLiteral("<m:e>") + s + QStringLiteral("</m:e>");
    return s;
}

// One table row: the markup that goes inside the oMath wrapper, not a whole document, and the
// exact LaTeX for it.
struct Case
{
    // Printed on failure, since all rows of a table share one expectation line and would otherwise
    // be hard to tell apart.
    const char* what;
    QString omml;
    QString tex;
};

} // namespace

// The main rule here is spacing. A control word followed by a letter needs a space, because
// \alphax would be a different command, while 2\alpha and \mathbb{R}x can do without one. The rule
// also has to hold across run boundaries and where an invisible character between the two is
// dropped.
TEST(OMMLImport, RunsAndCharacters)
{
    // An upright name is trimmed and lower-cased before it is looked up, so " Sin " gives \sin,
    // but inside \mathrm the spaces between words stay. A Greek letter followed by a combining
    // mark is left as a character, since turning it into a command would separate the mark from
    // its letter.
    const Case cases[] = {
        {"plain letter", r("x"), "x"},
        {"greek letter", r("α"), "\\alpha"},
        {"control word before a letter", r("αβ"), "\\alpha \\beta"},
        {"digit before a symbol", r("2α"), "2\\alpha"},
        {"symbol then letter", r("αx"), "\\alpha x"},
        {"non-control-word symbol", r("ℝx"), "\\mathbb{R}x"},
        {"look-alikes by code point", r("\u03B5\u03F5\u03C6\u03D5"), "\\varepsilon \\epsilon \\varphi \\phi"},
        {"minus sign and relation", r("a\u2212b≤c"), "a-b\\le c"},
        {"prime and degree", r("f\u2032 90°"), "f' 90^{\\circ}"},
        {"escaped specials", r("a&amp;b%c_d"), "a\\&b\\%c\\_d"},
        {"escapes with spaces", r("\\~^{}#$"), "\\backslash \\sim \\^{}\\{\\}\\#\\$"},
        {"separate runs join with a space", r("α") + r("x"), "\\alpha x"},
        {"invisible times keeps words apart", r("α\u2062x"), "\\alpha x"},
        {"function application is dropped", r("f\u2061(x)"), "f(x)"},
        {"no-break space", r("a\u00A0b"), "a b"},
        {"upright function name", upright("sin"), "\\sin"},
        {"upright mod", upright("mod"), "\\bmod"},
        {"upright single letter", upright("d"), "\\mathrm{d}"},
        {"upright words keep spaces", upright("if x"), "\\mathrm{if x}"},
        {"upright name padded", upright(" Sin "), "\\sin"},
        {"upright escapes", upright("a_b"), "\\mathrm{a\\_b}"},
        {"upright blank", upright("  "), ""},
        {"WordprocessingML run", "<w:r xmlns:w=\"w\"><w:t>y</w:t></w:r>", "y"},
        {"CDATA text", "<m:r><m:t><![CDATA[a<b]]></m:t></m:r>", "a<b"},
        {"several text children", "<m:r><m:t>a</m:t><m:t>b</m:t></m:r>", "ab"},
        {"combining mark stays on its letter", r("α\u0302x"), "α\u0302x"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(texOf(c.omml), c.tex) << c.what;
}

TEST(OMMLImport, Structures)
{
    // Shared by the three fraction rows, which differ only in the type property: lin gives
    // {a}/{b}, while skw is written as a plain \frac.
    const QString ab = el("num", r("a")) + el("den", r("b"));
    const Case cases[] = {
        {"fraction", el("f", ab), "\\frac{a}{b}"},
        {"linear fraction", el("f", el("fPr", val("type", "lin")) + ab), "{a}/{b}"},
        {"skewed fraction", el("f", el("fPr", val("type", "skw")) + ab), "\\frac{a}{b}"},
        {"subscript", el("sSub", el("e", r("x")) + el("sub", r("1"))), "{x}_{1}"},
        {"superscript", el("sSup", el("e", r("x")) + el("sup", r("2"))), "{x}^{2}"},
        {"sub and sup", el("sSubSup", el("e", r("x")) + el("sub", r("i")) + el("sup", r("2"))), "{x}_{i}^{2}"},
        {"empty script", el("sSup", el("e", r("x")) + el("sup", "")), "{x}^{}"},
        {"pre-script", el("sPre", el("sub", r("1")) + el("sup", r("2")) + el("e", r("X"))), "_{1}^{2}X"},
        {"square root", el("rad", el("radPr", val("degHide", "1")) + el("deg", "") + el("e", r("x"))), "\\sqrt{x}"},
        {"cube root", el("rad", el("deg", r("3")) + el("e", r("x"))), "\\sqrt[3]{x}"},
        {"hidden degree", el("rad", el("radPr", val("degHide", "on")) + el("deg", r("3")) + el("e", r("x"))),
         "\\sqrt{x}"},
        {"delimiter defaults", el("d", el("e", r("a")) + el("e", r("b"))), "\\left(a,b\\right)"},
        {"empty opening", el("d", el("dPr", val("begChr", "")) + el("e", r("a"))), "\\left.a\\right)"},
        {"angle brackets stay apart", el("d", el("dPr", val("begChr", "⟨") + val("endChr", "⟩")) + el("e", r("x"))),
         "\\left\\langle x\\right\\rangle"},
        {"braces and bar separator",
         el("d", el("dPr", val("begChr", "{") + val("sepChr", "|") + val("endChr", "}")) + el("e", r("a"))
                     + el("e", r("b"))),
         "\\left\\{a|b\\right\\}"},
        {"norm and floor", el("d", el("dPr", val("begChr", "‖") + val("endChr", "⌋")) + el("e", r("v"))),
         "\\left\\|v\\right\\rfloor"},
        {"empty separator keeps words apart",
         el("d", el("dPr", val("sepChr", "")) + el("e", r("α")) + el("e", r("x"))), "\\left(\\alpha x\\right)"},
        {"closing command before a letter", el("d", el("dPr", val("endChr", "〉")) + el("e", r("a"))) + r("x"),
         "\\left(a\\right\\rangle x"},
        {"sum with limits",
         el("nary", el("naryPr", val("chr", "∑") + val("limLoc", "undOvr")) + el("sub", r("i=1")) + el("sup", r("n"))
                        + el("e", r("a"))),
         "\\sum_{i=1}^{n}a"},
        {"integral by default", el("nary", el("sub", r("0")) + el("sup", r("1")) + el("e", r("x"))),
         "\\int_{0}^{1}x"},
        {"hidden limits", el("nary", el("naryPr", val("chr", "∮") + val("subHide", "true") + val("supHide", "1"))
                                         + el("sub", r("C")) + el("sup", r("D")) + el("e", r("f"))),
         "\\oint f"},
        {"unknown operator", el("nary", el("naryPr", val("chr", "★")) + el("e", r("x"))), "\\int x"},
        {"function", el("func", el("fName", upright("sin")) + el("e", r("x"))), "\\sin x"},
        {"unknown function", el("func", el("fName", upright("sgn")) + el("e", r("x"))), "\\operatorname{sgn}x"},
        {"italic function name", el("func", el("fName", r("f")) + el("e", r("x"))), "fx"},
        {"accent", el("acc", el("accPr", val("chr", "\u20D7")) + el("e", r("v"))), "\\vec{v}"},
        {"default accent", el("acc", el("e", r("x"))), "\\hat{x}"},
        {"unknown accent", el("acc", el("accPr", val("chr", "*")) + el("e", r("x"))), "\\hat{x}"},
        {"overline", el("bar", el("e", r("z"))), "\\overline{z}"},
        {"underline", el("bar", el("barPr", val("pos", "bot")) + el("e", r("z"))), "\\underline{z}"},
        {"italic lim below", el("limLow", el("e", r("lim")) + el("lim", r("n→∞"))), "\\lim_{n\\to\\infty}"},
        {"upright lim below", el("limLow", el("e", upright("lim")) + el("lim", r("n"))), "\\underset{n}{\\lim}"},
        {"roman max below", el("limLow", el("e", upright("Max")) + el("lim", r("n"))), "\\underset{n}{\\max}"},
        {"limit above", el("limUpp", el("e", r("x")) + el("lim", r("def"))), "\\overset{def}{x}"},
        {"limit without base", el("limLow", el("lim", r("n"))), ""},
        {"matrix", el("m", el("mr", el("e", r("a")) + el("e", r("b"))) + el("mr", el("e", r("c")) + el("e", r("d")))),
         "\\begin{matrix}a & b \\\\ c & d\\end{matrix}"},
        {"empty matrix", el("m", el("mPr", "")), ""},
        {"equation array", el("eqArr", el("e", r("a=1")) + el("e", r("b=2"))),
         "\\begin{aligned}a=1 \\\\ b=2\\end{aligned}"},
        {"underbrace", el("groupChr", el("e", r("x"))), "\\underbrace{x}"},
        {"overbrace", el("groupChr", el("groupChrPr", val("chr", "⏞") + val("pos", "top")) + el("e", r("x"))),
         "\\overbrace{x}"},
        {"wrappers are transparent", el("box", el("e", el("borderBox", el("e", r("q"))))), "q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texOf(c.omml), c.tex) << c.what;
}

// Blank formulas are left out of both the count and the LaTeX. Two or more that remain are joined
// as rows of one aligned block, while a single one is returned bare.
TEST(OMMLImport, OutcomeCountsNonEmptyFormulas)
{
    // Three formulas in two paragraphs, the middle one only spaces, so 2 are counted and the block
    // has two rows.
    const QString two = QStringLiteral("<w:document xmlns:w=\"w\"><w:body><w:p>") + omath(r("a")) + omath(r("  "))
                        + QStringLiteral("</w:p><w:p>") + omath(r("b")) + QStringLiteral("</w:p></w:body></w:document>");
    const auto o = OMMLImport::outcome(two);
    // ASSERT stops the test here, because the next line dereferences the optional.
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, (OMMLImport::Outcome{QStringLiteral("\\begin{aligned}a \\\\ b\\end{aligned}"), 2}));

    // The outer element uses the m prefix without declaring it and is accepted all the same. The
    // spaces around x are trimmed.
    const auto one = OMMLImport::outcome(QStringLiteral("<m:oMathPara>") + omath(r(" x ")) + QStringLiteral("</m:oMathPara>"));
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (OMMLImport::Outcome{QStringLiteral("x"), 1}));

    // An oMath inside an oMath is part of the outer formula, not a second one.
    const auto inner = OMMLImport::outcome(omath(r("a") + omath(r("b"))));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->formulaCount, 1);
    EXPECT_EQ(inner->latex, QStringLiteral("ab"));
}

// Covers input for which outcome and latex have nothing to return. containsMath answers a
// different question: it is true for a well-formed document with an oMath in it, even a blank one,
// and false once the document cannot be read.
TEST(OMMLImport, AbsentOutcomesAndContainsMath)
{
    struct Doc
    {
        const char* what;
        QString xml;
        // The one answer that differs between rows, since outcome and latex are absent for all of
        // them.
        bool containsMath;
    };
    // In the unclosed and mismatched rows the oMath start tag comes before the error, so
    // containsMath may not answer at the first oMath it meets. The blank row also has a no-break
    // space and a zero-width space, which count as nothing to show. The nbsp entity belongs to
    // HTML and is not predefined in XML.
    const Doc docs[] = {
        {"no oMath", "<w:p xmlns:w=\"w\"><w:r><w:t>text</w:t></w:r></w:p>", false},
        {"whitespace-only formula", omath(r(" \u00A0 ") + r("\u200B")), true},
        {"empty formula", omath(""), true},
        {"unclosed element", "<m:oMath><m:r><m:t>x</m:t></m:r>", false},
        {"mismatched tags", "<m:oMath><m:r></m:oMath>", false},
        {"empty text", "", false},
        {"not XML", "\\frac{a}{b}", false},
        {"two top-level elements", omath(r("a")) + omath(r("b")), false},
        {"unknown entity", "<m:oMath><m:r><m:t>&nbsp;</m:t></m:r></m:oMath>", false},
        {"too deep", omath(nested(OMMLImport::maxDepth, r("x"))), false},
    };
    for (const Doc& d : docs) {
        // Tests that there is no value at all. An optional holding an empty string would fail
        // here.
        EXPECT_FALSE(OMMLImport::outcome(d.xml)) << d.what;
        EXPECT_FALSE(OMMLImport::latex(d.xml)) << d.what;
        EXPECT_EQ(OMMLImport::containsMath(d.xml), d.containsMath) << d.what;
    }
}

TEST(OMMLImport, DepthBound)
{
    // oMath + (maxDepth - 3) wrappers + m:r + m:t is exactly maxDepth elements deep.
    const QString deepest = omath(nested(OMMLImport::maxDepth - 3, r("x")));
    // The bound is inclusive, and the m:e wrappers leave no trace in the LaTeX.
    EXPECT_EQ(OMMLImport::latex(deepest), QStringLiteral("x"));
    // One wrapper more makes maxDepth + 1 levels, the smallest depth that is refused.
    const QString tooDeep = omath(nested(OMMLImport::maxDepth - 2, r("x")));
    EXPECT_FALSE(OMMLImport::outcome(tooDeep));
    EXPECT_FALSE(OMMLImport::containsMath(tooDeep));
    // Far deeper input is refused at the bound, not read on.
    EXPECT_FALSE(OMMLImport::containsMath(omath(QStringLiteral("<a>").repeated(200000))));
}

TEST(OMMLImport, EntitiesAreNeitherFetchedNorAllowedToExplode)
{
    // The entity points to a local file whose content must not end up in the formula.
    const QString external = QStringLiteral(
        "<!DOCTYPE m:oMath [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
        "<m:oMath><m:r><m:t>&e;</m:t></m:r></m:oMath>");
    const auto ext = OMMLImport::outcome(external);
    // Refusing the document and converting it to empty LaTeX both pass. Only text in the result is
    // a failure, and it is printed.
    EXPECT_TRUE(!ext || ext->latex.isEmpty()) << (ext ? ext->latex.toStdString() : std::string());

    // Each entity holds ten references to the one before it. l0 is 3 characters, l1 expands to 30,
    // and l9 would reach 3 * 10^9, from a document of a few hundred characters.
    QString laughs = QStringLiteral("<!DOCTYPE m:oMath [<!ENTITY l0 \"lol\">");
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"%2\">").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
    laughs += QStringLiteral("]><m:oMath><m:r><m:t>&l9;</m:t></m:r></m:oMath>");
    EXPECT_FALSE(OMMLImport::outcome(laughs));

    // Internal entities within bounds are still expanded, as XML requires.
    const QString small = QStringLiteral("<!DOCTYPE m:oMath [<!ENTITY a \"α\">]><m:oMath><m:r><m:t>&a;x</m:t></m:r></m:oMath>");
    // The entity is expanded before conversion, so its letter gets the same space before x as one
    // typed directly.
    EXPECT_EQ(OMMLImport::latex(small), QStringLiteral("\\alpha x"));
}

// How elements and attributes are picked: by local name, the first of a name, "val" itself
// before a prefixed one, and a text element's own text before that of its children.
TEST(OMMLImport, ElementsAndAttributesAsWordMeansThem)
{
    const QString ab = el("num", r("a")) + el("den", r("b"));
    // In the "own text" row the first text element gives its own a and d, then b and c from its
    // children, and e follows from the second element: adbce. A first m:type without a value still
    // hides the later lin, so the fraction stays a \frac. A numerator inside a box is not a child
    // of the fraction, which leaves the numerator empty.
    const Case cases[] = {
        {"first prefixed val counts",
         "<m:r><m:rPr><m:sty w:val=\"b\" m:val=\"p\"/></m:rPr><m:t>x</m:t></m:r>", "x"},
        {"unprefixed val wins", "<m:r><m:rPr><m:sty m:val=\"b\" val=\"p\"/></m:rPr><m:t>x</m:t></m:r>",
         "\\mathrm{x}"},
        {"properties after the text", "<m:r><m:t>sin</m:t><m:rPr><m:sty m:val=\"p\"/></m:rPr></m:r>", "\\sin"},
        {"first property container counts", el("f", el("fPr", "") + el("fPr", val("type", "lin")) + ab),
         "\\frac{a}{b}"},
        {"first property of a name counts", el("f", el("fPr", "<m:type/>" + val("type", "lin")) + ab), "\\frac{a}{b}"},
        {"first part of a name counts", el("f", el("num", r("a")) + el("num", r("c")) + el("den", r("b"))),
         "\\frac{a}{b}"},
        {"parts in any order", el("sSub", el("sub", r("1")) + el("e", r("x"))), "{x}_{1}"},
        {"children only, not descendants", el("f", el("box", el("num", r("a"))) + el("den", r("b"))), "\\frac{}{b}"},
        {"a run's text elements only", "<m:r><m:box><m:t>a</m:t></m:box><m:t>b</m:t></m:r>", "b"},
        {"own text before the children's", "<m:r><m:t>a<x>b<y>c</y></x>d</m:t><m:t>e</m:t></m:r>", "adbce"},
        {"rows only inside a matrix", el("mr", el("e", r("a")) + el("e", r("b"))), "ab"},
        {"surrogate pairs", r("\U0001D465\u0301y"), "\U0001D465\u0301y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texOf(c.omml), c.tex) << c.what;
}

TEST(OMMLImport, AttributeBound)
{
    // Attribute names must differ within an element, hence the index: a count of 2 gives a0 and
    // a1. The quoted > in each value checks that counting does not stop at what looks like the end
    // of the tag.
    auto withAttributes = [](int count) {
        QString attrs;
        for (int i = 0; i < count; ++i)
            attrs += QStringLiteral(" a%1='>'").arg(i);
        return omath(QStringLiteral("<m:r") + attrs + QStringLiteral("><m:t>x</m:t></m:r>"));
    };
    // The limit itself is allowed and one more is refused. The wrapper's namespace declaration
    // sits on another element and does not use up the run's allowance.
    EXPECT_EQ(OMMLImport::latex(withAttributes(OMMLImport::maxAttributes)), QStringLiteral("x"));
    EXPECT_FALSE(OMMLImport::outcome(withAttributes(OMMLImport::maxAttributes + 1)));
    // The XML reader would spend minutes on this one element.
    EXPECT_FALSE(OMMLImport::containsMath(withAttributes(200000)));
    // Comments, CDATA and the document type hold no attributes.
    const QString equals = QStringLiteral("=").repeated(OMMLImport::maxAttributes + 1);
    // The row of equals signs is one longer than the bound and appears in a comment inside the
    // document type, a comment outside it, a processing instruction and CDATA. Counting any of
    // them as attributes would refuse the document.
    EXPECT_EQ(OMMLImport::latex(QStringLiteral("<!DOCTYPE m:oMath [<!-- ") + equals + QStringLiteral(" -->]><!-- ") + equals
                                + QStringLiteral(" --><?pi ") + equals + QStringLiteral("?>")
                                + omath(QStringLiteral("<m:r><m:t><![CDATA[") + equals + QStringLiteral("]]></m:t></m:r>"))),
              equals);
}

// Joining parts rescans nothing: a formula of a megabyte converts as fast as its reading.
TEST(OMMLImport, LongFormulas)
{
    // Ten letters repeated 100,000 times make a single run of a million characters, which comes
    // back unchanged.
    const QString letters = QStringLiteral("abcdefghij").repeated(100000);
    EXPECT_EQ(OMMLImport::latex(omath(r(letters))), letters);

    QString runs;
    QString expected;
    // Makes 40,000 runs, so the spacing rule is applied at every join: a space after \alpha, none
    // between y and the next backslash. No time is measured, so quadratic joining would show only
    // as a very slow test.
    for (int i = 0; i < 20000; ++i) {
        runs += r(QStringLiteral("α")) + r(QStringLiteral("xy"));
        expected += QStringLiteral("\\alpha xy");
    }
    EXPECT_EQ(OMMLImport::latex(omath(runs)), expected);

    // The same check for structures: a closing brace before \frac needs no space, so the result is
    // a plain repetition.
    const QString fractions = el("f", el("num", r("a")) + el("den", r("b"))).repeated(20000);
    EXPECT_EQ(OMMLImport::latex(omath(fractions)), QStringLiteral("\\frac{a}{b}").repeated(20000));
}
