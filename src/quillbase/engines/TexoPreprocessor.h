#pragma once

#include "core/Expected.h"
#include "core/Models.h"
#include "engines/ImageQuality.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <span>
#include <vector>

// Turns a picture of a formula into the fast engine's encoder input: a black square canvas
// with the formula cropped to its ink, scaled down to fit (never enlarged) and centred,
// normalised into three identical float planes. Pure functions; safe on any thread.
namespace TexoPreprocessor {

// Normalisation of a grey byte v: (v / 255 - mean) / deviation, in 32-bit float.
inline constexpr float mean = 0.7931f;
inline constexpr float deviation = 0.1738f;
// Below this on the contrast-stretched 0..255 scale a pixel is ink.
inline constexpr float inkThreshold = 200.0f;

// One byte per pixel, 0 black to 255 white, rows packed top to bottom.
struct GrayImage
{
    std::vector<quint8> bytes;
    int width = 0;
    int height = 0;
};

struct Fitted
{
    std::vector<quint8> canvas; // size x size
    QRect region;               // where the picture lies on the canvas, origin top left
};

struct Prepared
{
    QList<float> pixels; // 3 x size x size: three identical planes, each in row order
    ImageQuality quality;
    bool enhanced = false;
};

// The picture drawn over black in grey (transparent parts stay black).
// Fails with emptyImage for a picture without pixels.
Expected<GrayImage, RecognitionError> grayBytes(const QImage& image);

// Draws the grey picture scaled (high quality) into a targetW x targetH rectangle centred on
// a black size x size canvas (offsets rounded toward zero; parts outside are cut off).
Expected<Fitted, RecognitionError> renderFitted(std::span<const quint8> bytes, int width, int height,
                                                int targetW, int targetH, int size);

// The size of a width x height picture scaled by min(size / height, size / width), and by at
// most 1 unless `enlarge`, in 32-bit float; each side rounded half away from zero, at least 1.
QSize fittedSize(int width, int height, int size, bool enlarge);

// The smallest rectangle holding every ink pixel (contrast-stretched value below 200), or
// the picture unchanged when all its pixels are equal.
GrayImage croppedToInk(const GrayImage& image);

// Crop to ink, fit into `size` without enlarging, render, measure the quality on the
// canvas, enhance it when `enhance` is set and the quality is fixable, normalise.
Expected<Prepared, RecognitionError> prepare(const QImage& image, int size, bool enhance);

// Writes (v / 255 - mean) / deviation of every byte into `out` (same length).
void normalize(std::span<const quint8> bytes, std::span<float> out);

} // namespace TexoPreprocessor
