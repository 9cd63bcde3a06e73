#pragma once

#include "editing/HandwritingStroke.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

// Turns the pad's strokes into the black-on-white picture a recognition engine reads.
// Pure functions.
namespace HandwritingRenderer {

// What the pad asks for: its canvas in points, three pixels per point, a margin of 14
// points around the ink, the pen's width in points.
inline constexpr QSizeF padCanvasSize{648, 248};
inline constexpr double padScale = 3;
inline constexpr double padPadding = 14;
inline constexpr double padLineWidth = 2.6;
// The smallest picture, in points, so that a dot still gives an engine something to frame.
inline constexpr QSizeF minimumBox{48, 36};

// The part of the canvas the picture shows, in canvas points: the bounding box of every
// point grown by `padding`, cut to the canvas, raised to minimumBox and pushed back onto the
// canvas (never to a negative origin). None without points, on a canvas without area, or
// when the grown box misses the canvas.
std::optional<QRectF> box(const QList<HandwritingStroke>& strokes, QSizeF canvasSize, double padding);

// The picture's size in pixels: the box times `scale`, rounded half away from zero, at
// least 1 by 1.
QSize pixelSize(const QRectF& box, double scale);

// The picture of box(): RGBA8888 premultiplied on opaque white, antialiased, every stroke
// in black `lineWidth` points wide with round caps and joins; a one-point stroke is a
// filled square of side `lineWidth`. Null when there is no box or no ink lands in it, so
// that an engine is never asked to read a blank picture.
QImage image(const QList<HandwritingStroke>& strokes, QSizeF canvasSize, double scale, double padding,
             double lineWidth);

} // namespace HandwritingRenderer
