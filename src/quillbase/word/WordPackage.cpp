/*
 * Turns a request into the bytes of a Word package plus the facts a caller reports about it. An
 * equation goes through WordExport's build and docx steps with an optional link, while a picture
 * is flattened, rasterised and then packaged. Style values pass through pointSize and color first,
 * so the bitmap and the package use the same size and colour.
 */
#include "word/WordPackage.h"

#include "formats/OMML.h"
#include "formats/RoundTrip.h"

#include <algorithm>

namespace WordPackage {

WordInsertFormat formatInUse(WordInsertFormat setting, const QString& latex)
{
    if (setting == WordInsertFormat::native && !OMML::canRepresentFaithfully(latex))
        return WordInsertFormat::svg;
    return setting;
}

double pointSize(const PreviewStyle& style)
{
    // A style size of 4 gives 6, and one of 12 stays 12.
    return std::max(smallestPointSize, style.fontSize);
}

QString color(const PreviewStyle& style)
{
    return style.colorHex.value_or(QString(defaultColor));
}

Expected<Equation, WordExport::Error> equation(const Request& request)
{
    Equation equation;
    std::optional<QString> link;
    if (request.roundTrip) {
        link = RoundTrip{request.latex, request.display, request.historyID, request.engine}.urlString(roundTripLimit);
        equation.linked = link.has_value();
        // An empty result from urlString counts as too long. When no link was asked for, both
        // flags stay false.
        equation.linkTooLong = !link;
    }
    const WordExport::Built built = WordExport::build(request.latex);
    auto docx = WordExport::docx(built, request.display, link);
    if (!docx)
        return docx.error();
    equation.docx = std::move(*docx);
    equation.warnings = built.warnings;
    return equation;
}

Expected<Picture, PictureFailure> picture(const Request& request, const FormulaImage::Rendered& rendered,
                                          WordInsertFormat format)
{
    Picture picture;
    picture.points = pointSize(request.style);
    picture.color = color(request.style);
    const bool png = format == WordInsertFormat::png;
    const auto bitmap = FormulaImage::png(FormulaImage::flatSVG(rendered, picture.color), picture.points,
                                          png ? pngScale : svgScale);
    // Returning here means docx below always receives a bitmap and never has to draw its own.
    if (!bitmap)
        return PictureFailure{PictureFailure::Step::bitmap, QString()};
    // A PNG package carries the bitmap alone.
    FormulaImage::Rendered packaged = rendered;
    // Only the copy loses its SVG; docx then finds it empty and leaves out the vector part.
    if (png)
        packaged.svg.clear();
    auto docx = WordExport::docx(packaged, bitmap, picture.points, request.latex, request.display, picture.color);
    if (!docx)
        return PictureFailure{PictureFailure::Step::package, docx.error().localizedDescription()};
    picture.docx = std::move(*docx);
    return picture;
}

} // namespace WordPackage
