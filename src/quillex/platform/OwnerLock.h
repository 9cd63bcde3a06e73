#pragma once

#include <QString>

// A lock on a file that the kernel holds for the owning process (flock on its open file), for
// as long as the process keeps it: it ends with the process however that ends, a power cut
// included. So no file left behind, whatever it holds or whoever made it, keeps anyone out;
// only a live holder does, also one of another user (a sudo run, whose lock file stays
// readable, which is all locking needs) or, through the server's locks, of another machine
// sharing the folder over NFS. The file's text (the owner's pid and host) is for people only.
//
// A link or another non-regular file planted at the name is removed, never followed or
// written through. The file is removed again when the lock is let go. Any thread, but one
// lock object on one thread.
class OwnerLock
{
public:
    enum class Outcome {
        taken,
        held,        // by a live process
        unavailable, // no lock file can be made or locked here (read-only folder, no locks)
    };

    explicit OwnerLock(QString path);
    ~OwnerLock(); // lets go
    OwnerLock(const OwnerLock&) = delete;
    OwnerLock& operator=(const OwnerLock&) = delete;

    Outcome take();
    bool isTaken() const { return m_fd >= 0; }
    // Why the lock was unavailable (an errno value).
    int error() const { return m_error; }
    QString path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};
