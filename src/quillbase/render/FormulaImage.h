#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <optional>

// The SVG forms a typeset formula is handed out in, and its PNG rasterisation.
// Pure functions on text and data.
namespace FormulaImage {

// MathJax's SVG of one formula with its size at a font size of 1.
struct Rendered
{
    QString svg;
    double widthEm = 0;
    double heightEm = 0;   // ascent plus depth
    double depthEm = 0;    // below the baseline, never negative

    QSizeF size(double points) const { return {widthEm * points, heightEm * points}; }
    double depth(double points) const { return depthEm * points; }

    bool operator==(const Rendered&) const = default;
};

QString standaloneSVG(const Rendered& r);
QString webSVG(const Rendered& r, double fontSize);
QString flatSVG(const Rendered& r, const QString& color);
// Nothing when the SVG cannot be read or drawn. The bitmap is the natural size / 1000
// times pointSize times scale, rounded (88 x 44 for 2 em x 1 em at 11 pt, scale 4).
std::optional<QByteArray> png(const QString& svg, double pointSize, double scale);

// The shortest decimal text that reads back as the same double, with at least one
// digit after the point (278.0, -12.5) and exponent form for tiny magnitudes (5e-05).
QString shortestDecimal(double value);

} // namespace FormulaImage
