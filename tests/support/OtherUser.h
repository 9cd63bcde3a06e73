#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>


// Root is never refused by mode bits, so a test run as root (as CI runs) cannot meet a file it
// may not read. While one of these lives, the calling thread acts on files as another user
// (the file-system ids, setfsuid): the kernel then drops root's file capabilities for it and
// checks every open, rename and lock as for that user, and a file of root's with mode 0600 is
// refused with EACCES as it would be to the user after a sudo run. Other threads stay root.
// Only root can do this: active() tells whether it did.
class OtherUser
{
public:
    static constexpr uid_t nobody = 65534;

    explicit OtherUser(uid_t uid = nobody)
    {
        if (::geteuid() != 0)
            return;
        ::setfsgid(uid);
        ::setfsuid(uid);
        m_active = int(::setfsuid(uid_t(-1))) == int(uid);
    }
    ~OtherUser()
    {
        if (m_active) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool active() const { return m_active; }

    // Gives `path` to `uid` (root only), so that user may work in a folder root made.
    static bool give(const QString& path, uid_t uid = nobody)
    {
        return ::chown(QFile::encodeName(path).constData(), uid, uid) == 0;
    }

private:
    bool m_active = false;
};

// A folder in /tmp that every user may pass through (not list): the test's own folders are
// root's and closed, and a user acting in a folder below this one must reach its files.
class ReachableFolder
{
public:
    ReachableFolder() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0711); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/quillex-reachable-XXXXXX")};
};
