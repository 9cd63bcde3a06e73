// Large PNGs are read row by row straight into their fitted size, whatever their kind.
#include "core/PictureFile.h"
#include "formats/ZipStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QtEndian>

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

// `png` with one more chunk right after its header.
QByteArray withChunk(QByteArray png, const QByteArray& type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(ZipStore::crc32(type + data), crc.data());
    return png.insert(8 + 25, chunk + crc);
}

} // namespace

// Text chunks are never read: Qt would keep each whole several times over, and a
// compressed one expands without bound. The picture itself decodes as before.
TEST(PictureFile, TextChunksAreLeftUnread)
{
    const QByteArray plain = "Comment" + QByteArray(1, '\0') + QByteArray(4 * 1024 * 1024, 'a');
    // 64 MB of text in a chunk of about 64 KB.
    const QByteArray compressed = "Comment" + QByteArray(2, '\0') + qCompress(QByteArray(64 * 1024 * 1024, 'a'), 9).mid(4);
    const QByteArray international = "Comment" + QByteArray(5, '\0') + QByteArray(1024 * 1024, 'b');
    for (const QSize size : {QSize(6, 4), QSize(5000, 4)}) {
        QImage source(size, QImage::Format_RGB32);
        source.fill(qRgb(0x20, 0x80, 0xc0));
        const QByteArray png = pngOf(source);
        for (const auto& [type, data] : {std::pair{QByteArrayLiteral("tEXt"), plain}, std::pair{QByteArrayLiteral("zTXt"), compressed},
                                         std::pair{QByteArrayLiteral("iTXt"), international}}) {
            SCOPED_TRACE(type.constData());
            SCOPED_TRACE(size.width());
            const QImage image = decoded(withChunk(png, type, data));
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.width(), std::min(size.width(), PictureFile::maxSide));
            EXPECT_EQ(image.pixel(2, 1), qRgb(0x20, 0x80, 0xc0));
            EXPECT_TRUE(image.text().isEmpty());
        }
    }
}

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
