/*
 * Builds one-formula Word packages that hold a picture, then reads the zip back to check its
 * parts, the drawing XML and the relationships that tie them together. The cases start from the
 * shared x^2 sample, vary the SVG, the PNG or the alt text, and call WordExport::docx, or prepare
 * where the file on disk matters. Markup is mostly compared as literal text, so attribute order
 * and spacing count as much as meaning.
 */
#include "FormatsTestSupport.h"

#include "WordPictureSample.h"
#include "word/WordExport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using FormatsTest::part;

// Eight signature bytes, eleven of text and the literal's closing NUL make up the 20. Nothing can
// decode this as an image, so finding it unchanged in the package shows that a supplied PNG is
// stored as it came.
const QByteArray fakePng = QByteArray("\x89PNG\r\n\x1a\n-not-really", 20);

// A part that is absent reads as an empty string: checks for contained text then fail, but checks
// that text is absent would pass.
QString text(const QByteArray& zip, const char* name)
{
    return QString::fromUtf8(part(zip, QString::fromLatin1(name)).value_or(QByteArray()));
}

TEST(WordExportPicture, PngWithSvgRendition)
{
    const FormulaImage::Rendered r = mathjaxX2Sample();
    const auto data = WordExport::docx(r, fakePng, 12, QStringLiteral("a<b & \"c\""), false, QStringLiteral("#1C1C1E"));
    ASSERT_TRUE(data.hasValue()) << qPrintable(data.error().localizedDescription());
    const QList<FormatsTest::ZipPart> parts = FormatsTest::readStoredZip(*data);
    // Five XML parts come first, then the PNG, then the SVG; the index checks here depend on that
    // order.
    ASSERT_EQ(parts.size(), 7);
    EXPECT_EQ(parts[5].name, QStringLiteral("word/media/math1.png"));
    EXPECT_EQ(parts[5].data, fakePng);
    EXPECT_EQ(parts[6].name, QStringLiteral("word/media/math1.svg"));
    // The vector part is the flattened SVG in the colour handed to docx, not the sample's raw
    // markup.
    EXPECT_EQ(parts[6].data, FormulaImage::flatSVG(r, QStringLiteral("#1C1C1E")).toUtf8());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FormatsTest::xmlError(parts[i].data), QString()) << qPrintable(parts[i].name);

    // At 12 points the 2.5 em width is 30 points, and 30 * 12700 = 381000 EMU. The 0.25 em depth
    // is 3 points, or 6 half points, negative so that the picture drops below the baseline.
    const QString doc = text(*data, "word/document.xml");
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:p><w:r><w:rPr><w:position w:val=\"-6\"/></w:rPr><w:drawing>"
                                            "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
                                            "<wp:extent cx=\"381000\" cy=\"182880\"/>")));
    // The text lands inside a quoted attribute, so the double quotes must be escaped along with
    // the ampersand and the angle bracket.
    const QString alt = QStringLiteral("Quillex:a&lt;b &amp; &quot;c&quot;");
    EXPECT_TRUE(doc.contains(QStringLiteral("<wp:docPr id=\"1\" name=\"Quillex 公式\" descr=\"") + alt + QStringLiteral("\"/>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<pic:cNvPr id=\"1\" name=\"math1.png\" descr=\"") + alt + QStringLiteral("\"/>")));
    // The blip itself embeds the PNG and the SVG hangs in an extension, so a reader that does not
    // know the extension still has a picture to show. Both ids must match the relationships
    // checked below.
    EXPECT_TRUE(doc.contains(QStringLiteral(
        "<a:blip r:embed=\"rIdPngQuillex\"><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">"
        "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
        "r:embed=\"rIdSvgQuillex\"/></a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<a:off x=\"0\" y=\"0\"/><a:ext cx=\"381000\" cy=\"182880\"/>")));
    EXPECT_FALSE(doc.contains(QStringLiteral("<w:pPr>")));

    const QString rels = text(*data, "word/_rels/document.xml.rels");
    EXPECT_TRUE(rels.contains(QStringLiteral(
        "Target=\"settings.xml\"/><Relationship Id=\"rIdPngQuillex\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/math1.png\"/>"
        "<Relationship Id=\"rIdSvgQuillex\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/math1.svg\"/>")));
    const QString types = text(*data, "[Content_Types].xml");
    EXPECT_TRUE(types.contains(QStringLiteral("<Default Extension=\"png\" ContentType=\"image/png\"/>"
                                              "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>")));
}

TEST(WordExportPicture, PngOnlyWhenThereIsNoSvg)
{
    FormulaImage::Rendered r = mathjaxX2Sample();
    // With a PNG supplied, a missing SVG is no error: the package just loses the vector part, its
    // relationship and the blip extension.
    r.svg.clear();
    const auto data = WordExport::docx(r, fakePng, 12, QStringLiteral("x"), true, QStringLiteral("#000000"));
    ASSERT_TRUE(data.hasValue());
    EXPECT_EQ(FormatsTest::readStoredZip(*data).size(), 6);
    EXPECT_FALSE(part(*data, QStringLiteral("word/media/math1.svg")).has_value());
    const QString doc = text(*data, "word/document.xml");
    EXPECT_FALSE(doc.contains(QStringLiteral("a:extLst")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<a:blip r:embed=\"rIdPngQuillex\"/>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r>")));
    EXPECT_FALSE(text(*data, "word/_rels/document.xml.rels").contains(QStringLiteral("rIdSvgQuillex")));
    // A Default entry describes an extension, not a part, so it may stay when the package holds no
    // SVG.
    EXPECT_TRUE(text(*data, "[Content_Types].xml").contains(QStringLiteral("Extension=\"svg\"")));
}

TEST(WordExportPicture, AlwaysHasItsPng)
{
    // No PNG given: it is drawn from the flattened SVG, so the picture never points at a
    // missing part.
    const auto data = WordExport::docx(mathjaxX2Sample(), std::nullopt, 12, QStringLiteral("x^2"), false, QStringLiteral("#000000"));
    ASSERT_TRUE(data.hasValue()) << qPrintable(data.error().localizedDescription());
    const std::optional<QByteArray> png = part(*data, QStringLiteral("word/media/math1.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_FALSE(QImage::fromData(*png, "PNG").isNull());

    // Nothing to draw from: no package at all.
    FormulaImage::Rendered empty = mathjaxX2Sample();
    empty.svg.clear();
    const auto none = WordExport::docx(empty, std::nullopt, 12, QStringLiteral("x"), false, QStringLiteral("#000000"));
    ASSERT_FALSE(none.hasValue());
    // A failure to draw carries no bridge error, unlike an empty formula, but it still has a
    // message to show.
    EXPECT_FALSE(none.error().bridge().has_value());
    EXPECT_FALSE(none.error().localizedDescription().isEmpty());
}

TEST(WordExportPicture, AltTextKeepsLineBreaksAndStaysValid)
{
    // XML cannot hold U+0001, so it has to be dropped. A parser turns raw line breaks and tabs in
    // an attribute into spaces, so those survive only as character references.
    const QString latex = QStringLiteral("\\begin{aligned}\na &= 1 \\\\\n\tb &= 2\u0001\n\\end{aligned}");
    const auto data = WordExport::docx(mathjaxX2Sample(), fakePng, 12, latex, false, QStringLiteral("#000000"));
    ASSERT_TRUE(data.hasValue());
    const QByteArray doc = *part(*data, QStringLiteral("word/document.xml"));
    ASSERT_EQ(FormatsTest::xmlError(doc), QString());
    // Read back as Word would: the attribute value holds the line breaks and the tab.
    QXmlStreamReader reader(doc);
    QString descr;
    // readNextStartElement returns false at an end tag, so the atEnd test is what carries the walk
    // on past closed elements.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.qualifiedName() == u"wp:docPr")
            descr = reader.attributes().value(QStringLiteral("descr")).toString();
        if (reader.atEnd())
            break;
        reader.readNext();
    }
    EXPECT_EQ(descr, QStringLiteral("Quillex:") + QString(latex).remove(QChar(0x0001)));
}

TEST(WordExportPicture, PrepareWritesThePackage)
{
    QTemporaryDir runtime;
    // Must be set before prepare runs, since the package folder is chosen from it.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto prepared = WordExport::prepare(mathjaxX2Sample(), fakePng, 12, QStringLiteral("\\foo x"), false, QStringLiteral("#000000"));
    ASSERT_TRUE(prepared.hasValue());
    // The native export warns about \foo; the picture export returns no warnings for it.
    EXPECT_TRUE(prepared->warnings.isEmpty());
    EXPECT_TRUE(prepared->path.startsWith(runtime.path() + QStringLiteral("/Quillex-Word/formula-")));
    EXPECT_TRUE(QFile::exists(prepared->path));
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
