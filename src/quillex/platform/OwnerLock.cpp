#include "platform/OwnerLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Never through a link, never waiting on a FIFO, never taking a terminal.
constexpr int openFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes what sits at the lock's name when no live owner can be holding it there: a link
// (this program never makes one; following it would lock, and write, some other file), a
// FIFO, a socket or a device, or a regular file this user cannot even open (left by an older
// version run with sudo, which made it readable by its owner only). A folder stays. True
// when the name is free now.
bool removePlanted(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(path.constData(), O_RDONLY | openFlags);
        if (fd >= 0) {
            ::close(fd);
            return true; // readable after all: try it again
        }
        if (errno != EACCES && errno != EPERM)
            return false;
    }
    return ::unlink(path.constData()) == 0 || errno == ENOENT;
}

// For people who look: who holds the lock. Nothing decides by it.
void sayWho(int fd)
{
    const QByteArray text = "Quillex, process " + QByteArray::number(QCoreApplication::applicationPid()) + " on "
        + QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
        (void)written; // only a courtesy
    }
}

} // namespace

OwnerLock::OwnerLock(QString path) : m_path(std::move(path)) {}

OwnerLock::~OwnerLock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, and only while the name is still this file: a process that
    // opened it meanwhile finds, once it has the lock, that the name has moved on, and tries
    // again rather than owning a file nobody else can find.
    const QByteArray path = QFile::encodeName(m_path);
    struct stat mine {};
    struct stat named {};
    if (::fstat(m_fd, &mine) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(mine, named))
        ::unlink(path.constData());
    ::close(m_fd);
}

OwnerLock::Outcome OwnerLock::take()
{
    if (m_fd >= 0)
        return Outcome::taken;
    const QByteArray path = QFile::encodeName(m_path);
    // Each round ends in a decision unless the name changed under it (another process let
    // go, or removed a planted file); a name that keeps changing is someone else's to own.
    for (int round = 0; round < 16; ++round) {
        bool writable = true;
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | openFlags, 0644);
        int error = errno;
        if (fd < 0 && (error == EACCES || error == EPERM || error == EROFS)) {
            // Another user's lock file (a sudo run), or a read-only folder: a file open for
            // reading is all a lock needs.
            writable = false;
            fd = ::open(path.constData(), O_RDONLY | openFlags);
            if (fd < 0 && errno == ENOENT) {
                m_error = error; // a folder where no file can be made
                return Outcome::unavailable;
            }
            if (fd < 0)
                error = errno;
        }
        if (fd < 0) {
            // ELOOP: a link; ENXIO: a socket; EACCES: a file this user may not read.
            if ((error == ELOOP || error == ENXIO || error == EACCES || error == EPERM) && removePlanted(path))
                continue;
            m_error = error;
            return Outcome::unavailable;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            if (removePlanted(path))
                continue;
            m_error = EISDIR;
            return Outcome::unavailable;
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Outcome::held;
            m_error = error; // a file system without locks
            return Outcome::unavailable;
        }
        // Between the open and the lock the name may have gone to another file: its owner
        // let go and removed it, or a planted file was replaced. Only the file the name
        // still leads to counts.
        struct stat named {};
        if (::lstat(path.constData(), &named) != 0 || !sameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        // Readable by all, whatever the umask: a process of the folder's owner must be able
        // to open, and so test, a lock that a sudo run holds. The folders keep others out.
        if (opened.st_uid == ::geteuid() && (opened.st_mode & 07777) != 0644)
            ::fchmod(fd, 0644);
        if (writable)
            sayWho(fd);
        m_fd = fd;
        return Outcome::taken;
    }
    return Outcome::held;
}
