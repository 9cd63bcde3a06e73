// The picture insert package (kept apart: it needs the SVG flattening and rasteriser).
#include "word/WordExport.h"

#include "formats/OMML.h"
#include "l10n/L10n.h"
#include "word/WordExportFrame.h"

namespace WordExport {

namespace {

// Shared by the PNG and SVG relationships, which differ only in their Id and Target.
const QLatin1StringView imageType("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image");

// The run holding the inline drawing.
QString pictureRun(const PictureGeometry& g, const QString& alt, bool withSvg)
{
    // The size is written twice, as the inline drawing's extent and as the extent of the picture's
    // own transform. Both places take these strings, so they cannot disagree.
    const QString cx = QString::number(g.cx);
    const QString cy = QString::number(g.cy);
    // The tag stays open because the next step either adds the SVG extension with a closing tag or
    // ends it at once. The PNG is the main reference, so a reader that ignores the extension still
    // has a picture. Both ids must match the relationships written in docx.
    QString blip = QStringLiteral("<a:blip r:embed=\"rIdPngQuillex\"");
    if (withSvg)
        blip += QStringLiteral(
            "><a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">"
            "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
            "r:embed=\"rIdSvgQuillex\"/></a:ext></a:extLst></a:blip>");
    else
        blip += QStringLiteral("/>");

    // The alt text goes into two attributes as it stands, so the caller must pass it already
    // escaped for a quoted attribute.
    return QStringLiteral("<w:r><w:rPr><w:position w:val=\"") + QString::number(g.position)
           + QStringLiteral("\"/></w:rPr><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
                            "<wp:extent cx=\"")
           + cx + QStringLiteral("\" cy=\"") + cy
           + QStringLiteral("\"/><wp:docPr id=\"1\" name=\"Quillex 公式\" descr=\"") + alt
           + QStringLiteral("\"/><wp:cNvGraphicFramePr/>"
                            "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                            "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                            "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"math1.png\" descr=\"")
           + alt + QStringLiteral("\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill>") + blip
           + QStringLiteral("<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
                            "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"")
           + cx + QStringLiteral("\" cy=\"") + cy
           + QStringLiteral("\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
                            "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>");
}

} // namespace

Expected<QByteArray, Error> docx(const FormulaImage::Rendered& picture, const std::optional<QByteArray>& png,
                                 double pointSize, const QString& latex, bool display, const QString& color)
{
    // An empty svg in the rendering leads to a PNG-only package. An SVG that flattens to nothing
    // has the same result, since withSvg looks at the flattened text.
    const QString svg = picture.svg.isEmpty() ? QString() : FormulaImage::flatSVG(picture, color);
    const bool withSvg = !svg.isEmpty();

    // The package's picture points at the PNG part, so there must be one.
    std::optional<QByteArray> pngData = png;
    // A bitmap from the caller wins; otherwise one is drawn from the flattened SVG at scale 2.
    // With neither bitmap nor SVG the call fails below.
    if (!pngData && withSvg)
        pngData = FormulaImage::png(svg, pointSize, 2.0);
    if (!pngData)
        return Error::other(L("公式 PNG 光栅化失败"));

    // The Word integration finds formula pictures by the "Quillex:" prefix of this text.
    const QString alt = OMML::escapeQuoted(QStringLiteral("Quillex:") + latex);
    const PictureGeometry geometry = pictureGeometry(picture, pointSize);

    QString paragraph;
    // Paragraph properties have to come first inside w:p, so the centring is added before the run.
    if (display)
        paragraph += QStringLiteral("<w:pPr><w:jc w:val=\"center\"/></w:pPr>");
    paragraph += pictureRun(geometry, alt, withSvg);

    QString relationships = QStringLiteral("<Relationship Id=\"rIdPngQuillex\" Type=\"") + imageType
                            + QStringLiteral("\" Target=\"media/math1.png\"/>");
    // Relationship targets are relative to the word folder, so media/math1.png above and
    // word/media/math1.png here name one part and must change together.
    QList<ZipStore::Entry> media = {{QStringLiteral("word/media/math1.png"), *pngData}};
    // Tested with the same flag that put the SVG reference into the run, so that id always has a
    // relationship and a part.
    if (withSvg) {
        relationships += QStringLiteral("<Relationship Id=\"rIdSvgQuillex\" Type=\"") + imageType
                         + QStringLiteral("\" Target=\"media/math1.svg\"/>");
        media.append({QStringLiteral("word/media/math1.svg"), svg.toUtf8()});
    }
    return Frame::package(paragraph, relationships, true, media);
}

Expected<Prepared, Error> prepare(const FormulaImage::Rendered& picture, const std::optional<QByteArray>& png,
                                  double pointSize, const QString& latex, bool display, const QString& color)
{
    // The package is built completely in memory first; if that fails, its error is passed on and
    // place is not reached.
    Expected<QByteArray, Error> data = docx(picture, png, pointSize, latex, display, color);
    if (!data)
        return data.error();
    return place(*data);
}

} // namespace WordExport
