/*
 * Judges how sharp and how contrasty a region of an 8-bit grey picture is, and improves that
 * region in place. The overloads for packed buffers and for QImage both reduce their input to a
 * GrayView, on which measureView() and enhanceView() work. A measurement is meant to be passed on
 * to enhance(), which takes its contrast and verdict from there and does not measure again. The
 * remaining functions turn a verdict into a stored name or into text for the user.
 */
#include "engines/ImageQuality.h"

#include "l10n/L10n.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// A grey picture in memory; `stride` bytes from one row to the next.
struct GrayView
{
    quint8* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0;

    // No bounds check: coordinates must lie inside an Area from clamp(). Rows are reached through
    // the stride because QImage pads them to four bytes, so it can exceed the width.
    quint8& at(int x, int y) const { return data[y * stride + x]; }
};

// The region cut to the picture, in whole pixels.
struct Area
{
    int x0 = 0;
    int y0 = 0;
    int w = 0;
    int h = 0;
};

using Histogram = std::array<qint64, 256>;

// A region with a negative width or height is turned round first. Left 2.7 and right 10.9 give x0
// = 2 and w = 8; a region wholly outside the picture ends with a zero width or height.
Area clamp(const QRectF& region, int width, int height)
{
    const QRectF r = region.normalized();
    // Truncated toward zero, then held to 0 ... limit (a NaN edge counts as 0).
    const auto edge = [](double v, int limit) {
        if (!(v > 0))
            return 0;
        // Compared before the cast, because converting a double beyond the int range is undefined.
        return v >= limit ? limit : int(v);
    };
    const int x0 = edge(r.left(), width);
    const int y0 = edge(r.top(), height);
    const int x1 = edge(r.right(), width);
    const int y1 = edge(r.bottom(), height);
    return {x0, y0, std::max(x1, x0) - x0, std::max(y1, y0) - y0};
}

// A view of a packed buffer, or nothing when the buffer is too small for its size.
GrayView packedView(const quint8* data, qsizetype size, int width, int height)
{
    if (width <= 0 || height <= 0 || size < qsizetype(width) * height)
        return {};
    return {const_cast<quint8*>(data), width, height, width};
}

GrayView imageView(const QImage& image)
{
    if (image.format() != QImage::Format_Grayscale8 || image.isNull())
        return {};
    return {const_cast<quint8*>(image.constBits()), image.width(), image.height(), image.bytesPerLine()};
}

qint64 histogram(const GrayView& g, const Area& a, Histogram& bins)
{
    bins.fill(0);
    for (int y = a.y0; y < a.y0 + a.h; ++y) {
        const quint8* row = &g.at(a.x0, y);
        for (int x = 0; x < a.w; ++x)
            ++bins[row[x]];
    }
    return qint64(a.w) * a.h;
}

int percentile(const Histogram& bins, qint64 total, double fraction)
{
    const qint64 target = qint64(double(total) * fraction);
    qint64 accumulated = 0;
    for (int level = 0; level < 256; ++level) {
        accumulated += bins[level];
        if (accumulated >= target)
            return level;
    }
    return 255;
}

// Halves the region by averaging 2 x 2 blocks, enlarges it again by linear interpolation and takes
// the root mean square of what was lost. Fine strokes lose much, a blurred picture little, so a
// low score means blur. With an odd size the last row or column enters no block but is still
// compared.
double detailScore(const GrayView& g, const Area& a, double std)
{
    const int w = a.w;
    const int h = a.h;
    if (w < 4 || h < 4)
        return 0;
    const int hw = w / 2;
    const int hh = h / 2;
    std::vector<double> cells(size_t(hw) * size_t(hh));
    for (int i = 0; i < hh; ++i) {
        const quint8* top = &g.at(a.x0, a.y0 + 2 * i);
        const quint8* bottom = &g.at(a.x0, a.y0 + 2 * i + 1);
        for (int k = 0; k < hw; ++k)
            cells[size_t(i) * hw + k] = (int(top[2 * k]) + top[2 * k + 1] + bottom[2 * k] + bottom[2 * k + 1]) / 4.0;
    }
    // Source index, next index and weight of full-size position j on a half-size axis of n.
    const auto source = [](int j, int n, int& k0, int& k1, double& f) {
        // Position 1 falls on cell 0 and position 3 on cell 1; position 2 gives s = 0.5, half of
        // each. Position 0 gives -0.5 and is held to cell 0 with weight 0, and at the far end k1
        // stays on the last cell.
        const double s = (j - 1) * 0.5;
        k0 = std::clamp(int(std::floor(s)), 0, n - 1);
        k1 = std::min(k0 + 1, n - 1);
        f = std::clamp(s - k0, 0.0, 1.0);
    };
    // The column weights are the same on every row: work them out once.
    struct Column
    {
        int k0;
        int k1;
        double f;
    };
    std::vector<Column> columns(static_cast<size_t>(w));
    for (int l = 0; l < w; ++l)
        source(l, hw, columns[l].k0, columns[l].k1, columns[l].f);
    double sum = 0;
    for (int j = 0; j < h; ++j) {
        int ky = 0, ky1 = 0;
        double fy = 0;
        source(j, hh, ky, ky1, fy);
        const double* upper = &cells[size_t(ky) * hw];
        const double* lower = &cells[size_t(ky1) * hw];
        const quint8* row = &g.at(a.x0, a.y0 + j);
        for (int l = 0; l < w; ++l) {
            const Column& c = columns[l];
            const double up = (1 - c.f) * upper[c.k0] + c.f * upper[c.k1];
            const double down = (1 - c.f) * lower[c.k0] + c.f * lower[c.k1];
            const double d = row[l] - ((1 - fy) * up + fy * down);
            sum += d * d;
        }
    }
    // Dividing by the spread keeps faint but sharp writing from scoring as blurred; the floor of 1
    // avoids a division by zero on a flat region.
    return std::sqrt(sum / (double(w) * h)) / std::max(1.0, std);
}

ImageQuality measureView(const GrayView& g, const QRectF& region)
{
    if (!g.data)
        return {};
    const Area a = clamp(region, g.width, g.height);
    if (a.w < 4 || a.h < 4)
        return {};

    Histogram bins;
    const qint64 n = histogram(g, a, bins);
    qint64 sum = 0;
    qint64 squares = 0;
    for (int level = 0; level < 256; ++level) {
        sum += bins[level] * level;
        squares += bins[level] * level * level;
    }
    const double mean = double(sum) / double(n);
    // Rounding can push the difference just below zero on a flat region, and its square root would
    // then be NaN.
    const double variance = std::max(0.0, double(squares) / double(n) - mean * mean);
    const double std = std::sqrt(variance);

    const int lo = percentile(bins, n, 0.01);
    const int hi = percentile(bins, n, 0.99);

    // 4-neighbour Laplacian over the interior.
    qint64 lapSum = 0;
    qint64 lapSquares = 0;
    // Leaves out the outer ring, whose pixels lack a neighbour inside the region. Flat areas give
    // 0, while a black dot on white gives 4 * 0 - 4 * 255 = -1020, so edges widen the variance.
    // The rows start at column 0 here, so x is a picture coordinate.
    for (int y = a.y0 + 1; y <= a.y0 + a.h - 2; ++y) {
        const quint8* above = &g.at(0, y - 1);
        const quint8* row = &g.at(0, y);
        const quint8* below = &g.at(0, y + 1);
        for (int x = a.x0 + 1; x <= a.x0 + a.w - 2; ++x) {
            const qint64 v = 4 * int(row[x]) - above[x] - below[x] - row[x - 1] - row[x + 1];
            lapSum += v;
            lapSquares += v * v;
        }
    }
    const qint64 interior = qint64(a.w - 2) * (a.h - 2);
    double lapVariance = 0;
    if (interior > 0) {
        const double lapMean = double(lapSum) / double(interior);
        lapVariance = std::max(0.0, double(lapSquares) / double(interior) - lapMean * lapMean);
    }

    ImageQuality q;
    q.sharpness = lapVariance / std::max(1.0, std * std);
    q.detail = detailScore(g, a, std);
    q.contrast = hi - lo;
    q.longEdge = std::max(a.w, a.h);
    // Blur needs both scores to be low, so one sharp reading is enough to avoid it. It is tested
    // first: a picture that is blurred and pale is called blurry, and enhanceView() finds the weak
    // contrast by its own test.
    if (q.detail < 0.4 && q.sharpness < 0.7)
        q.verdict = ImageQuality::Verdict::blurry;
    else if (hi - lo < 100)
        q.verdict = ImageQuality::Verdict::lowContrast;
    q.fixable = q.verdict != ImageQuality::Verdict::good;
    return q;
}

void stretchContrast(const GrayView& g, const Area& a)
{
    Histogram bins;
    const qint64 n = histogram(g, a, bins);
    if (n == 0)
        return;
    const int lo = percentile(bins, n, 0.01);
    const int hi = percentile(bins, n, 0.99);
    // A region of one grey level would divide by zero below.
    if (lo >= hi)
        return;
    std::array<quint8, 256> table;
    // Maps lo to 0 and hi to 255 and clips what lies outside: with lo = 50 and hi = 200, level 125
    // becomes 127.5, stored as 127.
    for (int k = 0; k < 256; ++k)
        table[k] = quint8(std::clamp(double(k - lo) / double(hi - lo) * 255, 0.0, 255.0));
    for (int y = a.y0; y < a.y0 + a.h; ++y) {
        quint8* row = &g.at(a.x0, y);
        for (int x = 0; x < a.w; ++x)
            row[x] = table[row[x]];
    }
}

// Every interior pixel moves away from its 1-2-1 weighted 3 x 3 mean; reads a copy of
// the region, so each output depends on the original pixels only.
void unsharpMask(const GrayView& g, const Area& a, double amount)
{
    if (a.w < 3 || a.h < 3)
        return;
    std::vector<quint8> src(size_t(a.w) * size_t(a.h));
    for (int y = 0; y < a.h; ++y)
        std::copy_n(&g.at(a.x0, a.y0 + y), a.w, &src[size_t(y) * a.w]);
    const auto p = [&](int x, int y) { return int(src[size_t(y) * a.w + x]); };
    for (int y = 1; y <= a.h - 2; ++y) {
        quint8* row = &g.at(a.x0, a.y0 + y);
        for (int x = 1; x <= a.w - 2; ++x) {
            // The weights add up to 16. A pixel of 100 among neighbours of 120 has a blur of 1840
            // / 16 = 115 and, with amount 0.8, becomes 100 - 12 = 88.
            const int c = p(x, y);
            const int weighted = p(x - 1, y - 1) + 2 * p(x, y - 1) + p(x + 1, y - 1)
                + 2 * p(x - 1, y) + 4 * c + 2 * p(x + 1, y)
                + p(x - 1, y + 1) + 2 * p(x, y + 1) + p(x + 1, y + 1);
            const double blur = weighted / 16.0;
            row[x] = quint8(std::clamp(std::round(c + amount * (c - blur)), 0.0, 255.0));
        }
    }
}

// `quality` should come from measuring this same region before any change. The two steps are
// chosen independently, and stretching goes first, so the mask works on the widened range. The
// limit of 150 is above the 100 of the lowContrast verdict: a contrast of 120 is stretched without
// carrying that verdict.
QStringList enhanceView(const GrayView& g, const QRectF& region, const ImageQuality& quality)
{
    if (!g.data)
        return {};
    const Area a = clamp(region, g.width, g.height);
    if (a.w < 3 || a.h < 3)
        return {};
    QStringList steps;
    if (quality.contrast < 150) {
        stretchContrast(g, a);
        steps.append(L(QStringLiteral("拉伸对比度")));
    }
    if (quality.verdict == ImageQuality::Verdict::blurry) {
        unsharpMask(g, a, 0.8);
        steps.append(L(QStringLiteral("锐化")));
    }
    return steps;
}

} // namespace

// Fixed names that do not pass through L(), unlike title(), so they can be read back under any
// language.
QString ImageQuality::rawValue(Verdict verdict)
{
    switch (verdict) {
    case Verdict::good: return QStringLiteral("good");
    case Verdict::blurry: return QStringLiteral("blurry");
    case Verdict::lowContrast: return QStringLiteral("lowContrast");
    }
    return {};
}

std::optional<ImageQuality::Verdict> ImageQuality::verdictFromRawValue(const QString& raw)
{
    // Searches through rawValue() so that both directions share one table; the match is exact,
    // case included.
    for (const Verdict v : {Verdict::good, Verdict::blurry, Verdict::lowContrast}) {
        if (raw == rawValue(v))
            return v;
    }
    return std::nullopt;
}

QString ImageQuality::title(Verdict verdict)
{
    switch (verdict) {
    case Verdict::good: return L(QStringLiteral("清晰"));
    case Verdict::blurry: return L(QStringLiteral("模糊"));
    case Verdict::lowContrast: return L(QStringLiteral("对比度低"));
    }
    return {};
}

ImageQuality ImageQuality::measure(std::span<const quint8> gray, int width, int height, const QRectF& region)
{
    return measureView(packedView(gray.data(), qsizetype(gray.size()), width, height), region);
}

ImageQuality ImageQuality::measure(const QImage& gray, const QRectF& region)
{
    return measureView(imageView(gray), region);
}

QStringList ImageQuality::enhance(std::span<quint8> gray, int width, int height, const QRectF& region,
                                  const ImageQuality& quality)
{
    return enhanceView(packedView(gray.data(), qsizetype(gray.size()), width, height), region, quality);
}

QStringList ImageQuality::enhance(QImage& gray, const QRectF& region, const ImageQuality& quality)
{
    if (gray.format() != QImage::Format_Grayscale8 || gray.isNull())
        return {};
    // bits() detaches the image first, so other QImage copies sharing the pixels keep them
    // unchanged; imageView() reads through constBits() and would write into the shared data.
    return enhanceView({gray.bits(), gray.width(), gray.height(), gray.bytesPerLine()}, region, quality);
}

QString ImageQuality::badge(bool enhanced) const
{
    switch (verdict) {
    case Verdict::good:
        return L(QStringLiteral("画质清晰"));
    case Verdict::blurry:
        return L(enhanced ? QStringLiteral("图像模糊 · 已增强") : QStringLiteral("图像模糊 · 可增强"));
    case Verdict::lowContrast:
        return L(enhanced ? QStringLiteral("对比度低 · 已增强") : QStringLiteral("对比度低 · 可增强"));
    }
    return {};
}

std::optional<QString> ImageQuality::note(bool enhanced) const
{
    if (verdict == Verdict::good)
        return std::nullopt;
    // Composed in Chinese and translated whole: a translated title inside the Chinese
    // frame would mix the languages.
    const QString sentence = QStringLiteral("图像")
        + (verdict == Verdict::blurry ? QStringLiteral("模糊") : QStringLiteral("对比度低"))
        + (enhanced ? QStringLiteral("，已自动增强后识别") : QStringLiteral("，可能影响精度"));
    return L(sentence);
}
