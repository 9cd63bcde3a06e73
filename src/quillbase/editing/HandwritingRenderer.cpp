/*
 * Draws pen strokes into a cropped bitmap. box chooses the part of the canvas to show, pixelSize
 * turns it into whole pixels, and image maps canvas points into that frame, draws each stroke by
 * its kind and finally checks that some ink landed.
 */
#include "editing/HandwritingRenderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace HandwritingRenderer {

namespace {

bool isBlank(const QImage& image)
{
    const quint32 white = 0xFFFFFFFFu; // every channel 255, premultiplied or not
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [&](quint32 px) { return px == white; }))
            return false;
    }
    return true;
}

} // namespace

std::optional<QRectF> box(const QList<HandwritingStroke>& strokes, QSizeF canvasSize, double padding)
{
    // Written as a negated comparison so that NaN is rejected too.
    if (!(canvasSize.width() > 0) || !(canvasSize.height() > 0))
        return std::nullopt;
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const HandwritingStroke& stroke : strokes) {
        for (const QPointF& p : stroke.points) {
            if (!any) {
                minX = maxX = p.x();
                minY = maxY = p.y();
                any = true;
                continue;
            }
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    if (!any)
        return std::nullopt;

    // A dot or a straight line has no extent in some direction; the floor of 1 keeps the box from
    // being empty when padding is 0.
    const QRectF ink(minX, minY, std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0));
    QRectF r = ink.adjusted(-padding, -padding, padding, padding).intersected(QRectF(QPointF(0, 0), canvasSize));
    if (r.isEmpty())
        return std::nullopt;

    // Raised after the cut, so the box can stick out again and is then pushed back. A dot at (640,
    // 100) with padding 14 on the pad canvas is cut to 22 by 29 at (626, 86), raised to 48 by 36,
    // and moved left to x = 600.
    r.setSize(QSizeF(std::max(r.width(), minimumBox.width()), std::max(r.height(), minimumBox.height())));
    if (r.right() > canvasSize.width())
        r.moveLeft(canvasSize.width() - r.width());
    if (r.bottom() > canvasSize.height())
        r.moveTop(canvasSize.height() - r.height());
    // On a canvas smaller than minimumBox the pushes above give a negative origin; this returns it
    // to 0 and lets the box overhang.
    r.moveTo(std::max(r.x(), 0.0), std::max(r.y(), 0.0));
    return r;
}

QSize pixelSize(const QRectF& box, double scale)
{
    auto pixels = [scale](double points) { return std::max(1, int(std::round(points * scale))); };
    return QSize(pixels(box.width()), pixels(box.height()));
}

QImage image(const QList<HandwritingStroke>& strokes, QSizeF canvasSize, double scale, double padding,
             double lineWidth)
{
    const std::optional<QRectF> frame = box(strokes, canvasSize, padding);
    if (!frame)
        return {};
    QImage picture(pixelSize(*frame, scale), QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::white);

    {
        // The scope ends the painter before the pixels are read below.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        // Applied to points before the scale: with the frame at (600, 86) and scale 3, the point
        // (640, 100) lands on pixel (120, 42). The pen width is scaled as well.
        painter.translate(-frame->topLeft());
        QPen pen(Qt::black, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        for (const HandwritingStroke& stroke : strokes) {
            const QList<QPointF>& points = stroke.points;
            if (points.isEmpty())
                continue;
            if (points.size() == 1) {
                const QPointF half(lineWidth / 2, lineWidth / 2);
                painter.fillRect(QRectF(points.first() - half, points.first() + half), Qt::black);
                continue;
            }
            if (stroke.isDot()) {
                // What round caps give a line of no length; Qt's stroker draws nothing.
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::black);
                painter.drawEllipse(points.first(), lineWidth / 2, lineWidth / 2);
                painter.setPen(pen);
                continue;
            }
            QPainterPath path(points.first());
            for (qsizetype i = 1; i < points.size(); ++i)
                path.lineTo(points[i]);
            painter.strokePath(path, pen);
        }
    }
    // A box does not guarantee ink: a dot at x = -10 with padding 14 still reaches the canvas, but
    // a pen 2.6 wide leaves nothing on it.
    if (isBlank(picture))
        return {};
    return picture;
}

} // namespace HandwritingRenderer
