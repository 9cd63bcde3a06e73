#pragma once

#include "core/Expected.h"
#include "core/PreviewStyle.h"
#include "core/WordInsertOptions.h"
#include "render/FormulaImage.h"
#include "word/WordExport.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The Word insert package of a formula, as the insertion into Word and the add-in's prebuilt
// insert both put it in: a native equation with its round-trip link, or a picture of the
// rendered formula in the style's size and colour. The LaTeX is parsed once per package.
// Pure: any thread.
namespace WordPackage {

// Seconds the offscreen rendering of a picture may take.
inline constexpr double renderTimeout = 4.0;
inline constexpr double smallestPointSize = 6.0;
inline constexpr QLatin1StringView defaultColor{"#1C1C1E"};
// Pixels per point of the bitmap: a PNG package carries it alone, an SVG one beside the vector.
inline constexpr double pngScale = 5.0;
inline constexpr double svgScale = 2.0;
inline constexpr int roundTripLimit = 1800;

// What one package is made of, taken when it is asked for.
struct Request
{
    QString latex;
    PreviewStyle style;
    bool display = false;
    // With the link back here (an equation only).
    bool roundTrip = false;
    std::optional<QUuid> historyID;
    QString engine;
};

// The format a package of `latex` is built in: the setting, except that an equation Word
// cannot show faithfully becomes an SVG picture.
WordInsertFormat formatInUse(WordInsertFormat setting, const QString& latex);
// The picture's size in points: the style's, but never below the smallest.
double pointSize(const PreviewStyle& style);
// The picture's colour: the style's, else the default.
QString color(const PreviewStyle& style);

// A native equation package, with its round-trip link when one was asked for and fits.
struct Equation
{
    QByteArray docx;
    QStringList warnings; // commands not converted
    bool linked = false;
    bool linkTooLong = false;
};
Expected<Equation, WordExport::Error> equation(const Request& request);

// A picture package of `rendered` in `format` (png or svg): the bitmap alone, or the
// flattened SVG with the bitmap beside it.
struct Picture
{
    QByteArray docx;
    double points = 0;
    QString color;
};
// Why a picture package was not made: no bitmap came of the SVG, or no package of both.
struct PictureFailure
{
    enum class Step { bitmap, package };
    Step step = Step::bitmap;
    QString description; // the package's error; empty for the bitmap
};
Expected<Picture, PictureFailure> picture(const Request& request, const FormulaImage::Rendered& rendered,
                                          WordInsertFormat format);

} // namespace WordPackage
