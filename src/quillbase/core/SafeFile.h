#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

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

// Why a write failed with the system error `error`, in the user's language ("磁盘空间不足").
QString reasonFor(int error);

Written write(const QString& path, const QByteArray& data, Access access = Access::shared);

// Copies a regular file's bytes the same way.
Written copy(const QString& source, const QString& target, Access access = Access::shared);

// A file written piece by piece as its data arrives (a download), the same way: the pieces
// go to the temporary file, and only commit() syncs it and renames it over the target.
// Until then, and after any failure, the target stays as it was; a stream destroyed
// without a successful commit removes its temporary file.
class Stream
{
public:
    explicit Stream(const QString& path, Access access = Access::shared);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // The first call makes the temporary file. After a failure every later call fails too.
    Written append(const QByteArray& data);
    Written commit();
    qint64 size() const { return m_size; }

private:
    class Temporary;
    Written fail(int error);

    QString m_path;
    Access m_access;
    std::unique_ptr<Temporary> m_temp;
    QString m_error;
    qint64 m_size = 0;
    bool m_done = false;
};

} // namespace SafeFile
