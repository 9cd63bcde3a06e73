/*
 * Reads a file's device, inode, size and times with one stat call, which follows symbolic links.
 */
#include "core/FileVersion.h"

#include <QFile>

#include <sys/stat.h>

std::optional<FileVersion> FileVersion::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Times become whole nanoseconds: 2 s and 5 ns give 2000000005.
    return FileVersion{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                       qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec,
                       qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}
