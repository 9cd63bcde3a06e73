/*
 * Follows a picture through the preprocessing stages: grayBytes() gives one grey byte per pixel,
 * croppedToInk() cuts away the paper around the ink, fittedSize() picks the size on the canvas and
 * renderFitted() places the picture on a black square. Each stage takes what the one before
 * returned, so the tests call them in that order, or through prepare(), which also judges the
 * quality and may enhance. The last test covers the other preprocessor, which enlarges small
 * pictures as well.
 */
#include "engines/PPFormulaPreprocessor.h"
#include "engines/TexoPreprocessor.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>

namespace {

using TexoPreprocessor::prepare;

// A white picture whose dark frame touches all four edges: its ink is the whole picture. The
// frame is 1, not 0, so that it shows on the black canvas.
QImage framed(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                image.scanLine(y)[x] = 1;
        }
    }
    return image;
}

// The smallest rectangle of canvas pixels that are not black.
QRect litArea(const std::vector<quint8>& canvas, int size)
{
    // A default QRect is null, and uniting it with a pixel gives just that pixel; a wholly black
    // canvas therefore returns a null rectangle, not one at the origin.
    QRect area;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (canvas[size_t(y) * size_t(size) + size_t(x)] != 0)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Runs the four stages by hand and returns only the canvas. The check inside is an EXPECT because
// ASSERT macros return without a value and do not compile in a function that returns one. The
// false passed to fittedSize() forbids enlarging.
std::vector<quint8> canvasOf(const QImage& image, int size)
{
    const auto gray = TexoPreprocessor::grayBytes(image);
    EXPECT_TRUE(gray.hasValue());
    const auto cropped = TexoPreprocessor::croppedToInk(*gray);
    const QSize target = TexoPreprocessor::fittedSize(cropped.width, cropped.height, size, false);
    return TexoPreprocessor::renderFitted(cropped.bytes, cropped.width, cropped.height, target.width(),
                                          target.height(), size)
        ->canvas;
}

// The value a grey byte has after preprocessing; black gives -mean / deviation. The PPFormula test
// compares pixels with it exactly, so the steps here must round as the preprocessor's do.
float normalized(int v)
{
    return (float(v) / 255.0f - TexoPreprocessor::mean) / TexoPreprocessor::deviation;
}

// A picture size, the side of the square canvas, and the rectangle of that canvas the picture
// should cover.
struct FitCase
{
    QSize picture;
    int canvas;
    QRect region;
};

class TexoFit : public ::testing::TestWithParam<FitCase>
{
};

// Pictures whose ink reaches every edge are fitted whole: never enlarged, centred on black.
TEST_P(TexoFit, PlacesThePictureWhereExpected)
{
    const FitCase& c = GetParam();
    const QImage image = framed(c.picture.width(), c.picture.height());
    const auto gray = TexoPreprocessor::grayBytes(image);
    ASSERT_TRUE(gray.hasValue());
    const auto cropped = TexoPreprocessor::croppedToInk(*gray);
    EXPECT_EQ(QSize(cropped.width, cropped.height), c.picture);
    const QSize target = TexoPreprocessor::fittedSize(cropped.width, cropped.height, c.canvas, false);
    const auto fitted = TexoPreprocessor::renderFitted(cropped.bytes, cropped.width, cropped.height, target.width(),
                                                       target.height(), c.canvas);
    ASSERT_TRUE(fitted.hasValue());
    // The reported region and the pixels really drawn are checked apart, since either could be
    // wrong alone.
    EXPECT_EQ(fitted->region, c.region);
    EXPECT_EQ(litArea(fitted->canvas, c.canvas), c.region);
}

// Odd margins round down: 41 rows on 384 leave 343, so the top is 171, not 172. 2000 x 500 shrinks
// by 384 / 2000 = 0.192 to 384 x 96, with (384 - 96) / 2 = 144 rows above. 1 x 3000 shrinks by
// 0.128, which would leave no width at all, so one column is kept, at 383 / 2 = 191.
INSTANTIATE_TEST_SUITE_P(Sizes, TexoFit,
                         ::testing::Values(FitCase{{100, 41}, 384, {142, 171, 100, 41}},
                                           FitCase{{100, 41}, 512, {206, 235, 100, 41}},
                                           FitCase{{2000, 500}, 384, {0, 144, 384, 96}},
                                           FitCase{{1, 3000}, 384, {191, 0, 1, 384}},
                                           FitCase{{384, 384}, 384, {0, 0, 384, 384}}));

// 142 and 171 are the margins of the first FitCase. The low byte of pixel() is the blue channel,
// which in a grey pixel equals its grey value.
TEST(TexoPreprocessor, SmallPictureKeepsItsPixels)
{
    const QImage image = EngineTest::formulaPicture(100, 41);
    const auto canvas = canvasOf(image, 384);
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(canvas[size_t(171 + y) * 384 + size_t(142 + x)], image.pixel(x, y) & 0xff) << x << "," << y;
    }
}

TEST(TexoPreprocessor, PlainWhitePictureIsScaledDownNotCropped)
{
    QImage white(500, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    const auto gray = TexoPreprocessor::grayBytes(white);
    ASSERT_TRUE(gray.hasValue());
    const auto cropped = TexoPreprocessor::croppedToInk(*gray);
    // Without ink there is nothing to crop to, so the whole picture is kept instead of an empty
    // one.
    EXPECT_EQ(cropped.width, 500);
    EXPECT_EQ(cropped.height, 300);
    // s = 384 / 500 = 0.768: 500 x 300 becomes 384 x 230 (230.4 rounded).
    const auto canvas = canvasOf(white, 384);
    // The top margin is (384 - 230) / 2 = 77.
    EXPECT_EQ(litArea(canvas, 384), QRect(0, 77, 384, 230));
    EXPECT_EQ(canvas[size_t(200) * 384 + 200], 255);
}

TEST(TexoPreprocessor, CropsToTheInk)
{
    QImage image(400, 200, QImage::Format_Grayscale8);
    image.fill(255);
    // A block of 100 x 40: columns 50 to 149, rows 20 to 59.
    for (int y = 20; y < 60; ++y)
        std::fill_n(image.scanLine(y) + 50, 100, uchar(30));
    // A faint mark (above the ink threshold after stretching) does not count.
    image.scanLine(150)[350] = 240;
    const auto gray = TexoPreprocessor::grayBytes(image);
    const auto cropped = TexoPreprocessor::croppedToInk(*gray);
    EXPECT_EQ(QSize(cropped.width, cropped.height), QSize(100, 40));
    // Stretching serves only the search for ink: the cropped bytes keep the original 30.
    EXPECT_TRUE(std::all_of(cropped.bytes.begin(), cropped.bytes.end(), [](quint8 v) { return v == 30; }));
}

TEST(TexoPreprocessor, TransparentPixelsTurnBlackAndCountAsInk)
{
    QImage image(300, 100, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, so dropping the alpha leaves 0; only the opaque
    // block in the middle is white.
    image.fill(Qt::transparent);
    for (int y = 40; y < 60; ++y) {
        for (int x = 100; x < 200; ++x)
            image.setPixel(x, y, qRgba(255, 255, 255, 255));
    }
    const auto gray = TexoPreprocessor::grayBytes(image);
    ASSERT_TRUE(gray.hasValue());
    EXPECT_EQ(gray->bytes[0], 0);
    EXPECT_EQ(gray->bytes[size_t(50) * 300 + 150], 255);
    const auto cropped = TexoPreprocessor::croppedToInk(*gray);
    // The black surroundings reach all four edges, so the ink is the whole picture and nothing is
    // cut.
    EXPECT_EQ(QSize(cropped.width, cropped.height), QSize(300, 100));
}

TEST(TexoPreprocessor, ColourPicturesBecomeGrey)
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(200, 200, 200));
    image.setPixel(1, 0, qRgb(255, 0, 0));
    const auto gray = TexoPreprocessor::grayBytes(image);
    ASSERT_TRUE(gray.hasValue());
    EXPECT_EQ(gray->bytes[0], 200);
    // qGray() weighs the channels as (11 r + 16 g + 5 b) / 32, which makes pure red 87.
    EXPECT_EQ(gray->bytes[1], qGray(255, 0, 0));
}

TEST(TexoPreprocessor, PreparedPixelsAreThreeNormalisedPlanes)
{
    const QImage image = EngineTest::formulaPicture();
    for (const int size : {384, 512}) {
        const auto prepared = prepare(image, size, false);
        ASSERT_TRUE(prepared.hasValue());
        // One plane holds size x size values, 147456 at 384. The same grey values fill all three
        // planes, one after the other and not interleaved.
        const qsizetype plane = qsizetype(size) * size;
        ASSERT_EQ(prepared->pixels.size(), 3 * plane);
        EXPECT_TRUE(std::equal(prepared->pixels.begin(), prepared->pixels.begin() + plane,
                               prepared->pixels.begin() + plane));
        EXPECT_TRUE(std::equal(prepared->pixels.begin(), prepared->pixels.begin() + plane,
                               prepared->pixels.begin() + 2 * plane));
        const auto [lo, hi] = std::minmax_element(prepared->pixels.begin(), prepared->pixels.end());
        EXPECT_FLOAT_EQ(*lo, normalized(0));   // the black margin
        EXPECT_FLOAT_EQ(*hi, normalized(255)); // the paper
        // normalized() shares its constants with the code under test, so a changed mean or
        // deviation would pass the two checks above; these literal values catch it.
        EXPECT_NEAR(*lo, -4.5633f, 1e-3f);
        EXPECT_NEAR(*hi, 1.1905f, 1e-3f);
        EXPECT_EQ(prepared->quality.verdict, ImageQuality::Verdict::good);
        EXPECT_FALSE(prepared->enhanced);
    }
}

TEST(TexoPreprocessor, EnhancesOnlyWhenAllowedAndFixable)
{
    const QImage faint = EngineTest::formulaPicture(240, 80, 150, 200);
    const auto plain = prepare(faint, 384, false);
    ASSERT_TRUE(plain.hasValue());
    EXPECT_EQ(plain->quality.verdict, ImageQuality::Verdict::lowContrast);
    EXPECT_FALSE(plain->enhanced);

    const auto enhanced = prepare(faint, 384, true);
    ASSERT_TRUE(enhanced.hasValue());
    EXPECT_TRUE(enhanced->enhanced);
    EXPECT_EQ(enhanced->quality, plain->quality); // measured before enhancement
    // The same picture gives other pixels, so the flag is not merely set.
    EXPECT_NE(enhanced->pixels, plain->pixels);

    // A good picture is never changed, allowed or not.
    const QImage sharp = EngineTest::formulaPicture();
    EXPECT_EQ(prepare(sharp, 384, true)->pixels, prepare(sharp, 384, false)->pixels);
    EXPECT_FALSE(prepare(sharp, 384, true)->enhanced);
}

TEST(TexoPreprocessor, Failures)
{
    EXPECT_EQ(prepare(QImage(), 384, false).error(), RecognitionError::emptyImage());
    EXPECT_EQ(PPFormulaPreprocessor::prepare(QImage(), 384).error(), RecognitionError::emptyImage());
    // Ten bytes cannot fill 4 x 4 = 16 pixels, so the first call fails at the grey picture. They
    // do fill 2 x 5, so the second gets past that step and fails at the canvas of size 0.
    const std::vector<quint8> bytes(10, 0);
    EXPECT_EQ(TexoPreprocessor::renderFitted(bytes, 4, 4, 4, 4, 8).error(),
              RecognitionError::malformedResponse(QStringLiteral("无法重建灰度图")));
    EXPECT_EQ(TexoPreprocessor::renderFitted(bytes, 2, 5, 2, 5, 0).error(),
              RecognitionError::malformedResponse(QStringLiteral("无法创建画布")));
}

TEST(PPFormulaPreprocessor, EnlargesToFillTheCanvas)
{
    // 100 x 40 becomes 384 x 154 (153.6 rounded), 115 pixels from the top.
    const QImage image = framed(100, 40);
    const auto pixels = PPFormulaPreprocessor::prepare(image, 384);
    ASSERT_TRUE(pixels.hasValue());
    // A single plane here, not the three that TexoPreprocessor makes.
    ASSERT_EQ(pixels->size(), 384 * 384);
    const float black = normalized(0);
    // The frame's grey of 1 differs from the canvas's 0 only slightly, hence the exact comparison
    // with black.
    const auto rowLit = [&](int y) {
        return std::any_of(pixels->begin() + y * 384, pixels->begin() + (y + 1) * 384, [&](float v) { return v != black; });
    };
    // Search inwards from both ends. If no row were lit, first would stop at 384 and last at -1,
    // and both checks below would fail.
    int first = 0;
    while (first < 384 && !rowLit(first))
        ++first;
    int last = 383;
    while (last >= 0 && !rowLit(last))
        --last;
    EXPECT_EQ(first, 115);
    EXPECT_EQ(last, 115 + 154 - 1);
    EXPECT_EQ(TexoPreprocessor::fittedSize(100, 40, 384, true), QSize(384, 154));
    EXPECT_EQ(TexoPreprocessor::fittedSize(100, 40, 384, false), QSize(100, 40));
}

} // namespace
