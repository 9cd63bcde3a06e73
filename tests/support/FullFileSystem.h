#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// A real folder that runs out of room on demand. As root a small tmpfs is mounted on it and
// fill() takes its last byte; where nothing can be mounted, fill() lowers the file size
// limit (RLIMIT_FSIZE, with SIGXFSZ ignored so a write past it fails with EFBIG rather than
// ending the process) of this process or of the program `pid`. free() gives the room back.
class FullFileSystem
{
public:
    explicit FullFileSystem(const QString& dir, int kilobytes = 256) : m_dir(dir)
    {
        QDir().mkpath(dir);
        std::signal(SIGXFSZ, SIG_IGN);
        if (!std::getenv("QUILLEX_TEST_NO_MOUNT")) {
            const int status = QProcess::execute(QStringLiteral("mount"),
                                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                  QStringLiteral("size=%1k,mode=0755").arg(kilobytes),
                                                  QStringLiteral("tmpfs"), dir});
            m_mounted = status == 0;
        }
    }
    ~FullFileSystem()
    {
        free();
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir; }

    // No room for another byte; `pid` 0 is this process.
    void fill(pid_t pid = 0)
    {
        if (m_mounted) {
            const QByteArray name = QFile::encodeName(m_dir + QStringLiteral("/.filler"));
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            static const QByteArray block(4096, 'f');
            while (::write(fd, block.constData(), size_t(block.size())) > 0) {
            }
            // The last partial page too.
            while (::write(fd, "f", 1) > 0) {
            }
            ::close(fd);
            return;
        }
        if (m_limitedPid < 0) {
            ::prlimit(pid, RLIMIT_FSIZE, nullptr, &m_saved);
            m_limitedPid = pid;
        }
        // Small enough that no file of interest fits, large enough for a lock file.
        rlimit tight = m_saved;
        tight.rlim_cur = 64;
        ::prlimit(pid, RLIMIT_FSIZE, &tight, nullptr);
    }

    void free()
    {
        if (m_mounted) {
            QFile::remove(m_dir + QStringLiteral("/.filler"));
        } else if (m_limitedPid >= 0) {
            ::prlimit(m_limitedPid, RLIMIT_FSIZE, &m_saved, nullptr);
            m_limitedPid = -1;
        }
    }

private:
    QString m_dir;
    bool m_mounted = false;
    pid_t m_limitedPid = -1;
    rlimit m_saved{};
};
