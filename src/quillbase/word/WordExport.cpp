/*
 * Builds a small Word document around one equation in memory and, on request, writes it to the
 * insert folder. LaTeX is parsed into a math body by build, wrapped into paragraph markup by docx,
 * and zipped with the fixed parts by Frame::package; prepare runs that chain and passes the bytes
 * to place, which writes them through Frame::write. Errors are returned as soon as a step fails,
 * so nothing is written for an empty formula. pictureGeometry stands apart and only converts a
 * picture's measurements.
 */
#include "word/WordExport.h"

#include "core/SafeFile.h"
#include "formats/LaTeXParser.h"
#include "formats/OMML.h"
#include "l10n/L10n.h"
#include "word/WordExportFrame.h"

#include <QDir>
#include <QUuid>

#include <cerrno>
#include <cmath>

namespace WordExport {

namespace {

const QLatin1StringView xmlDeclaration("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
const QLatin1StringView relationshipTypes("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// A package must give each part a content type, by extension or by name. The two named overrides
// are needed because the general xml default would not mark the document and settings parts as
// what they are.
QString contentTypes(bool picture)
{
    QString s = xmlDeclaration;
    s += QLatin1StringView(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    if (picture)
        s += QLatin1StringView("<Default Extension=\"png\" ContentType=\"image/png\"/>"
                               "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>");
    s += QLatin1StringView(
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
        "</Types>");
    return s;
}

QString packageRelationships()
{
    return xmlDeclaration
           + QLatin1StringView("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rId1\" Type=\"")
           + relationshipTypes + QLatin1StringView("officeDocument\" Target=\"word/document.xml\"/></Relationships>");
}

// The paragraph goes in as raw markup, so it must be well-formed and already escaped. Fragments
// may use the prefixes w, m, r and wp, declared on the root; any other prefix has to be declared
// inside the fragment.
QString document(const QString& paragraph)
{
    return xmlDeclaration
           + QLatin1StringView(
               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
               "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
               "<w:body><w:p>")
           + paragraph
           + QLatin1StringView(
               "</w:p><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
               "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"851\" "
               "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
}

// Relationship ids count per .rels part, so this rId1 does not clash with the one in the package
// relationships. Ids inside extra, however, must differ from rId1.
QString documentRelationships(const QString& extra)
{
    return xmlDeclaration
           + QLatin1StringView("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rId1\" Type=\"")
           + relationshipTypes + QLatin1StringView("settings\" Target=\"settings.xml\"/>") + extra
           + QLatin1StringView("</Relationships>");
}

QString settings()
{
    return xmlDeclaration
           + QLatin1StringView(
               "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
               "<w:zoom w:percent=\"100\"/><w:compat><w:compatSetting w:name=\"compatibilityMode\" "
               "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat></w:settings>");
}

// The limits are compared before rounding because llround has no defined result for a value
// outside its integer type. Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. A value that
// is not finite gives 0, so the range passed in should contain 0.
qint64 roundedWithin(double value, qint64 low, qint64 high)
{
    if (!std::isfinite(value))
        return 0;
    if (value <= double(low))
        return low;
    if (value >= double(high))
        return high;
    return qint64(std::llround(value));
}

} // namespace

namespace Frame {

// The arguments must agree with each other: an r:id used in the paragraph needs its entry in
// relationships, and PNG or SVG media need picture set so that their types are declared.
Expected<QByteArray, Error> package(const QString& paragraph, const QString& relationships, bool picture,
                                    const QList<ZipStore::Entry>& media)
{
    QList<ZipStore::Entry> parts = {
        {QStringLiteral("[Content_Types].xml"), contentTypes(picture).toUtf8()},
        {QStringLiteral("_rels/.rels"), packageRelationships().toUtf8()},
        {QStringLiteral("word/document.xml"), document(paragraph).toUtf8()},
        {QStringLiteral("word/_rels/document.xml.rels"), documentRelationships(relationships).toUtf8()},
        {QStringLiteral("word/settings.xml"), settings().toUtf8()},
    };
    parts += media;
    std::optional<QByteArray> zip = ZipStore::archive(parts);
    if (!zip)
        return Error::other(L("公式太大，放不进 Word 文件"));
    return std::move(*zip);
}

Expected<QString, Error> write(const QByteArray& data)
{
    const QString dir = WordBridge::inboxDirectory();
    // The folder may still be missing, because privateDirectory returns its last candidate even
    // when none qualified.
    if (!QDir().mkpath(dir))
        return Error::other(dir + QStringLiteral(": ") + qt_error_string(errno));
    const QString path = dir + QLatin1Char('/') + packageFileName();
    if (const auto written = SafeFile::write(path, data); !written)
        return Error::other(path + QStringLiteral(": ") + written.error);
    return path;
}

} // namespace Frame

Built build(const QString& latex)
{
    LaTeXParser parser;
    const MathNode tree = parser.parse(latex);
    // The warnings are those the parser gathered during parse, so they must be read from the same
    // parser and after that call.
    return {OMML::body(tree), parser.warnings()};
}

Expected<QByteArray, Error> docx(const QString& latex, bool display, const std::optional<QString>& link)
{
    // The warnings of this build are dropped; a caller who needs them builds first and uses the
    // other overload, as prepare does.
    return docx(build(latex), display, link);
}

Expected<QByteArray, Error> docx(const Built& built, bool display, const std::optional<QString>& link)
{
    // Emptiness is judged on the converted body, not on the LaTeX, so input that converts to
    // nothing is refused as well.
    if (built.omml.isEmpty())
        return Error(WordBridge::BridgeError::emptyFormula());

    QString math = QLatin1StringView("<m:oMath>") + built.omml + QLatin1StringView("</m:oMath>");
    // The outer element makes the equation a display one; without it the equation stays inline.
    if (display)
        math = QLatin1StringView("<m:oMathPara>") + math + QLatin1StringView("</m:oMathPara>");

    QString paragraph;
    QString relationships;
    if (link && !link->isEmpty()) {
        // A linked equation is an inline object to Word, so a display one is centred here.
        if (display)
            paragraph += QLatin1StringView("<w:pPr><w:jc w:val=\"center\"/></w:pPr>");
        // The id here must stay the same as in the relationship below, or the hyperlink has no
        // target.
        paragraph += QStringLiteral("<w:hyperlink r:id=\"rIdQuillex\" w:tooltip=\"在 Quillex 中修改这条公式\">") + math
                     + QLatin1StringView("</w:hyperlink>");
        // The link sits inside an XML attribute, so it is escaped: a bare ampersand would make the
        // part malformed. The external mode says that the target is an address and not a part of
        // the package.
        relationships = QLatin1StringView("\n<Relationship Id=\"rIdQuillex\" Type=\"") + relationshipTypes
                        + QLatin1StringView("hyperlink\" Target=\"") + OMML::escape(*link)
                        + QLatin1StringView("\" TargetMode=\"External\"/>");
    } else {
        paragraph = math;
    }
    // An equation brings no media, so the picture types are left out as well.
    return Frame::package(paragraph, relationships, false, {});
}

Expected<Prepared, Error> prepare(const QString& latex, bool display, const std::optional<QString>& link)
{
    // Parsed once: the package and its warnings come from the same tree.
    const Built built = build(latex);
    Expected<QByteArray, Error> data = docx(built, display, link);
    if (!data)
        return data.error();
    return place(*data, built.warnings);
}

Expected<Prepared, Error> place(const QByteArray& docx, const QStringList& warnings)
{
    Expected<QString, Error> path = Frame::write(docx);
    if (!path)
        return path.error();
    return Prepared{*path, warnings};
}

QString packageFileName()
{
    // The first eight characters of a UUID come before its first hyphen, so they are hexadecimal
    // digits only: 3F2504E0-4F89-... gives formula-3F2504E0.docx.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral("formula-") + id.left(8) + QStringLiteral(".docx");
}

PictureGeometry pictureGeometry(const FormulaImage::Rendered& picture, double pointSize)
{
    // Extents within the format's largest coordinate; the baseline shift within 32 bits.
    constexpr qint64 maxCoordinate = 27273042316900;
    constexpr qint64 maxShift = 2147483647;
    PictureGeometry g;
    // Ems times the point size gives points, and a point is 12700 EMU: 2 em at 12 points is 2 * 12
    // * 12700 = 304800. A negative width becomes 0.
    g.cx = roundedWithin(picture.widthEm * pointSize * 12700.0, 0, maxCoordinate);
    g.cy = roundedWithin(picture.heightEm * pointSize * 12700.0, 0, maxCoordinate);
    // Doubled because the unit is half a point, and negated because depth lies below the baseline:
    // 0.25 em at 12 points gives -6, a shift of 3 points down.
    g.position = roundedWithin(-(pointSize * picture.depthEm * 2.0), -maxShift, maxShift);
    return g;
}

} // namespace WordExport
