#include "core/RegularFile.h"

#include "core/NativePath.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

Refusal refusalOfOpen(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Refusal::missing;
    case ELOOP: // O_NOFOLLOW met a link
        return Refusal::link;
    case ENXIO: // a socket, or a device without its driver
    case ENODEV:
        return Refusal::notRegular;
    default:
        return Refusal::unreadable;
    }
}

// Reads what `fd` (opened non-blocking) names when it is a regular file of at most
// `maxBytes`; closes it.
Expected<QByteArray, Refusal> readOpened(int fd, qint64 maxBytes)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return Refusal::unreadable;
    }
    if (!S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return S_ISREG(info.st_mode) ? Refusal::tooLarge : Refusal::notRegular;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Refusal::unreadable;
    }
    // As much as the file holds (not the bound: that would be taken from the heap for every
    // small file); one that grows while it is read stops at the bound.
    QByteArray bytes = file.read(qint64(info.st_size) + 1);
    if (bytes.size() > info.st_size && file.error() == QFileDevice::NoError)
        bytes += file.read(maxBytes + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        return Refusal::unreadable;
    if (bytes.size() > maxBytes)
        return Refusal::tooLarge;
    return bytes;
}

} // namespace

Expected<QByteArray, Refusal> load(const QString& path, qint64 maxBytes, Links links)
{
    // Non-blocking, so that opening a FIFO nobody writes returns at once.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(NativePath::encode(path).constData(), flags);
    if (fd < 0)
        return refusalOfOpen(errno);
    return readOpened(fd, maxBytes);
}

Expected<QByteArray, Refusal> loadIn(const QString& folder, const QString& name, qint64 maxBytes)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return Refusal::missing;
    const int dir = ::open(NativePath::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return refusalOfOpen(errno);
    const int fd = ::openat(dir, NativePath::encode(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    const int error = errno;
    ::close(dir);
    if (fd < 0)
        return refusalOfOpen(error);
    return readOpened(fd, maxBytes);
}

Expected<QString, Refusal> loadText(const QString& path, qint64 maxBytes, Links links)
{
    const Expected<QByteArray, Refusal> bytes = load(path, maxBytes, links);
    if (!bytes)
        return bytes.error();
    // Stateless: a sequence cut short at the end is an error, not silently held back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return Refusal::notUtf8;
    return text;
}

QString reason(Refusal refusal)
{
    switch (refusal) {
    case Refusal::missing:
        return QStringLiteral("不存在");
    case Refusal::link:
        return QStringLiteral("是符号链接，不跟随");
    case Refusal::notRegular:
        return QStringLiteral("不是普通文件");
    case Refusal::tooLarge:
        return QStringLiteral("超过大小上限");
    case Refusal::unreadable:
        return QStringLiteral("读取失败");
    case Refusal::notUtf8:
        return QStringLiteral("不是 UTF-8 文本");
    }
    return {};
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes)
{
    Expected<QByteArray, Refusal> bytes = load(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

std::optional<QString> readText(const QString& path, qint64 maxBytes)
{
    Expected<QString, Refusal> text = loadText(path, maxBytes);
    if (!text)
        return std::nullopt;
    return std::move(text).value();
}

} // namespace RegularFile
