#include "platform/SingleInstance.h"

#include "core/Log.h"
#include "platform/OwnerLock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

const QByteArray okReply = QByteArrayLiteral("ok\n");

QString keyFor(const QString& stateDirectory)
{
    QString dir = QFileInfo(stateDirectory).canonicalFilePath();
    if (dir.isEmpty())
        dir = QDir::cleanPath(QFileInfo(stateDirectory).absoluteFilePath());
    return QString::fromLatin1(QCryptographicHash::hash(dir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance(const QString& stateDirectory, QObject* parent)
    : QObject(parent)
    , m_key(keyFor(stateDirectory))
    , m_stateDirectory(stateDirectory)
{
}

SingleInstance::~SingleInstance()
{
    stopListening();
}

void SingleInstance::stopListening()
{
    if (!m_server)
        return;
    m_server->close(); // removes the socket file
    delete m_server;
    m_server = nullptr;
}

QString SingleInstance::runtimeDirectory()
{
    // Qt checks that $XDG_RUNTIME_DIR is ours and private, and otherwise makes a private
    // folder of its own; never the shared temporary folder.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::lockPath() const
{
    return runtimeDirectory() + QStringLiteral("/quillex-") + m_key + QStringLiteral(".lock");
}

QString SingleInstance::stateLockPath() const
{
    return m_stateDirectory + QStringLiteral("/.quillex.lock");
}

QString SingleInstance::socketPath() const
{
    return runtimeDirectory() + QStringLiteral("/quillex-") + m_key + QStringLiteral(".sock");
}

bool SingleInstance::tryLock()
{
    if (m_locked)
        return true;
    // Taken in this order by every process; one refused lets go of what it took.
    std::unique_ptr<OwnerLock> locks[] = {std::make_unique<OwnerLock>(lockPath()),
                                          std::make_unique<OwnerLock>(stateLockPath())};
    m_ownerElsewhere = false;
    for (std::unique_ptr<OwnerLock>& lock : locks) {
        switch (lock->take()) {
        case OwnerLock::Outcome::taken:
            break;
        case OwnerLock::Outcome::held:
            m_ownerElsewhere = &lock == &locks[1] && locks[0];
            return false;
        case OwnerLock::Outcome::unavailable:
            // No lock can be made there (a read-only or full state folder, a file system
            // without locks): the other lock still decides, nothing can be saved there
            // either, and the program may still start and show what is stored.
            WordBridge::log(QStringLiteral("单实例：无法建锁 ") + lock->path() + QStringLiteral("：")
                            + qt_error_string(lock->error()));
            lock.reset();
            break;
        }
    }
    m_lock = std::move(locks[0]);
    m_stateLock = std::move(locks[1]);
    m_locked = true;
    return true;
}

bool SingleInstance::listen()
{
    if (m_server)
        return true;
    if (!m_locked)
        return false;
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock: a socket file still there was left by a process that died.
    QLocalServer::removeServer(socketPath());
    if (!server->listen(socketPath())) {
        WordBridge::log(QStringLiteral("单实例：无法监听 ") + socketPath() + QStringLiteral("：") + server->errorString());
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    m_server = server;
    return true;
}

QByteArray SingleInstance::encode(const QList<QUrl>& urls)
{
    QByteArray message;
    for (const QUrl& url : urls) {
        // Enough for the receiver to tell that it is too long, and no more.
        message += url.toEncoded().left(maxURLBytes + 1);
        message += '\n';
    }
    message += '\n';
    return message;
}

bool SingleInstance::isAcceptable(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("quillex"))
        return true;
    if (scheme == QLatin1String("file")) {
        const QString host = url.host();
        return (host.isEmpty() || host == QLatin1String("localhost")) && !url.path().isEmpty();
    }
    return false;
}

bool SingleInstance::isTooLong(const QUrl& url)
{
    return url.toEncoded().size() > maxURLBytes;
}

SingleInstance::Received SingleInstance::receive(const QByteArray& message)
{
    Received received;
    for (const QByteArray& line : message.split('\n')) {
        if (line.isEmpty())
            continue;
        if (received.urls.size() + received.tooLong >= maxURLs)
            break;
        if (line.size() > maxURLBytes) {
            ++received.tooLong;
            continue;
        }
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (isAcceptable(url))
            received.urls.append(url);
    }
    return received;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A peer that never finishes its message does not hold the socket for long.
        QTimer::singleShot(readTimeoutMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("quillexBuffer").toByteArray();
    buffer += socket->readAll();
    if (buffer.size() > maxMessageBytes) {
        WordBridge::log(QStringLiteral("单实例：消息过长，已丢弃"));
        socket->setProperty("quillexBuffer", QByteArray());
        socket->abort();
        return;
    }
    // The message ends with an empty line: "\n\n", or a lone "\n" for an empty list.
    const bool complete = buffer == "\n" || buffer.endsWith("\n\n");
    if (!complete) {
        socket->setProperty("quillexBuffer", buffer);
        return;
    }
    socket->setProperty("quillexBuffer", QByteArray());
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const Received received = receive(buffer);
    socket->write(okReply);
    socket->flush();
    socket->disconnectFromServer();
    if (received.tooLong > 0) {
        WordBridge::log(QStringLiteral("单实例：") + QString::number(received.tooLong) + QStringLiteral(" 个链接超过 ")
                        + QString::number(maxURLBytes / 1024) + QStringLiteral(" KB，未打开"));
        emit tooLongRefused(received.tooLong);
    }
    emit urlsReceived(received.urls);
}

bool SingleInstance::forward(const QList<QUrl>& urls, int timeoutMs) const
{
    const QByteArray message = encode(urls);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // The running instance may still be starting its listener.
            QThread::msleep(50);
            continue;
        }
        socket.write(message);
        if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        QByteArray reply;
        while (reply.size() < okReply.size() && !deadline.hasExpired()) {
            if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
            reply += socket.readAll();
        }
        reply += socket.readAll();
        return reply.startsWith(okReply);
    }
    return false;
}
