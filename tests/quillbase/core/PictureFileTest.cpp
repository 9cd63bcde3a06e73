// Large PNGs are read row by row straight into their fitted size, whatever their kind.
#include "core/PictureFile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage decoded(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return PictureFile::decode(&buffer);
}

} // namespace

TEST(PictureFile, LargePngsOfEveryKindShrinkToTheirColours)
{
    const QColor colour(0x30, 0x90, 0xd0, 0x80);
    const struct
    {
        const char* name;
        QImage::Format format;
    } cases[] = {
        {"grey 8", QImage::Format_Grayscale8}, {"grey 16", QImage::Format_Grayscale16},
        {"palette", QImage::Format_Indexed8},  {"rgb", QImage::Format_RGB888},
        {"rgba", QImage::Format_ARGB32},       {"rgba 16", QImage::Format_RGBA64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source(5000, 10, QImage::Format_ARGB32);
        source.fill(colour);
        source = source.convertToFormat(c.format);
        const QColor expected = source.pixelColor(0, 0);
        const QImage image = decoded(pngOf(source));
        ASSERT_EQ(image.size(), QSize(4096, 8));
        const QColor corner = image.pixelColor(0, 0);
        const QColor far = image.pixelColor(4095, 7);
        for (const QColor& got : {corner, far}) {
            EXPECT_NEAR(got.red(), expected.red(), 1);
            EXPECT_NEAR(got.green(), expected.green(), 1);
            EXPECT_NEAR(got.blue(), expected.blue(), 1);
            EXPECT_NEAR(got.alpha(), expected.alpha(), 1);
        }
    }
}

TEST(PictureFile, LargePngsAverageEachBlockAndRefuseDamage)
{
    // Black left half, white right half, halved exactly: each side keeps its colour.
    QImage halves(8192, 4, QImage::Format_RGB32);
    halves.fill(Qt::black);
    for (int y = 0; y < 4; ++y)
        for (int x = 4096; x < 8192; ++x)
            halves.setPixel(x, y, qRgb(255, 255, 255));
    const QByteArray bytes = pngOf(halves);
    const QImage image = decoded(bytes);
    ASSERT_EQ(image.size(), QSize(4096, 2));
    EXPECT_EQ(qGray(image.pixel(2047, 1)), 0);
    EXPECT_EQ(qGray(image.pixel(2048, 0)), 255);

    // Neither way reads a picture cut short.
    EXPECT_TRUE(decoded(bytes.left(bytes.size() / 2)).isNull());
}
