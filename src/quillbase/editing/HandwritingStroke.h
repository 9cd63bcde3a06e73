#pragma once

#include <QList>
#include <QPointF>

// One pen stroke on the handwriting canvas: the pointer positions in the order they were
// recorded, in canvas points with the origin at the top left and y growing downwards.
struct HandwritingStroke
{
    QList<QPointF> points;

    // One pass of a [1 2 1] / 4 filter over the interior points, each computed from the
    // unsmoothed neighbours; the ends stay put and the number of points does not change.
    // Strokes of fewer than three points come back unchanged.
    HandwritingStroke smoothed() const;
    // True when the stroke has points and they all lie at one place: a dot, drawn round or
    // square, since a line of no length leaves no ink.
    bool isDot() const;

    bool operator==(const HandwritingStroke&) const = default;
};
