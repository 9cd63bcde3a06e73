/*
 * Converts a picture to packed grey bytes, trims it to its dark marks, scales and centres it on a
 * square, and turns that square into floats. prepare chains these steps, and the first error ends
 * the chain and is handed on. Between steps the rows have no padding, so a pixel is found at y *
 * width + x; QImage serves just for format conversion and scaling. The one piece of shared state
 * is a constant lookup table.
 */
#include "engines/TexoPreprocessor.h"

#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace TexoPreprocessor {

namespace {

RecognitionError malformed(const char16_t* text)
{
    return RecognitionError::malformedResponse(QString::fromUtf16(text));
}

// One normalised value per grey level, computed with the same float operations as a
// per-pixel loop would use.
const std::array<float, 256>& normalizedLevels()
{
    // A function-local static is built once, on first use, and C++ makes that initialisation
    // thread-safe, so callers need no lock. Black (0) becomes about -4.563 and white (255) about
    // 1.190.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[v] = (float(v) / 255.0f - mean) / deviation;
        return t;
    }();
    return table;
}

} // namespace

Expected<GrayImage, RecognitionError> grayBytes(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return RecognitionError::emptyImage();
    const int w = image.width();
    const int h = image.height();

    GrayImage out;
    out.width = w;
    out.height = h;
    out.bytes.resize(size_t(w) * size_t(h));

    // This format has no alpha, so there is nothing to composite and the bytes can be taken as
    // they are.
    if (image.format() == QImage::Format_Grayscale8) {
        // QImage pads each row to a multiple of four bytes: a row 5 pixels wide takes 8. Copying
        // row by row drops the padding, which one copy of the whole image would keep.
        for (int y = 0; y < h; ++y)
            std::memcpy(out.bytes.data() + size_t(y) * size_t(w), image.constScanLine(y), size_t(w));
        return out;
    }

    // Premultiplied colours are the picture composited over black, which is what drawing
    // into a black grey bitmap gives.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (argb.isNull())
        return malformed(u"无法创建灰度上下文");
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        quint8* dst = out.bytes.data() + size_t(y) * size_t(w);
        // White at alpha 128 is stored premultiplied as 128, 128, 128 and so gives grey 128, while
        // a fully transparent pixel gives 0.
        for (int x = 0; x < w; ++x)
            dst[x] = quint8(qGray(row[x]));
    }
    return out;
}

Expected<Fitted, RecognitionError> renderFitted(std::span<const quint8> bytes, int width, int height,
                                                int targetW, int targetH, int size)
{
    if (width <= 0 || height <= 0 || bytes.size() < size_t(width) * size_t(height))
        return malformed(u"无法重建灰度图");
    // Wraps the caller's bytes without copying them, so they must outlive source. The explicit
    // stride of width is needed because the rows are packed, not aligned to four bytes.
    const QImage source(bytes.data(), width, height, width, QImage::Format_Grayscale8);
    if (source.isNull())
        return malformed(u"无法重建灰度图");
    if (size <= 0)
        return malformed(u"无法创建画布");

    Fitted out;
    out.canvas.assign(size_t(size) * size_t(size), 0);
    // An 800 x 200 picture fitted to 384 x 96 on a 384 canvas lands at x = 0, y = 144. A target
    // larger than the canvas gives negative offsets, which the copy below clips.
    const int x = (size - targetW) / 2;
    const int y = (size - targetH) / 2;
    out.region = QRect(x, y, targetW, targetH);
    if (targetW <= 0 || targetH <= 0)
        return out;

    QImage scaled = (targetW == width && targetH == height)
        ? source
        : source.scaled(targetW, targetH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.format() != QImage::Format_Grayscale8)
        scaled = scaled.convertToFormat(QImage::Format_Grayscale8);
    if (scaled.isNull() || scaled.width() != targetW || scaled.height() != targetH)
        return malformed(u"无法创建画布");

    // Only the part that falls on the canvas is copied.
    const int firstColumn = std::max(0, -x);
    const int lastColumn = std::min(targetW, size - x);
    const int firstRow = std::max(0, -y);
    const int lastRow = std::min(targetH, size - y);
    if (firstColumn < lastColumn) {
        for (int r = firstRow; r < lastRow; ++r) {
            std::memcpy(out.canvas.data() + size_t(y + r) * size_t(size) + size_t(x + firstColumn),
                        scaled.constScanLine(r) + firstColumn, size_t(lastColumn - firstColumn));
        }
    }
    return out;
}

QSize fittedSize(int width, int height, int size, bool enlarge)
{
    float s = std::min(float(size) / float(height), float(size) / float(width));
    if (!enlarge)
        s = std::min(s, 1.0f);
    // The floor of 1 keeps thin pictures alive: 2000 x 2 at size 384 scales by 0.192, which would
    // round the height to 0.
    const auto side = [s](int n) { return std::max(1, int(std::lround(float(n) * s))); };
    return {side(width), side(height)};
}

GrayImage croppedToInk(const GrayImage& image)
{
    const auto [lowest, highest] = std::minmax_element(image.bytes.begin(), image.bytes.end());
    // The end check comes first because an empty picture has no byte to dereference. Equal
    // extremes would make the stretch below divide by zero.
    if (lowest == image.bytes.end() || *lowest == *highest)
        return image;
    const int lo = *lowest;
    const int hi = *highest;

    // Deciding per grey level spares the division for each pixel. With lo 50 and hi 250, level 206
    // stretches to 198.9 and is ink, while 207 stretches to about 200.2 and is not.
    std::array<bool, 256> ink{};
    for (int v = lo; v <= hi; ++v)
        ink[v] = float(v - lo) / float(hi - lo) * 255.0f < inkThreshold;

    const int w = image.width;
    int minX = w;
    int maxX = -1;
    int minY = -1;
    int maxY = -1;
    for (int y = 0; y < image.height; ++y) {
        const quint8* row = image.bytes.data() + size_t(y) * size_t(w);
        int first = 0;
        while (first < w && !ink[row[first]])
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        // Needs no lower bound: the scan from the left has already found ink in this row, so this
        // one stops there at the latest.
        while (!ink[row[last]])
            --last;
        if (minY < 0)
            minY = y;
        maxY = y;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
    }
    if (minY < 0)
        return image; // cannot happen: the darkest pixel is always ink

    GrayImage out;
    out.width = maxX - minX + 1;
    out.height = maxY - minY + 1;
    out.bytes.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.bytes.data() + size_t(y) * size_t(out.width),
                    image.bytes.data() + size_t(minY + y) * size_t(w) + size_t(minX), size_t(out.width));
    }
    return out;
}

void normalize(std::span<const quint8> bytes, std::span<float> out)
{
    const std::array<float, 256>& levels = normalizedLevels();
    const size_t n = std::min(bytes.size(), out.size());
    for (size_t i = 0; i < n; ++i)
        out[i] = levels[bytes[i]];
}

Expected<Prepared, RecognitionError> prepare(const QImage& image, int size, bool enhance)
{
    auto gray = grayBytes(image);
    if (!gray)
        return gray.error();
    const GrayImage picture = croppedToInk(*gray);
    const QSize target = fittedSize(picture.width, picture.height, size, false);
    auto fitted = renderFitted(picture.bytes, picture.width, picture.height, target.width(), target.height(), size);
    if (!fitted)
        return fitted.error();
    std::vector<quint8>& canvas = fitted->canvas;
    const QRectF region(fitted->region);

    Prepared out;
    // Quality is measured on the fitted canvas, with region telling the picture apart from the
    // black border around it.
    out.quality = ImageQuality::measure(canvas, size, size, region);
    // Has to come before normalize, because the float planes are built from canvas as it stands
    // after this step.
    if (enhance && out.quality.fixable)
        out.enhanced = !ImageQuality::enhance(canvas, size, size, region, out.quality).isEmpty();

    const size_t plane = canvas.size();
    out.pixels.resize(qsizetype(3 * plane));
    float* pixels = out.pixels.data();
    normalize(canvas, std::span<float>(pixels, plane));
    std::memcpy(pixels + plane, pixels, plane * sizeof(float));
    std::memcpy(pixels + 2 * plane, pixels, plane * sizeof(float));
    return out;
}

} // namespace TexoPreprocessor
