/*
 * Runs XSLT stylesheets over small OMML documents and checks the MathML text that comes back, or
 * that nothing does. Inputs are assembled from string pieces, with one working stylesheet read
 * from a fixture, while the stylesheet search is tried on temporary files. Failure shows as an
 * absent result, not as an empty string. The last tests look for side effects: files written,
 * entities expanded, and connections made to a local server.
 */
#include "formats/MathMLExport.h"

#include "QStringPrinter.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include "TestFiles.h"
#include "UnwrittenFifo.h"

#include <gtest/gtest.h>

namespace {

// The input and the stylesheets must bind the m prefix to this same URI, because XSLT matches
// names by namespace and not by prefix.
const char* const mathNs = "http://schemas.openxmlformats.org/officeDocument/2006/math";

// A failed open is recorded without stopping the caller, which then goes on with an empty array.
QByteArray fixture(const QString& name)
{
    QFile f(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/formats/fixtures/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// A selection file as the add-in writes it: a document holding the OMML.
QString selection(const QString& omml)
{
    // The fragment is pasted in unescaped, so it has to be well-formed XML by itself. It can use
    // the prefixes w and m, which are bound here.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document xmlns:w=\"w\" xmlns:m=\"")
           + QLatin1String(mathNs) + QStringLiteral("\"><w:body>") + omml + QStringLiteral("</w:body></w:document>");
}

// Both arguments become top-level children of the stylesheet, so output has to be a whole
// xsl:output element. The result carries no XML declaration, and a parser then assumes UTF-8,
// which matches the encoding used here.
QByteArray stylesheetWith(const QString& body, const QString& output = QStringLiteral("<xsl:output method=\"xml\"/>"))
{
    return (QStringLiteral("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                           "xmlns:m=\"")
            + QLatin1String(mathNs) + QStringLiteral("\">") + output + body + QStringLiteral("</xsl:stylesheet>"))
        .toUtf8();
}

} // namespace

TEST(MathMLExport, StylesheetSearch)
{
    EXPECT_EQ(MathMLExport::stylesheetCandidates(),
              (QStringList{QStringLiteral("/Applications/Microsoft Word.app/Contents/Resources/omml2mathml.xsl"),
                           QStringLiteral("/Applications/Microsoft Office 2011/Office/Microsoft Word.app/Contents/"
                                          "Resources/omml2mathml.xsl")}));
    // Word is not installed on this system: its stylesheet is not found.
    bool anyPresent = false;
    for (const QString& p : MathMLExport::stylesheetCandidates())
        anyPresent = anyPresent || QFile::exists(p);
    // Absence is checked only if none of the paths exists, so a machine that has one of these
    // files skips the check instead of failing it.
    if (!anyPresent) {
        EXPECT_FALSE(MathMLExport::stylesheet());
    }

    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.xsl"));
    const QString second = dir.filePath(QStringLiteral("second.xsl"));
    EXPECT_FALSE(MathMLExport::stylesheet({first, second}));

    // From here on the second file stays in place while the first goes from missing to empty to
    // filled. That order shows the fallback first and then that the earlier path wins.
    TestFiles::write(second, "<second/>");
    EXPECT_EQ(MathMLExport::stylesheet({first, second}), QByteArray("<second/>"));

    TestFiles::write(first, "");
    EXPECT_EQ(MathMLExport::stylesheet({first, second}), QByteArray("<second/>")); // empty file skipped

    TestFiles::write(first, "<first/>");
    EXPECT_EQ(MathMLExport::stylesheet({first, second}), QByteArray("<first/>"));

    // A folder at a candidate path cannot be read as a file, and a FIFO is not waited on.
    EXPECT_EQ(MathMLExport::stylesheet({dir.path(), second}), QByteArray("<second/>"));
    const QString fifoPath = dir.filePath(QStringLiteral("fifo.xsl"));
    // Opening a FIFO for reading normally blocks until a writer opens it, so a search that simply
    // opened each path could hang here. The object must outlive the search, because it is asked
    // afterwards whether anything waited on it.
    const UnwrittenFifo fifo(fifoPath);
    EXPECT_EQ(MathMLExport::stylesheet({fifoPath, second}), QByteArray("<second/>"));
    EXPECT_FALSE(fifo.waitedOn());
}

TEST(MathMLExport, ConvertsWithoutTheDeclaration)
{
    const QString omml = QStringLiteral(
        "<m:oMathPara><m:oMath><m:r><m:t>α</m:t></m:r><m:f><m:num><m:r><m:t>a</m:t></m:r></m:num>"
        "<m:den><m:r><m:t>b</m:t></m:r></m:den></m:f></m:oMath></m:oMathPara>");
    const auto mml = MathMLExport::mathml(selection(omml), fixture(QStringLiteral("omml-mini.xsl")));
    // Dereferencing an absent optional is undefined, so the test has to stop here if the
    // conversion failed.
    ASSERT_TRUE(mml);
    // The stylesheet asks for UTF-16; the text still comes back whole, from the first element on.
    EXPECT_EQ(*mml, QStringLiteral("<mml:math xmlns:mml=\"http://www.w3.org/1998/Math/MathML\"><mml:mi>α</mml:mi>"
                                   "<mml:mfrac><mml:mrow><mml:mi>a</mml:mi></mml:mrow><mml:mrow><mml:mi>b</mml:mi>"
                                   "</mml:mrow></mml:mfrac></mml:math>"));

    // Output that keeps no declaration is returned trimmed, otherwise as the stylesheet wrote it.
    const auto plain = MathMLExport::mathml(
        selection(QStringLiteral("<m:oMath/>")),
        stylesheetWith(QStringLiteral("<xsl:template match=\"/\"><math> <mi>x</mi> </math></xsl:template>"),
                       QStringLiteral("<xsl:output method=\"xml\" omit-xml-declaration=\"yes\" indent=\"yes\"/>")));
    ASSERT_TRUE(plain);
    // With indent="yes" the processor may add white space between elements, so only the two ends
    // of the text are fixed.
    EXPECT_TRUE(plain->startsWith(QStringLiteral("<math"))) << plain->toStdString();
    EXPECT_TRUE(plain->endsWith(QStringLiteral("</math>"))) << plain->toStdString();
}

TEST(MathMLExport, FailuresAreAbsent)
{
    const QByteArray good = fixture(QStringLiteral("omml-mini.xsl"));
    const QString input = selection(QStringLiteral("<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>"));
    struct Case
    {
        const char* what;
        QString xml;
        QByteArray xsl;
    };
    // Each row spoils either the input or the stylesheet and keeps the other one usable, so an
    // absent result can be traced to that side. In the "terminated" row the element a is written
    // before the message stops the run, so output already begun must not be returned. The "no root
    // element" row does produce text, but text without an element does not count as a result.
    const Case cases[] = {
        {"malformed input", QStringLiteral("<m:oMath><m:r>"), good},
        {"empty input", QString(), good},
        {"empty stylesheet", input, QByteArray()},
        {"stylesheet not XML", input, "not a stylesheet"},
        {"XML but no stylesheet", input, "<html/>"},
        {"stylesheet error", input, stylesheetWith(QStringLiteral("<xsl:template match=\"/\"><xsl:value-of/></xsl:template>"))},
        {"text output", input,
         stylesheetWith(QStringLiteral("<xsl:template match=\"/\">x</xsl:template>"),
                        QStringLiteral("<xsl:output method=\"text\"/>"))},
        {"no root element", input, stylesheetWith(QStringLiteral("<xsl:template match=\"/\">just text</xsl:template>"))},
        {"empty result", input, stylesheetWith(QStringLiteral("<xsl:template match=\"/\"/>"))},
        {"terminated", input,
         stylesheetWith(QStringLiteral("<xsl:template match=\"/\"><a/><xsl:message terminate=\"yes\">stop</xsl:message>"
                                       "</xsl:template>"))},
        {"unknown function", input,
         stylesheetWith(QStringLiteral("<xsl:template match=\"/\"><a><xsl:value-of select=\"nope(1)\"/></a></xsl:template>"))},
    };
    // The loop goes on after a failed row, so the label is what tells which row it was.
    for (const Case& c : cases)
        EXPECT_FALSE(MathMLExport::mathml(c.xml, c.xsl)) << c.what;
}

TEST(MathMLExport, NeverWritesFilesNorLoadsEntities)
{
    QTemporaryDir dir;
    // Neither into an existing folder nor into one the stylesheet would have to create.
    for (const QString& name : {QStringLiteral("out.xml"), QStringLiteral("made/out.xml")}) {
        const QString target = dir.filePath(name);
        // The template also writes r, which would be a usable main result. An absent return value
        // therefore means that the refused document made the whole conversion fail.
        const auto written = MathMLExport::mathml(
            selection(QStringLiteral("<m:oMath/>")),
            stylesheetWith(QStringLiteral("<xsl:template match=\"/\"><r/><xsl:document href=\"")
                           + QUrl::fromLocalFile(target).toString()
                           + QStringLiteral("\"><leak/></xsl:document></xsl:template>")));
        EXPECT_FALSE(written) << name.toStdString();
        EXPECT_FALSE(QFile::exists(target)) << name.toStdString();
    }
    // A refused write must not leave behind the folder that it would have needed.
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("made"))).exists());

    // An external entity in the selection is not read.
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    TestFiles::write(secret, "SECRET-CONTENT");
    // If the entity were expanded, the file's text would land inside w:t, and the stylesheet below
    // would copy it out, since it selects the text of the whole document.
    const QString withEntity = QStringLiteral("<!DOCTYPE w:document [<!ENTITY s SYSTEM \"")
                               + QUrl::fromLocalFile(secret).toString() + QStringLiteral("\">]>")
                               + QStringLiteral("<w:document xmlns:w=\"w\"><w:t>&s;</w:t></w:document>");
    const auto copied = MathMLExport::mathml(
        withEntity, stylesheetWith(QStringLiteral("<xsl:template match=\"/\"><r><xsl:value-of select=\".\"/></r>"
                                                  "</xsl:template>")));
    // Two outcomes pass: no result at all, or a result without the file's text. The first operand
    // also keeps an absent result from being dereferenced.
    EXPECT_FALSE(copied && copied->contains(QStringLiteral("SECRET"))) << copied.value_or(QString()).toStdString();
}

TEST(MathMLExport, NeverTouchesTheNetwork)
{
    QTcpServer server;
    // No port is given, so the system picks a free one, and the URL has to be built after this
    // call.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/doc.xml").arg(server.serverPort());
    const QByteArray xsl = stylesheetWith(QStringLiteral("<xsl:template match=\"/\"><r><xsl:copy-of select=\"document('")
                                          + url + QStringLiteral("')\"/></r></xsl:template>"));
    // The return value is ignored, as the conversion may either fail or leave the node out. What
    // counts is that the server sees no connection.
    MathMLExport::mathml(selection(QStringLiteral("<m:oMath/>")), xsl);

    // An import of a network stylesheet is refused too.
    const QByteArray importing = QStringLiteral("<xsl:stylesheet version=\"1.0\" "
                                                "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                                "<xsl:import href=\"%1\"/></xsl:stylesheet>")
                                     .arg(url)
                                     .toUtf8();
    EXPECT_FALSE(MathMLExport::mathml(selection(QStringLiteral("<m:oMath/>")), importing));

    // A connection made during either conversion would still be waiting in the listen queue, so
    // one check at the end covers both. It waits at most 200 ms.
    EXPECT_FALSE(server.waitForNewConnection(200));
}
