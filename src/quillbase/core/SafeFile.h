#pragma once

#include <QByteArray>
#include <QString>

// The one way this program writes a file: the data goes to a fresh exclusive temporary file
// beside the target; only when every write, the flush to disk (fsync) and the close have
// succeeded is it renamed over the target. On any error the temporary file is removed and the
// target stays as it was, so a full disk or a file size limit never leaves a cut or empty file.
// A symbolic link planted at the target is replaced, never followed.
namespace SafeFile {

enum class Access {
    // A new file is readable by all (0644); a replaced file keeps its mode.
    shared,
    // Owner only (0600), whatever the replaced file had: the files of the state folder.
    ownerOnly,
};

// The outcome of a write: true when written; otherwise `error` says why, in the user's language.
struct Written
{
    QString error;
    explicit operator bool() const { return error.isEmpty(); }
};

Written write(const QString& path, const QByteArray& data, Access access = Access::shared);

// Copies a regular file's bytes the same way.
Written copy(const QString& source, const QString& target, Access access = Access::shared);

} // namespace SafeFile
