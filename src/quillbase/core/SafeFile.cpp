/*
 * Replaces a file in one step: the data goes to a temporary file in the target's folder, which is
 * then renamed over the target. write() and copy() drive a Stream, whose append() makes the
 * temporary file on first use and whose commit() sets the mode, syncs, closes and renames. Errors
 * after that start go through fail(), which keeps the message and drops the temporary file, so the
 * first failure sticks. The order in commit() matters: a rename before the sync could expose a
 * name whose data never reached the disk.
 */
#include "core/SafeFile.h"

#include "l10n/L10n.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

QString reasonFor(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return L(QStringLiteral("磁盘空间不足"));
    case EFBIG:
        return L(QStringLiteral("文件超出允许的大小"));
    case EROFS:
        return L(QStringLiteral("文件系统是只读的"));
    case EACCES:
    case EPERM:
        return L(QStringLiteral("没有写入权限"));
    case ENOENT:
    case ENOTDIR:
        return L(QStringLiteral("文件夹不存在"));
    default:
        return L(QStringLiteral("写入出错")) + QStringLiteral(" (") + qt_error_string(error) + QLatin1Char(')');
    }
}

namespace {

// On failure errno holds the cause, which append() hands to fail(). write(2) may take fewer bytes
// than asked, so the loop goes on where it stopped: of 10 bytes, 4 taken leave 6 at next + 4.
// Empty data succeeds without a call.
bool writeAll(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, next, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 leaves errno alone, so a stale code would name the wrong reason.
            if (n == 0)
                errno = EIO;
            return false;
        }
        next += n;
        left -= n;
    }
    return true;
}

mode_t modeFor(const QByteArray& target, Access access)
{
    if (access == Access::ownerOnly)
        return 0600;
    struct stat st{};
    // lstat looks at the entry itself, so a link at the target does not lend its destination's
    // mode. The mask drops the file type bits: 0100640 becomes 0640.
    if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0644;
}

// Makes the rename itself durable; a file system that cannot sync a folder is no failure.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// Removes the temporary file unless it has been renamed into place.
class Stream::Temporary
{
public:
    explicit Temporary(QByteArray name) : m_name(std::move(name)) {}
    ~Temporary()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool open()
    {
        m_fd = ::mkostemp(m_name.data(), O_CLOEXEC);
        // A failed mkostemp made no file, so the destructor must find no name to unlink.
        if (m_fd < 0)
            m_name.clear();
        return m_fd >= 0;
    }
    int fd() const { return m_fd; }
    const QByteArray& name() const { return m_name; }
    bool close()
    {
        const int fd = m_fd;
        // Forgotten before closing, so the destructor never closes the same number twice, even
        // when this close reports an error.
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void keep() { m_name.clear(); }

private:
    QByteArray m_name;
    int m_fd = -1;
};

Stream::Stream(const QString& path, Access access) : m_path(path), m_access(access) {}

Stream::~Stream() = default;

Written Stream::fail(int error)
{
    m_error = reasonFor(error);
    m_temp.reset();
    return {m_error};
}

Written Stream::append(const QByteArray& data)
{
    if (!m_error.isEmpty())
        return {m_error};
    if (m_done)
        return fail(EBADF);
    if (!m_temp) {
        const QFileInfo info(m_path);
        if (info.fileName().isEmpty())
            return fail(EISDIR);
        // The same folder, since rename works only within one file system. For /home/a/n.txt the
        // template is /home/a/.n.txt.XXXXXX, and mkostemp fills in the X's.
        m_temp = std::make_unique<Temporary>(QFile::encodeName(info.absolutePath()) + "/."
                                             + QFile::encodeName(info.fileName()) + ".XXXXXX");
        if (!m_temp->open())
            return fail(errno);
    }
    if (!writeAll(m_temp->fd(), data))
        return fail(errno);
    m_size += data.size();
    return {};
}

Written Stream::commit()
{
    // Appending nothing still makes the temporary file, so a stream that got no data commits an
    // empty file. An earlier failure comes back here too.
    if (const Written opened = append(QByteArray()); !opened)
        return opened;
    // From here on another append() or commit() fails with EBADF instead of starting a new
    // temporary file over the finished target.
    m_done = true;
    const QFileInfo info(m_path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // Every step is checked: a write into the page cache can succeed and the data still
    // never reach the disk (a full disk shows only at fsync or close).
    if (::fchmod(m_temp->fd(), modeFor(target, m_access)) != 0 || ::fsync(m_temp->fd()) != 0)
        return fail(errno);
    if (!m_temp->close())
        return fail(errno);
    // rename(2) replaces the directory entry itself, whatever it pointed at.
    if (std::rename(m_temp->name().constData(), target.constData()) != 0)
        return fail(errno);
    m_temp->keep();
    m_temp.reset();
    syncFolder(folder);
    return {};
}

Written write(const QString& path, const QByteArray& data, Access access)
{
    Stream stream(path, access);
    if (const Written written = stream.append(data); !written)
        return written;
    return stream.commit();
}

Written copy(const QString& source, const QString& target, Access access)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return {L(QStringLiteral("无法读取原文件"))};
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return {L(QStringLiteral("无法读取原文件"))};
    return write(target, bytes, access);
}

} // namespace SafeFile
