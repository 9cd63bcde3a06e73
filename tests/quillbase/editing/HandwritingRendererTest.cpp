#include "editing/HandwritingRenderer.h"

#include <gtest/gtest.h>

#include <QColor>

namespace {

using namespace HandwritingRenderer;

HandwritingStroke stroke(std::initializer_list<QPointF> points)
{
    return HandwritingStroke{QList<QPointF>(points)};
}

QImage padImage(const QList<HandwritingStroke>& strokes, QSizeF canvas = padCanvasSize)
{
    return image(strokes, canvas, padScale, padPadding, padLineWidth);
}

// Red of a pixel: 255 on the white ground, 0 in the middle of the ink.
int red(const QImage& picture, int x, int y)
{
    return qRed(picture.pixel(x, y));
}

bool hasInk(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (red(picture, x, y) < 128)
                return true;
    return false;
}

struct BoxCase
{
    const char* name;
    QList<HandwritingStroke> strokes;
    QSizeF canvas;
    QRectF expected;
};

class BoxTest : public ::testing::TestWithParam<BoxCase>
{
};

TEST_P(BoxTest, framesTheInkOnTheCanvas)
{
    const BoxCase& c = GetParam();
    const std::optional<QRectF> frame = box(c.strokes, c.canvas, padPadding);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    HandwritingRenderer, BoxTest,
    ::testing::Values(
        // A tap: 1 x 1, grown to 29 x 29, raised to the minimum with the origin kept.
        BoxCase{"tap", {stroke({{100, 100}})}, padCanvasSize, {86, 86, 48, 36}},
        BoxCase{"tapTwice", {stroke({{100, 100}}), stroke({{100, 100}})}, padCanvasSize, {86, 86, 48, 36}},
        BoxCase{"inkGrownByPadding", {stroke({{20, 30}, {400, 200}})}, padCanvasSize, {6, 16, 408, 198}},
        BoxCase{"acrossStrokes", {stroke({{50, 60}}), stroke({{300, 90}, {310, 120}})}, padCanvasSize, {36, 46, 288, 88}},
        BoxCase{"cutToTheCanvas", {stroke({{5, 5}, {640, 240}})}, padCanvasSize, {0, 0, 648, 248}},
        // Near the right and bottom edges the minimum box is pushed back onto the canvas.
        BoxCase{"bottomRightCorner", {stroke({{645, 246}})}, padCanvasSize, {600, 212, 48, 36}},
        BoxCase{"rightEdge", {stroke({{646, 100}, {647, 110}})}, padCanvasSize, {600, 86, 48, 38}},
        BoxCase{"topLeftCorner", {stroke({{2, 2}})}, padCanvasSize, {0, 0, 48, 36}},
        // Ink running off the canvas is cut at its edge.
        BoxCase{"runsOffTheLeft", {stroke({{-40, 100}, {60, 100}})}, padCanvasSize, {0, 86, 74, 36}},
        // The rightmost strip of the real canvas counts (a 620-point canvas would lose it).
        BoxCase{"rightmostStrip", {stroke({{630, 100}, {640, 130}})}, padCanvasSize, {600, 86, 48, 58}},
        // On a canvas smaller than the minimum the box keeps its size and a zero origin.
        BoxCase{"tinyCanvas", {stroke({{10, 10}})}, QSizeF(30, 20), {0, 0, 48, 36}}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(HandwritingRenderer, nothingToFrameGivesNoPicture)
{
    const struct
    {
        const char* name;
        QList<HandwritingStroke> strokes;
        QSizeF canvas;
    } cases[] = {
        {"noStrokes", {}, padCanvasSize},
        {"strokesWithoutPoints", {HandwritingStroke{}, HandwritingStroke{}}, padCanvasSize},
        {"zeroCanvas", {stroke({{1, 1}})}, QSizeF(0, 0)},
        {"zeroHeight", {stroke({{1, 1}})}, QSizeF(648, 0)},
        // Ink wholly off the canvas: below it, and beside it but within the margin.
        {"offTheCanvas", {stroke({{700, 300}, {720, 320}})}, padCanvasSize},
        {"justBesideTheCanvas", {stroke({{653, 100}, {660, 120}})}, padCanvasSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(padImage(c.strokes, c.canvas).isNull());
    }
    EXPECT_FALSE(box({stroke({{700, 300}})}, padCanvasSize, padPadding));
    // Inside the margin the box exists, but the picture would be blank: no picture either.
    EXPECT_TRUE(box({stroke({{653, 100}})}, padCanvasSize, padPadding));
}

TEST(HandwritingRenderer, aTapIsASquareOfInkOnWhite)
{
    const QImage picture = padImage({stroke({{100, 100}})});
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(144, 108));
    EXPECT_EQ(picture.format(), QImage::Format_RGBA8888_Premultiplied);
    for (const QPoint corner : {QPoint(0, 0), QPoint(143, 0), QPoint(0, 107), QPoint(143, 107)})
        EXPECT_EQ(picture.pixel(corner), qRgba(255, 255, 255, 255));
    // The point lands at ((100 - 86) * 3, (100 - 86) * 3); the ink spans 7.8 pixels.
    EXPECT_EQ(picture.pixel(42, 42), qRgba(0, 0, 0, 255));
    // A square reaches into its corners, which a round dot of the same width leaves white.
    EXPECT_LT(red(picture, 38, 38), 100);
    EXPECT_LT(red(picture, 45, 45), 100);
    EXPECT_EQ(red(picture, 37, 37), 255);
    EXPECT_EQ(red(picture, 47, 42), 255);
}

TEST(HandwritingRenderer, pictureIsUprightAndCutAtItsEdges)
{
    // A line along the top of the ink and a dot at its bottom.
    const QImage picture = padImage({stroke({{60, 40}, {200, 40}}), stroke({{130, 120}})});
    ASSERT_FALSE(picture.isNull());
    const QRectF frame = *box({stroke({{60, 40}, {200, 40}}), stroke({{130, 120}})}, padCanvasSize, padPadding);
    EXPECT_EQ(frame, QRectF(46, 26, 168, 108));
    EXPECT_EQ(picture.size(), QSize(504, 324));
    const int lineRow = int((40 - frame.y()) * padScale);
    EXPECT_EQ(red(picture, 200, lineRow), 0);
    EXPECT_EQ(red(picture, 200, picture.height() - 1 - lineRow), 255);
    EXPECT_EQ(red(picture, int((130 - frame.x()) * padScale), int((120 - frame.y()) * padScale)), 0);

    // A stroke running off the canvas still leaves its part on it.
    const QImage across = padImage({stroke({{-50, 100}, {900, 100}})});
    ASSERT_FALSE(across.isNull());
    EXPECT_EQ(across.width(), 648 * 3);
    EXPECT_EQ(red(across, 0, int(14 * padScale)), 0);
    EXPECT_EQ(red(across, across.width() - 1, int(14 * padScale)), 0);
}

TEST(HandwritingRenderer, aStrokeThatStaysPutStillLeavesInk)
{
    // Two identical points: a pointer that went down and up without moving.
    EXPECT_TRUE(hasInk(padImage({stroke({{100, 100}, {100, 100}})})));
}

TEST(HandwritingRenderer, pixelSizeRoundsHalfAwayFromZero)
{
    EXPECT_EQ(pixelSize(QRectF(0, 0, 48, 36), 3), QSize(144, 108));
    EXPECT_EQ(pixelSize(QRectF(0, 0, 48.5, 36.1), 3), QSize(146, 108));
    EXPECT_EQ(pixelSize(QRectF(0, 0, 0.5, 1.5), 1), QSize(1, 2));
    EXPECT_EQ(pixelSize(QRectF(0, 0, 48, 36), 0.001), QSize(1, 1));
}

} // namespace
