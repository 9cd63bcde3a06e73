#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// How sharp and how contrasty a greyscale formula picture is, with the verdict the fast
// engine and the picture strip act on, and the in-place repair of a blurry or washed-out
// picture. Grey buffers hold one byte per pixel (0 black, 255 white), rows packed one
// after another (row length = width), row 0 first. Pure; safe on any thread.
struct ImageQuality
{
    enum class Verdict { good, blurry, lowContrast };

    static QString rawValue(Verdict verdict);                              // "good", "blurry", "lowContrast"
    static std::optional<Verdict> verdictFromRawValue(const QString& raw); // exactly those three
    static QString title(Verdict verdict);                                 // localised

    double sharpness = 0; // Laplacian variance over intensity variance
    double detail = 0;    // RMS difference to the half-size copy over intensity deviation
    double contrast = 0;  // 99th minus 1st intensity percentile, in grey levels
    int longEdge = 0;     // longer side of the clamped region, in pixels
    Verdict verdict = Verdict::good;
    bool fixable = false; // blurry or low contrast

    // Measures the part of the picture inside `region` (cut to the buffer). A region
    // narrower or lower than 4 pixels, or a buffer smaller than width x height, measures
    // as all zeros with verdict good.
    static ImageQuality measure(std::span<const quint8> gray, int width, int height, const QRectF& region);
    // The same on a Format_Grayscale8 picture (any row padding); other formats measure as zeros.
    static ImageQuality measure(const QImage& gray, const QRectF& region);

    // Stretches the contrast when `quality` (measured on this buffer) has a contrast below
    // 150, then sharpens when it is blurry. Returns the localised names of the steps
    // applied, in order; empty when nothing was done. Callers enhance fixable pictures only.
    static QStringList enhance(std::span<quint8> gray, int width, int height, const QRectF& region,
                               const ImageQuality& quality);
    // The same on a Format_Grayscale8 picture; other formats are left alone.
    static QStringList enhance(QImage& gray, const QRectF& region, const ImageQuality& quality);

    // The short badge of the picture strip, e.g. "图像模糊 · 已增强".
    QString badge(bool enhanced) const;
    // The sentence joined into the fast engine's note; none for a good picture.
    std::optional<QString> note(bool enhanced) const;

    bool operator==(const ImageQuality&) const = default;
};
