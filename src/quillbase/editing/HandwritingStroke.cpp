#include "editing/HandwritingStroke.h"

HandwritingStroke HandwritingStroke::smoothed() const
{
    const qsizetype n = points.size();
    if (n < 3)
        return *this;
    HandwritingStroke out{points};
    for (qsizetype i = 1; i < n - 1; ++i)
        out.points[i] = (points[i - 1] + 2 * points[i] + points[i + 1]) / 4;
    return out;
}
