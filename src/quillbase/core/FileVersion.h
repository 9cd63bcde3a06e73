#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What tells one version of a file from another: a replaced file is a new inode, an edited
// one has a new size or new change and modification times.
struct FileVersion
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 changedNs = 0;
    qint64 modifiedNs = 0;

    // The version of what `path` names now (links followed); nothing when it cannot be seen.
    static std::optional<FileVersion> of(const QString& path);

    bool operator==(const FileVersion&) const = default;
};
