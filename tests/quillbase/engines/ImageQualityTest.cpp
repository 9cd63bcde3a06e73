/*
 * Checks how ImageQuality measures a greyscale region, reaches a verdict, repairs the pixels and
 * words the result. Small synthetic pictures are built with known levels, so that contrast,
 * sharpness and single pixels can be compared with values worked out by hand. Measuring leaves the
 * pixels alone, while enhancing rewrites them in place and returns the names of the steps taken,
 * so a test that needs the old pixels copies them or measures first. The last test switches the
 * process-wide language and must switch it back.
 */
#include "engines/ImageQuality.h"
#include "l10n/L10n.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Verdict = ImageQuality::Verdict;

// A tightly packed greyscale buffer: row y starts at y * width with no padding, and bytes must
// keep exactly width * height entries, because measure and enhance pass all three on together.
struct Picture
{
    int width;
    int height;
    std::vector<quint8> bytes;

    Picture(int w, int h, quint8 fill = 255) : width(w), height(h), bytes(size_t(w) * size_t(h), fill) {}
    // Delegates first so that the buffer has its full size before at() writes to it. Levels are
    // narrowed to eight bits, so a callback has to stay within 0 to 255.
    Picture(int w, int h, const std::function<int(int, int)>& level) : Picture(w, h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = quint8(level(x, y));
    }

    quint8& at(int x, int y) { return bytes[size_t(y) * width + x]; }
    QRectF all() const { return QRectF(0, 0, width, height); }

    ImageQuality measure(const QRectF& region) const
    {
        return ImageQuality::measure(bytes, width, height, region);
    }
    ImageQuality measure() const { return measure(all()); }
    // Changes bytes in place; the quality passed in need not come from measure, which lets tests
    // pick the steps directly.
    QStringList enhance(const QRectF& region, const ImageQuality& quality)
    {
        return ImageQuality::enhance(bytes, width, height, region, quality);
    }
};

// Alternate black and white columns: the sharpest picture there is.
Picture stripes(int w, int h)
{
    return Picture(w, h, [](int x, int) { return x % 2 ? 255 : 0; });
}

// Dark strokes on a light ground, softened by repeated 3 x 3 box blurs.
Picture blurredDrawing(int w, int h, int passes, int ink, int paper)
{
    // Blocks 6 wide and 9 high, one in three inked and shifted by one block per band: rows 0 to 8
    // have ink at x = 0 to 5 and 18 to 23, rows 9 to 17 at x = 12 to 17.
    Picture p(w, h, [&](int x, int y) { return (x / 6 + y / 9) % 3 == 0 ? ink : paper; });
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads from a copy; summing in place would mix pixels already blurred in this
        // pass into their neighbours.
        const Picture src = p;
        // The outermost pixels lack a full 3 x 3 neighbourhood and keep their sharp values through
        // every pass.
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x) {
                // Nine levels can add up to 9 x 255 = 2295, far beyond a quint8.
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += const_cast<Picture&>(src).at(x + dx, y + dy);
                p.at(x, y) = quint8(sum / 9);
            }
    }
    return p;
}

// Makes up a measurement by hand, so that the steps and texts can be tested for any contrast and
// verdict without finding a picture that measures so. Fields not set here keep their defaults.
ImageQuality quality(double contrast, Verdict verdict)
{
    ImageQuality q;
    q.contrast = contrast;
    q.verdict = verdict;
    q.fixable = verdict != Verdict::good;
    return q;
}

} // namespace

TEST(ImageQuality, DegenerateRegionsMeasureAsZeros)
{
    const ImageQuality zero;
    EXPECT_EQ(zero.verdict, Verdict::good);
    EXPECT_FALSE(zero.fixable);

    const Picture big = stripes(100, 100);
    // A side of 3 pixels gives zeros, while the 4 x 4 picture in a later test is measured, so 4 is
    // the smallest side that counts.
    const QRectF regions[] = {
        QRectF(10, 0, 3, 100),        // 3 wide
        QRectF(0, 10, 100, 3.9),      // cut to 3 rows
        QRectF(200, 200, 50, 50),     // entirely outside
        QRectF(-60, -60, 50, 50),
        QRectF(0, 0, 0, 0),
    };
    for (const QRectF& r : regions)
        EXPECT_EQ(big.measure(r), zero) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();

    const Picture thin(1, 3000, 0);
    EXPECT_EQ(thin.measure(), zero);
    EXPECT_EQ(ImageQuality::measure(std::span<const quint8>(), 0, 0, QRectF(0, 0, 10, 10)), zero);
    // A buffer shorter than its stated size is not read.
    EXPECT_EQ(ImageQuality::measure(std::span<const quint8>(big.bytes).first(99), 10, 10, QRectF(0, 0, 10, 10)), zero);
    EXPECT_EQ(ImageQuality::measure(QImage(), QRectF(0, 0, 10, 10)), zero);
}

TEST(ImageQuality, RegionIsCutToTheBuffer)
{
    const Picture p = stripes(40, 30);
    const ImageQuality inside = p.measure(QRectF(8, 4, 32, 26));
    // The origin is cut down to (8, 4) and the size to what remains, 40 - 8 = 32 by 30 - 4 = 26.
    // Rounding 8.7 up to 9 would leave 31 columns and a different long edge.
    EXPECT_EQ(p.measure(QRectF(8.7, 4.2, 500, 500)), inside);
    EXPECT_EQ(p.measure(QRectF(40, 30, -32, -26)), inside); // a rectangle given from its far corner
    EXPECT_EQ(inside.longEdge, 32);
}

TEST(ImageQuality, SharpStripesMeasureExactly)
{
    // For a white pixel the Laplacian is 4 x 255 less two white and two black neighbours, 1020 -
    // 510 = 510. Its square over the variance is 260100 / 16256.25 = 16.
    const ImageQuality q = stripes(8, 8).measure();
    // Laplacian ±510 around 0 over a variance of 127.5²; half-size copy is flat 127.5.
    EXPECT_DOUBLE_EQ(q.sharpness, 16.0);
    EXPECT_DOUBLE_EQ(q.detail, 1.0);
    EXPECT_EQ(q.contrast, 255);
    EXPECT_EQ(q.longEdge, 8);
    EXPECT_EQ(q.verdict, Verdict::good);
    EXPECT_FALSE(q.fixable);
}

TEST(ImageQuality, Verdicts)
{
    // A flat picture has no variance to divide by; sharpness and detail must come out as 0, not as
    // NaN.
    const ImageQuality uniform = Picture(50, 20, 128).measure();
    EXPECT_EQ(uniform.contrast, 0);
    EXPECT_EQ(uniform.sharpness, 0);
    EXPECT_EQ(uniform.detail, 0);
    EXPECT_EQ(uniform.verdict, Verdict::blurry); // blurry wins over low contrast
    EXPECT_TRUE(uniform.fixable);

    const ImageQuality drawing = blurredDrawing(120, 60, 0, 0, 255).measure();
    EXPECT_EQ(drawing.contrast, 255);
    EXPECT_GE(drawing.detail, 0.4);
    EXPECT_EQ(drawing.verdict, Verdict::good);
    EXPECT_FALSE(drawing.fixable);

    // The same shapes as the drawing above, only in levels 110 and 180, so the contrast of 180 -
    // 110 = 70 alone turns the verdict.
    const ImageQuality washed = blurredDrawing(120, 60, 0, 110, 180).measure();
    EXPECT_EQ(washed.contrast, 70);
    EXPECT_EQ(washed.verdict, Verdict::lowContrast);
    EXPECT_TRUE(washed.fixable);

    const ImageQuality soft = blurredDrawing(120, 60, 6, 0, 255).measure();
    EXPECT_LT(soft.detail, 0.4);
    EXPECT_LT(soft.sharpness, 0.7);
    EXPECT_EQ(soft.verdict, Verdict::blurry);
}

TEST(ImageQuality, FewPixelsTakeTheDarkestLevelAsFirstPercentile)
{
    // 16 pixels: the 1st percentile's target is 0, so lo is level 0 though nothing is black.
    const Picture p(4, 4, [](int x, int y) { return 100 + 10 * (x + 4 * y); });
    // The levels really span 100 to 250, a difference of 150; the result is 240 - 0 because the
    // low end falls to level 0.
    EXPECT_EQ(p.measure().contrast, 240); // hi: the 15th of 16 pixels, 240
}

TEST(ImageQuality, GreyscaleImagesHonourRowPadding)
{
    const Picture p = blurredDrawing(37, 23, 2, 30, 220);
    QImage image(p.width, p.height, QImage::Format_Grayscale8);
    // QImage aligns rows to four bytes, so 37 pixels take 40. Without padding the test would pass
    // even if the stride were ignored.
    ASSERT_GT(image.bytesPerLine(), p.width);
    for (int y = 0; y < p.height; ++y)
        std::copy_n(&p.bytes[size_t(y) * p.width], p.width, image.scanLine(y));
    const QRectF region(2, 3, 30, 18);
    EXPECT_EQ(ImageQuality::measure(image, region), p.measure(region));

    Picture packed = p;
    const ImageQuality q = p.measure(region);
    EXPECT_EQ(ImageQuality::enhance(image, region, q), packed.enhance(region, q));
    // Compares whole rows, including pixels outside the region, but not the padding bytes, which
    // belong to no pixel.
    for (int y = 0; y < p.height; ++y)
        EXPECT_TRUE(std::equal(packed.bytes.begin() + y * p.width, packed.bytes.begin() + (y + 1) * p.width,
                               image.constScanLine(y)));

    QImage colour(10, 10, QImage::Format_RGB32);
    colour.fill(Qt::white);
    EXPECT_EQ(ImageQuality::measure(colour, QRectF(0, 0, 10, 10)), ImageQuality());
    // This quality would call for both steps on a greyscale image, so the empty list comes from
    // the format alone.
    EXPECT_TRUE(ImageQuality::enhance(colour, QRectF(0, 0, 10, 10), quality(0, Verdict::blurry)).isEmpty());
}

TEST(ImageQuality, EnhanceStepsFollowContrastAndVerdict)
{
    struct Case
    {
        double contrast;
        Verdict verdict;
        QStringList steps;
    };
    // Contrast below 150 brings the stretch whatever the verdict, 150 itself does not, and a
    // blurry verdict brings sharpening. The stretch is listed first when both apply.
    const Case cases[] = {
        {120, Verdict::good, {QStringLiteral("拉伸对比度")}},
        {150, Verdict::good, {}},
        {149.5, Verdict::lowContrast, {QStringLiteral("拉伸对比度")}},
        {200, Verdict::blurry, {QStringLiteral("锐化")}},
        {80, Verdict::blurry, {QStringLiteral("拉伸对比度"), QStringLiteral("锐化")}},
    };
    for (const Case& c : cases) {
        // A fresh picture for each case, since enhance alters the one it is given.
        Picture p = blurredDrawing(30, 30, 1, 60, 200);
        EXPECT_EQ(p.enhance(p.all(), quality(c.contrast, c.verdict)), c.steps) << c.contrast;
    }

    Picture small(10, 10, 100);
    // Both steps are asked for, so the region must be what stops them. Enhancing works from 3 x 3
    // on, as the sharpening test shows, one pixel less than measuring needs.
    EXPECT_TRUE(small.enhance(QRectF(0, 0, 2, 10), quality(0, Verdict::blurry)).isEmpty());
    EXPECT_TRUE(small.enhance(QRectF(20, 20, 5, 5), quality(0, Verdict::blurry)).isEmpty());
}

TEST(ImageQuality, StretchMapsThePercentilesToBlackAndWhite)
{
    // Levels 100, 130 and 160 in the region; the pixels outside it stay as they were.
    Picture p(12, 12, [](int x, int y) { return x < 2 ? 7 : (x + y) % 3 == 0 ? 100 : (x + y) % 3 == 1 ? 130 : 160; });
    // Starts at x = 2 to keep the columns of level 7 out of the percentiles; with them the low end
    // would be 7 instead of 100.
    const QRectF region(2, 0, 10, 12);
    const ImageQuality before = p.measure(region);
    ASSERT_EQ(before.contrast, 60);
    ASSERT_EQ(before.verdict, Verdict::lowContrast);
    // A lowContrast verdict adds no sharpening, so the pixels below show the plain mapping (level
    // - 100) / 60 x 255.
    EXPECT_EQ(p.enhance(region, before), QStringList{QStringLiteral("拉伸对比度")});
    EXPECT_EQ(p.at(2, 1), 0);    // was 100
    EXPECT_EQ(p.at(2, 2), 127);  // was 130: 30 / 60 x 255 = 127.5, truncated
    EXPECT_EQ(p.at(2, 0), 255);  // was 160
    EXPECT_EQ(p.at(0, 0), 7);
    EXPECT_EQ(p.at(1, 5), 7);
    EXPECT_EQ(p.measure(region).contrast, 255);
}

TEST(ImageQuality, SharpeningReadsTheOriginalPixels)
{
    // Region of exactly 3 x 3 inside a larger picture: only its centre can change.
    Picture p(7, 7, 200);
    p.at(3, 3) = 100;
    p.at(1, 1) = 0; // outside the region, never read
    const Picture before = p;
    // A contrast of 200 keeps the stretch out, leaving sharpening as the only change. The region
    // spans 2 to 4 both ways, so (3, 3) is the one pixel with all its neighbours inside.
    EXPECT_EQ(p.enhance(QRectF(2, 2, 3, 3), quality(200, Verdict::blurry)), QStringList{QStringLiteral("锐化")});
    // blur = (12 x 200 + 4 x 100) / 16 = 175; 100 + 0.8 x (100 - 175) = 40
    EXPECT_EQ(p.at(3, 3), 40);
    // With the centre put back, comparing the whole buffer proves that no other pixel was touched.
    p.at(3, 3) = 100;
    EXPECT_EQ(p.bytes, before.bytes);

    // Neighbours of a changed pixel are computed from its old value; results are rounded.
    Picture q(5, 3, [](int x, int) { return x == 2 ? 103 : 100; });
    // Three rows leave only row 1 to change, from x = 1 to 3. In the blur the middle column weighs
    // 8 of 16 and each side column 4.
    q.enhance(q.all(), quality(200, Verdict::blurry));
    // x = 1: blur = (12 x 100 + 4 x 103) / 16 = 100.75; 100 - 0.8 x 0.75 = 99.4 -> 99
    // x = 2: blur = (8 x 100 + 8 x 103) / 16 = 101.5; 103 + 0.8 x 1.5 = 104.2 -> 104
    EXPECT_EQ(q.at(1, 1), 99);
    EXPECT_EQ(q.at(2, 1), 104);
    EXPECT_EQ(q.at(3, 1), 99);
    EXPECT_EQ(q.at(2, 0), 103); // border row untouched
}

TEST(ImageQuality, EnhancingABlurredDrawingSharpensIt)
{
    Picture p = blurredDrawing(96, 48, 4, 70, 190);
    const ImageQuality before = p.measure();
    // Guarantees that sharpening takes part. The levels 70 to 190 allow a contrast of at most 120,
    // below 150, so the stretch runs too and contrast has to rise.
    ASSERT_EQ(before.verdict, Verdict::blurry);
    const QStringList steps = p.enhance(p.all(), before);
    EXPECT_FALSE(steps.isEmpty());
    const ImageQuality after = p.measure();
    EXPECT_GT(after.contrast, before.contrast);
    EXPECT_GT(after.sharpness, before.sharpness);
}

TEST(ImageQuality, TextsAndRawValues)
{
    struct Case
    {
        Verdict verdict;
        QString raw;
        QString title;
        QString badge;
        QString badgeEnhanced;
        std::optional<QString> note;
        std::optional<QString> noteEnhanced;
    };
    const Case cases[] = {
        {Verdict::good, QStringLiteral("good"), QStringLiteral("清晰"), QStringLiteral("画质清晰"),
         QStringLiteral("画质清晰"), std::nullopt, std::nullopt},
        {Verdict::blurry, QStringLiteral("blurry"), QStringLiteral("模糊"), QStringLiteral("图像模糊 \u00B7 可增强"),
         QStringLiteral("图像模糊 \u00B7 已增强"), QStringLiteral("图像模糊，可能影响精度"),
         QStringLiteral("图像模糊，已自动增强后识别")},
        {Verdict::lowContrast, QStringLiteral("lowContrast"), QStringLiteral("对比度低"),
         QStringLiteral("对比度低 \u00B7 可增强"), QStringLiteral("对比度低 \u00B7 已增强"),
         QStringLiteral("图像对比度低，可能影响精度"), QStringLiteral("图像对比度低，已自动增强后识别")},
    };
    for (const Case& c : cases) {
        // The contrast of 0 is the same for all verdicts, even good: the wording follows the
        // verdict alone.
        const ImageQuality q = quality(0, c.verdict);
        EXPECT_EQ(ImageQuality::rawValue(c.verdict), c.raw);
        EXPECT_EQ(ImageQuality::verdictFromRawValue(c.raw), c.verdict);
        EXPECT_EQ(ImageQuality::title(c.verdict), c.title);
        EXPECT_EQ(q.badge(false), c.badge);
        EXPECT_EQ(q.badge(true), c.badgeEnhanced);
        EXPECT_EQ(q.note(false), c.note);
        EXPECT_EQ(q.note(true), c.noteEnhanced);
    }
    // Matching is case-sensitive, and an unknown name gives no verdict instead of falling back to
    // good.
    EXPECT_EQ(ImageQuality::verdictFromRawValue(QStringLiteral("Good")), std::nullopt);
    EXPECT_EQ(ImageQuality::verdictFromRawValue(QString()), std::nullopt);
}

// A note is one sentence in one language, never a translated title in a Chinese frame.
TEST(ImageQuality, NotesInEnglishAreWholeSentences)
{
    // The store is shared by the whole process, so the tests that expect Chinese texts would fail
    // if this language stayed set.
    L10nStore::shared().set(ResolvedLanguage::en);
    const struct
    {
        Verdict verdict;
        bool enhanced;
        const char* note;
    } cases[] = {
        {Verdict::blurry, true, "Blurry image, enhanced before recognition"},
        {Verdict::blurry, false, "Blurry image; accuracy may suffer"},
        {Verdict::lowContrast, true, "Low-contrast image, enhanced before recognition"},
        {Verdict::lowContrast, false, "Low-contrast image; accuracy may suffer"},
    };
    // A non-fatal check, so a wrong note still lets the test reach the line that restores the
    // language.
    for (const auto& c : cases)
        EXPECT_EQ(quality(0, c.verdict).note(c.enhanced), QString::fromUtf8(c.note)) << c.note;
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}
