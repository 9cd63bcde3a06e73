/*
 * Checks the writer that turns a formula tree into Word equation markup, comparing whole strings.
 * Trees are either built by hand from MathNode factories or parsed from LaTeX, then passed to body
 * for the bare markup or to element for the same markup in its oMath wrapper. Because the text is
 * compared exactly, the order of properties and the presence of empty parts matter too. Further
 * tests check that calls do not affect each other within or across threads, that escaping leaves
 * well-formed XML, and which LaTeX is reported as beyond the equation format.
 */
#include "FormatsTestSupport.h"

#include "formats/LaTeXParser.h"
#include "formats/OMML.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Expected markup for a plain run. The text is not escaped here, so a row with special characters
// spells out the entity, as in run("a&lt;b").
QString run(const char* text) { return QStringLiteral("<m:r><m:t>%1</m:t></m:r>").arg(QString::fromUtf8(text)); }

// The input side of run: the writer must turn R("x") into run("x").
MathNode R(const char* text) { return MathNode::run(QString::fromUtf8(text)); }

// Goes through the parser as well, so a failure in a test using it can come from either the parser
// or the writer.
QString omml(const char* latex)
{
    LaTeXParser parser;
    return OMML::body(parser.parse(QString::fromUtf8(latex)));
}

TEST(OMMLWriter, Runs)
{
    // An empty tree and a run with empty text both give no markup at all, not an empty run.
    EXPECT_EQ(OMML::body(MathNode()), QString());
    EXPECT_EQ(OMML::body(MathNode::run(QString())), QString());
    EXPECT_EQ(OMML::body(R("x")), run("x"));
    // The text has a space in it, so it carries xml:space="preserve"; runs without spaces are
    // written without that attribute.
    EXPECT_EQ(OMML::body(MathNode::roman(QStringLiteral("if x"))),
              QStringLiteral("<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t xml:space=\"preserve\">if x</m:t></m:r>"));
    EXPECT_EQ(OMML::body(R("a<b")), run("a&lt;b"));
    // No empty run for text XML cannot hold; a surrogate pair is one character.
    EXPECT_EQ(OMML::body(MathNode::run(QString(QChar(0x01)) + QChar(0xDC00))), QString());
    EXPECT_EQ(OMML::body(R("a\x02")), run("a"));
    EXPECT_EQ(OMML::body(R("\U0001D400")), run("\U0001D400"));
}

// Pins how missing parts are written. A script with neither index is just its base. A root without
// a degree still gets an empty m:deg plus the flag that hides it, and an operator without limits
// gets both hide flags and empty m:sub and m:sup elements.
TEST(OMMLWriter, Structures)
{
    // The row with an empty closing delimiter expects endChr to be written with an empty value,
    // because leaving the property out would mean the default round bracket. A sum places its
    // limits above and below, an integral at the side. A matrix without rows still declares one
    // column.
    const struct
    {
        MathNode node;
        QString xml;
    } cases[] = {
        {MathNode::script(R("x"), std::nullopt, R("2")),
         QStringLiteral("<m:sSup><m:e>%1</m:e><m:sup>%2</m:sup></m:sSup>").arg(run("x"), run("2"))},
        {MathNode::script(R("x"), R("1"), std::nullopt),
         QStringLiteral("<m:sSub><m:e>%1</m:e><m:sub>%2</m:sub></m:sSub>").arg(run("x"), run("1"))},
        {MathNode::script(R("x"), R("1"), R("2")),
         QStringLiteral("<m:sSubSup><m:e>%1</m:e><m:sub>%2</m:sub><m:sup>%3</m:sup></m:sSubSup>")
             .arg(run("x"), run("1"), run("2"))},
        {MathNode::script(R("x"), std::nullopt, std::nullopt), run("x")},
        {MathNode::fraction(R("a"), R("b")),
         QStringLiteral("<m:f><m:num>%1</m:num><m:den>%2</m:den></m:f>").arg(run("a"), run("b"))},
        {MathNode::radical(std::nullopt, R("x")),
         QStringLiteral("<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/><m:e>%1</m:e></m:rad>").arg(run("x"))},
        {MathNode::radical(R("3"), R("x")),
         QStringLiteral("<m:rad><m:radPr><m:degHide m:val=\"0\"/></m:radPr><m:deg>%1</m:deg><m:e>%2</m:e></m:rad>")
             .arg(run("3"), run("x"))},
        {MathNode::delimited(QStringLiteral("{"), QString(), R("x")),
         QStringLiteral("<m:d><m:dPr><m:begChr m:val=\"{\"/><m:endChr m:val=\"\"/></m:dPr><m:e>%1</m:e></m:d>").arg(run("x"))},
        {MathNode::delimited(QStringLiteral("<"), QStringLiteral(">"), MathNode()),
         QStringLiteral("<m:d><m:dPr><m:begChr m:val=\"&lt;\"/><m:endChr m:val=\"&gt;\"/></m:dPr><m:e></m:e></m:d>")},
        {MathNode::nary(QStringLiteral("∑"), std::nullopt, std::nullopt, MathNode()),
         QStringLiteral("<m:nary><m:naryPr><m:chr m:val=\"∑\"/><m:limLoc m:val=\"undOvr\"/><m:subHide m:val=\"1\"/>"
                        "<m:supHide m:val=\"1\"/></m:naryPr><m:sub></m:sub><m:sup></m:sup><m:e></m:e></m:nary>")},
        {MathNode::nary(QStringLiteral("∫"), R("0"), R("1"), R("f")),
         QStringLiteral("<m:nary><m:naryPr><m:chr m:val=\"∫\"/><m:limLoc m:val=\"subSup\"/></m:naryPr>"
                        "<m:sub>%1</m:sub><m:sup>%2</m:sup><m:e>%3</m:e></m:nary>").arg(run("0"), run("1"), run("f"))},
        {MathNode::function(MathNode::roman(QStringLiteral("sin")), R("x")),
         QStringLiteral("<m:func><m:fName><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>sin</m:t></m:r></m:fName>"
                        "<m:e>%1</m:e></m:func>").arg(run("x"))},
        {MathNode::accent(QStringLiteral("\u0302"), R("x")),
         QStringLiteral("<m:acc><m:accPr><m:chr m:val=\"\u0302\"/></m:accPr><m:e>%1</m:e></m:acc>").arg(run("x"))},
        {MathNode::bar(R("x"), true),
         QStringLiteral("<m:bar><m:barPr><m:pos m:val=\"bot\"/></m:barPr><m:e>%1</m:e></m:bar>").arg(run("x"))},
        {MathNode::limLow(R("a"), R("b")),
         QStringLiteral("<m:limLow><m:e>%1</m:e><m:lim>%2</m:lim></m:limLow>").arg(run("a"), run("b"))},
        {MathNode::limUpp(R("a"), R("b")),
         QStringLiteral("<m:limUpp><m:e>%1</m:e><m:lim>%2</m:lim></m:limUpp>").arg(run("a"), run("b"))},
        {MathNode::eqArray({R("a"), R("b")}),
         QStringLiteral("<m:eqArr><m:e>%1</m:e><m:e>%2</m:e></m:eqArr>").arg(run("a"), run("b"))},
        // Rows of 2 and 3 cells: three columns, the short row padded.
        {MathNode::matrix({{R("a"), R("b")}, {R("c"), R("d"), R("e")}}),
         QStringLiteral("<m:m><m:mPr><m:mcs><m:mc><m:mcPr><m:count m:val=\"3\"/><m:mcJc m:val=\"center\"/></m:mcPr>"
                        "</m:mc></m:mcs></m:mPr><m:mr><m:e>%1</m:e><m:e>%2</m:e><m:e></m:e></m:mr>"
                        "<m:mr><m:e>%3</m:e><m:e>%4</m:e><m:e>%5</m:e></m:mr></m:m>")
             .arg(run("a"), run("b"), run("c"), run("d"), run("e"))},
        {MathNode::matrix({}),
         QStringLiteral("<m:m><m:mPr><m:mcs><m:mc><m:mcPr><m:count m:val=\"1\"/><m:mcJc m:val=\"center\"/></m:mcPr>"
                        "</m:mc></m:mcs></m:mPr></m:m>")},
    };
    // The tree's debug text names the failing row, as the table has no labels.
    for (const auto& c : cases)
        EXPECT_EQ(OMML::body(c.node), c.xml) << qPrintable(c.node.debugText());
}

TEST(OMMLWriter, FromLaTeX)
{
    // A visible degree; a parenthesised "mod p".
    EXPECT_EQ(omml("\\sqrt[3]{x}"),
              QStringLiteral("<m:rad><m:radPr><m:degHide m:val=\"0\"/></m:radPr><m:deg>%1</m:deg><m:e>%2</m:e></m:rad>")
                  .arg(run("3"), run("x")));
    // The trailing space after "mod" is part of the text, so this run also needs xml:space. The
    // brackets become a delimiter element rather than characters in a run.
    EXPECT_EQ(omml("\\pmod{p}"),
              QStringLiteral("<m:d><m:dPr><m:begChr m:val=\"(\"/><m:endChr m:val=\")\"/></m:dPr><m:e><m:r><m:rPr>"
                             "<m:sty m:val=\"p\"/></m:rPr><m:t xml:space=\"preserve\">mod </m:t></m:r>%1</m:e></m:d>")
                  .arg(run("p")));
    // A delimiter given by a command stays a delimiter character, apart from the body.
    EXPECT_EQ(omml("\\left\\langle x \\right\\rangle"),
              QStringLiteral("<m:d><m:dPr><m:begChr m:val=\"⟨\"/><m:endChr m:val=\"⟩\"/></m:dPr><m:e>%1</m:e></m:d>")
                  .arg(run("x")));
    // Lines of a top-level "\\" become an equation array.
    EXPECT_EQ(omml("a\\\\b"), QStringLiteral("<m:eqArr><m:e>%1</m:e><m:e>%2</m:e></m:eqArr>").arg(run("a"), run("b")));
}

// A thread's parser and writer reuse their buffers from call to call: a call writes its own
// formula whatever came before it on its thread, long or short, and threads keep apart.
TEST(OMMLWriter, CallsKeepApart)
{
    // Taken from the writer itself and reused as a building block, so this test checks that
    // results stay the same from call to call, not that the fraction markup is right.
    const QString fraction = omml("\\frac{a}{b}");
    const QString plus = run("+");
    // Markup of a few MiB: past what a thread keeps while its calls use little of it.
    constexpr int count = 20000;
    QString longLaTeX = QStringLiteral("\\frac{a}{b}");
    QString longOMML = fraction;
    // Each added piece is 12 characters and the first fraction 11, so the total of 239,999 fits
    // the reserved 240,000.
    longLaTeX.reserve(count * 12);
    // Starts at 1 because the first fraction is already in both strings. The two must grow in
    // step: 20,000 fractions joined by 19,999 plus signs.
    for (int i = 1; i < count; ++i) {
        longLaTeX += QStringLiteral("+\\frac{a}{b}");
        longOMML += plus + fraction;
    }
    // Creates a new parser per call, so whatever carries over between calls lives in the thread
    // and not in this object.
    auto convert = [](const QString& latex) {
        LaTeXParser parser;
        return OMML::body(parser.parse(latex));
    };
    // Runs short, long, short, and all of it twice, so a short formula is converted right after a
    // long one and the other way round. Text left over from an earlier call would show as a
    // mismatch. It returns the number of mismatches, which lets a thread hand its result back for
    // checking on the main thread.
    auto sequence = [&] {
        int wrong = 0;
        for (int round = 0; round < 2; ++round) {
            wrong += convert(QStringLiteral("x")) != run("x");
            wrong += convert(longLaTeX) != longOMML;
            wrong += convert(QStringLiteral("\\frac{a}{b}")) != fraction;
        }
        return wrong;
    };
    EXPECT_EQ(sequence(), 0);

    // The start value -1 tells a thread that never stored a result from one that found no
    // mismatch.
    std::vector<int> wrong(4, -1);
    std::vector<std::thread> threads;
    // Each thread writes only to its own element and reads the shared strings without changing
    // them, so no lock is needed. The references stay valid because the vector is not resized.
    for (int& w : wrong)
        threads.emplace_back([&w, &sequence] { w = sequence(); });
    // All threads must be joined before the results are read, and a std::thread destroyed while
    // still joinable ends the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(OMMLWriter, ElementDeclaresTheNamespace)
{
    // The length of the xmlns attribute without a space before it: 9 characters up to the opening
    // quote, 58 for the address and 1 for the closing quote.
    EXPECT_EQ(OMML::namespaceDeclaration().size(), 68);
    const QString xml = OMML::element(R("x"));
    EXPECT_EQ(xml, QStringLiteral("<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\">")
                       + run("x") + QStringLiteral("</m:oMath>"));
}

TEST(OMMLWriter, EscapeKeepsXmlValid)
{
    EXPECT_EQ(OMML::escape(QStringLiteral("a&b<c>d\"e'f")), QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f"));
    // Apostrophes stay as they are, so this form suits only values placed in double quotes.
    EXPECT_EQ(OMML::escapeQuoted(QStringLiteral("it's \"x\"")), QStringLiteral("it's &quot;x&quot;"));
    // Line breaks and tabs survive attribute-value normalisation as character references.
    EXPECT_EQ(OMML::escape(QStringLiteral("a\nb\r\tc")), QStringLiteral("a&#10;b&#13;&#9;c"));
    // Characters XML 1.0 forbids never reach the output; a surrogate pair is one character.
    EXPECT_EQ(OMML::escape(QStringLiteral("a\u0001b\u001Fc\uFFFEd\uFFFF")), QStringLiteral("abcd"));
    // Half a surrogate pair is no character. The x between the two halves keeps them from forming
    // a pair, so both are dropped.
    EXPECT_EQ(OMML::escape(QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00)), QStringLiteral("x"));
    EXPECT_EQ(OMML::escape(QStringLiteral("\U0001D465")), QStringLiteral("\U0001D465"));

    // Whatever the formula, the equation is well-formed XML.
    const QString nasty = QStringLiteral("\\text{a\u0001b} \\left\u0002 x \\right\uFFFF \\mathrm{\u0008} ")
                          + QChar(0xDBFF) + QStringLiteral("&<>\"'\\begin{matrix}\u000B\\end{matrix}");
    // The formula puts forbidden characters in text, in delimiter position and in a matrix, along
    // with half a surrogate pair and the XML special characters. Only well-formedness is checked,
    // not what the formula turns into.
    LaTeXParser parser;
    const QString xml = OMML::element(parser.parse(nasty));
    // An empty message means the XML parsed. It has to be element and not body, since a document
    // needs a single root and the prefix a declaration.
    EXPECT_EQ(FormatsTest::xmlError(xml.toUtf8()), QString()) << qPrintable(xml);
}

// Names are compared whole and with case: \color gives false but \colour does not, \ce but not
// \cex, and the CD environment but not cd. A doubled backslash before ce gives false too, while
// empty input and a lone backslash give true.
TEST(OMMLWriter, CanRepresentFaithfully)
{
    const std::pair<const char*, bool> cases[] = {
        {"\\color{red}x", false},  {"\\cancel{x}", false},       {"\\ce{H2O}", false},
        {"\\textcolor{red}{x}", false}, {"a \\begin{CD} A @>>> B \\end{CD}", false},
        {"\\pu{1 m}", false},      {"\\unicode{x263A}", false},  {"\\fcolorbox{a}{b}{c}", false},
        {"\\colour{x}", true},     {"\\frac{a}{b}", true},       {"\\mathcal{C}", true},
        {"\\\\ce", false},         {"\\cex", true},              {"\\begin{cd}", true},
        {"", true},                {"\\", true},
    };
    for (const auto& [latex, expected] : cases)
        EXPECT_EQ(OMML::canRepresentFaithfully(QString::fromUtf8(latex)), expected) << latex;
}

} // namespace
