#include "core/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Non-blocking, so that opening a FIFO nobody writes returns at once; the type is
    // checked on the open descriptor, not on the path, which could change in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // A file that grows while it is read stops at the bound.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return {};
    QBuffer buffer(&bytes);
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
