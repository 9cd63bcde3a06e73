#include "core/PictureFile.h"

#include "core/RegularFile.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <mutex>

namespace PictureFile {

namespace {

QSize fittedSize(QSize size)
{
    if (size.width() <= maxSide && size.height() <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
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
    QImageReader reader(device);
    const QSize size = reader.size();
    if (size.isValid() && fittedSize(size) != size)
        reader.setScaledSize(fittedSize(size));
    QImage image = reader.read();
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
