/*
 * Smooths a stroke's points and recognises strokes that never leave their starting place.
 */
#include "editing/HandwritingStroke.h"

#include <algorithm>

HandwritingStroke HandwritingStroke::smoothed() const
{
    const qsizetype n = points.size();
    if (n < 3)
        return *this;
    // Starting from a copy keeps the ends; 0, 4, 0 becomes 0, 2, 0.
    HandwritingStroke out{points};
    for (qsizetype i = 1; i < n - 1; ++i)
        out.points[i] = (points[i - 1] + 2 * points[i] + points[i + 1]) / 4;
    return out;
}

bool HandwritingStroke::isDot() const
{
    return !points.isEmpty()
           && std::all_of(points.begin(), points.end(), [&](const QPointF& p) { return p == points.first(); });
}
