#include "core/PictureFile.h"

#include "core/RegularFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <csetjmp>
#include <mutex>
#include <vector>

namespace PictureFile {

namespace {

QSize fittedSize(QSize size)
{
    if (size.width() <= maxSide && size.height() <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void readFromDevice(png_structp png, png_bytep data, png_size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "truncated");
}

void ignoreWarning(png_structp, png_const_charp) {}

// What the row decoding works in; made outside it, since a libpng error jumps out of it
// past any destructor.
struct Shrinking
{
    QImage out;
    std::vector<png_byte> row;
    std::vector<png_uint_32> columnStart; // first source column of each target column, and the end
    std::vector<quint64> sums;   // per target column and channel, over the rows gathered
};

// Decodes row by row, averaging each block of source pixels into one target pixel. False
// for an interlaced picture (its rows do not come in order) or a damaged one.
bool shrinkRows(png_structp png, png_infop info, QIODevice* device, Shrinking& work)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, device, readFromDevice);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (interlace != PNG_INTERLACE_NONE)
        return false;
    // Every kind as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != png_size_t(width) * 4)
        return false;

    const QSize target = fittedSize(QSize(int(width), int(height)));
    work.out = QImage(target, QImage::Format_RGBA8888);
    if (work.out.isNull())
        return false;
    const int columns = target.width();
    work.row.resize(size_t(width) * 4);
    work.columnStart.resize(size_t(columns) + 1);
    for (int tx = 0; tx <= columns; ++tx)
        work.columnStart[size_t(tx)] = png_uint_32((quint64(tx) * width + quint64(columns) - 1) / quint64(columns));
    work.sums.assign(size_t(columns) * 4, 0);

    int targetRow = 0;
    quint64 rowsGathered = 0;
    auto emitRow = [&] {
        uchar* line = work.out.scanLine(targetRow);
        for (int tx = 0; tx < columns; ++tx) {
            const quint64 count = quint64(work.columnStart[size_t(tx) + 1] - work.columnStart[size_t(tx)]) * rowsGathered;
            for (int c = 0; c < 4; ++c) {
                quint64& sum = work.sums[size_t(tx) * 4 + size_t(c)];
                line[tx * 4 + c] = uchar(count ? (sum + count / 2) / count : 0);
                sum = 0;
            }
        }
    };
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, work.row.data(), nullptr);
        const int rowTarget = int(quint64(y) * quint64(target.height()) / height);
        if (rowTarget != targetRow) {
            emitRow();
            targetRow = rowTarget;
            rowsGathered = 0;
        }
        // A target column gathers a run of source columns, summed in 32 bits: libpng's
        // width limit (a million) keeps a run's sum from overflowing.
        const png_byte* pixels = work.row.data();
        for (int tx = 0; tx < columns; ++tx) {
            quint32 r = 0, g = 0, b = 0, a = 0;
            const png_byte* end = pixels + size_t(work.columnStart[size_t(tx) + 1]) * 4;
            for (const png_byte* p = pixels + size_t(work.columnStart[size_t(tx)]) * 4; p != end; p += 4) {
                r += p[0];
                g += p[1];
                b += p[2];
                a += p[3];
            }
            quint64* sum = &work.sums[size_t(tx) * 4];
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
            sum[3] += a;
        }
        ++rowsGathered;
    }
    emitRow();
    return true;
}

// A PNG larger than maxSide, read straight into its fitted size: the whole picture never
// exists in memory. Qt would first want it all at 4 bytes a pixel, which the allocation
// bound refuses from about 16000 x 16000 on (and which would take gigabytes below it).
// A null image when libpng cannot read it this way.
QImage readPngFitted(QIODevice* device)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    Shrinking work;
    const bool read = info && shrinkRows(png, info, device, work);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return read ? work.out : QImage();
}

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// A PNG as Qt's reader should see it: every chunk but the text ones (tEXt, zTXt, iTXt),
// read straight from the source. Qt keeps each text whole, several times over (a comment
// of 200 MB took 1.4 GB), and a compressed one expands without bound; nothing here reads
// them. Sequential: what it passes on is decided chunk by chunk, in constant memory.
class PngWithoutText : public QIODevice
{
public:
    explicit PngWithoutText(QIODevice* source) : m_source(source)
    {
        m_pending = source->read(pngSignature.size());
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return QIODevice::bytesAvailable() + m_pending.size() + m_source->bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize) {
            if (!m_pending.isEmpty()) {
                const qint64 n = qMin<qint64>(maxSize - done, m_pending.size());
                std::memcpy(data + done, m_pending.constData(), size_t(n));
                m_pending.remove(0, n);
                done += n;
                continue;
            }
            if (m_passOn != 0) {
                const qint64 n = m_source->read(data + done, m_passOn < 0 ? maxSize - done : qMin(maxSize - done, m_passOn));
                if (n <= 0)
                    break;
                done += n;
                if (m_passOn > 0)
                    m_passOn -= n;
                continue;
            }
            if (!nextChunk())
                break;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Takes the next chunk's header: a text chunk is skipped, any other passed on with its
    // data and CRC; after IEND, or what is no chunk header, the rest goes on unchanged.
    // False at the end of the source.
    bool nextChunk()
    {
        const QByteArray header = m_source->read(8);
        if (header.isEmpty())
            return false;
        m_pending = header;
        if (header.size() < 8) {
            m_passOn = -1;
            return true;
        }
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4);
        if (length > 0x7fffffffU) {
            m_passOn = -1;
            return true;
        }
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            m_pending.clear();
            return m_source->skip(qint64(length) + 4) == qint64(length) + 4;
        }
        m_passOn = type == "IEND" ? -1 : qint64(length) + 4;
        return true;
    }

    QIODevice* m_source;
    QByteArray m_pending;
    // Bytes of the current chunk still to pass on; -1: everything that follows.
    qint64 m_passOn = 0;
};

// Reads the picture from `device` at its position: a PNG through PngWithoutText.
template <typename Read>
QImage withReader(QIODevice* device, Read read)
{
    if (device->peek(pngSignature.size()) != pngSignature) {
        QImageReader reader(device);
        return read(reader);
    }
    PngWithoutText png(device);
    QImageReader reader(&png, "png");
    return read(reader);
}

} // namespace

void allowLargePictures()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(allocationLimitMB); });
}

QImage read(const QString& path)
{
    std::optional<QByteArray> bytes = RegularFile::read(path, maxBytes);
    if (!bytes)
        return {};
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer);
}

QImage decode(QIODevice* device)
{
    allowLargePictures();
    const qint64 start = device->pos();
    bool fitWhileReading = false;
    withReader(device, [&](QImageReader& reader) {
        const QSize size = reader.size();
        fitWhileReading = size.isValid() && fittedSize(size) != size && reader.format() == "png";
        return QImage();
    });
    // libpng keeps to its own bounds on text chunks here (8 MB each).
    if (fitWhileReading && !device->isSequential() && device->seek(start)) {
        QImage image = readPngFitted(device);
        if (!image.isNull())
            return image;
    }
    if (!device->isSequential() && !device->seek(start))
        return {};
    const QImage image = withReader(device, [](QImageReader& reader) {
        const QSize size = reader.size();
        if (size.isValid() && fittedSize(size) != size)
            reader.setScaledSize(fittedSize(size));
        return reader.read();
    });
    // A format that does not tell its size before decoding is fitted afterwards.
    return fitted(image);
}

QImage fitted(const QImage& image)
{
    if (image.isNull() || fittedSize(image.size()) == image.size())
        return image;
    return image.scaled(fittedSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace PictureFile
