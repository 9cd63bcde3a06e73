#pragma once

#include <QtGlobal>

// A span of a text in UTF-16 code units (QString indices, QTextCursor positions).
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }

    // Clamped to a text of `size` units: the location into 0 … size, the length into what is left.
    TextRange clamped(qsizetype size) const
    {
        const qsizetype start = qBound<qsizetype>(0, location, size);
        return {start, qBound<qsizetype>(0, length, size - start)};
    }

    friend bool operator==(const TextRange&, const TextRange&) = default;
};
