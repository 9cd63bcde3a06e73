#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class OwnerLock;
class QLocalServer;
class QLocalSocket;

// One running instance per state directory. The first process holds a lock and listens on a
// user-only local socket, both in the per-user runtime folder and named after the state
// directory, so instances with their own state (tests) never meet. A later process that only
// opens links or files hands them to the running one and ends. A second lock inside the state
// directory itself keeps out a process whose runtime folder differs (a su or sudo shell, a
// state folder shared over the network). Both are OwnerLocks: held by the kernel for the
// life of the process, so whatever a process that died left behind is no lock at all.
//
// Messages are untrusted: the receiver keeps only quillex: and local file: URLs, at most
// maxURLs of at most maxURLBytes each, and drops a connection that sends more than
// maxMessageBytes or stays silent too long. A longer link is not opened, and says so
// (tooLongRefused()): the sender passes on only enough of it to show its length. An empty
// list asks the instance to show itself.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxURLs = 64;
    static constexpr qsizetype maxURLBytes = 16 * 1024;
    static constexpr qsizetype maxMessageBytes = 256 * 1024;
    static constexpr int readTimeoutMs = 5000;

    // `stateDirectory` keys the lock and the socket (normally AppPaths::stateRoot()).
    explicit SingleInstance(const QString& stateDirectory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes both locks. False when another live process holds either. A folder where no lock
    // can be made (a read-only state folder, a file system without locks) is no reason to
    // refuse: the other lock still decides, and nothing can be written there either. Needs no
    // application object.
    bool tryLock();
    // Listens for later processes (the lock must be held); needs the application object.
    bool listen();
    // Both.
    bool becomePrimary() { return tryLock() && listen(); }
    // Closes the socket (before the application object goes); the lock stays held.
    void stopListening();
    bool isLocked() const { return m_locked; }
    // After a refused tryLock(): only the state folder's lock was held, so its owner runs with
    // another runtime folder (another user, a sudo shell) and cannot be reached by forward().
    bool ownerElsewhere() const { return m_ownerElsewhere; }
    bool isPrimary() const { return m_server != nullptr; }

    // How long a later process waits for the running one by default: a running instance
    // still starting, on a busy machine, takes seconds to answer.
    static constexpr int forwardTimeoutMs = 15000;

    // Hands `urls` to the running instance and waits for its answer, retrying while it is
    // still starting. True when it took them.
    bool forward(const QList<QUrl>& urls, int timeoutMs = forwardTimeoutMs) const;

    QString lockPath() const;
    // The lock file inside the state directory.
    QString stateLockPath() const;
    QString socketPath() const;

    // The per-user folder of lock and socket: $XDG_RUNTIME_DIR, else Qt's private runtime folder.
    static QString runtimeDirectory();
    // The message on the wire: one URL per line in encoded form, then an empty line. A URL
    // longer than maxURLBytes is cut to one byte more.
    static QByteArray encode(const QList<QUrl>& urls);
    // What a receiver keeps of a complete message, and how many links it left out for
    // their length.
    struct Received
    {
        QList<QUrl> urls;
        int tooLong = 0;
    };
    static Received receive(const QByteArray& message);
    static QList<QUrl> decode(const QByteArray& message) { return receive(message).urls; }
    // Whether a link is too long to be opened, wherever it came from.
    static bool isTooLong(const QUrl& url);
    // Whether a received URL may be opened: quillex:, or file: on this host.
    static bool isAcceptable(const QUrl& url);

signals:
    // Every accepted message, in arrival order (empty: show yourself).
    void urlsReceived(const QList<QUrl>& urls);
    // Links of an accepted message left unopened for their length; before urlsReceived().
    void tooLongRefused(int count);

private:
    void onNewConnection();
    void readFrom(QLocalSocket* socket);

    QString m_key;
    QString m_stateDirectory;
    // Either may be absent where it could not be made.
    std::unique_ptr<OwnerLock> m_lock;
    std::unique_ptr<OwnerLock> m_stateLock;
    bool m_locked = false;
    bool m_ownerElsewhere = false;
    QLocalServer* m_server = nullptr;
};
