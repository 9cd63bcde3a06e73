#include "core/Log.h"

#include "core/SafeFile.h"
#include "l10n/L10n.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WordBridge {

QString logPath()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    const QString dir = base + QStringLiteral("/Quillex");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/word.log");
}

QString previousLogPath()
{
    return logPath() + QStringLiteral(".1");
}

QString redacted(const QString& message)
{
    // A safety net behind the rule that callers never log credentials: the value of an
    // Authorization header and a bearer token never reach the file.
    if (!message.contains(QLatin1String("authorization"), Qt::CaseInsensitive)
        && !message.contains(QLatin1String("bearer"), Qt::CaseInsensitive))
        return message;
    static const QRegularExpression header(QStringLiteral("\\b(authorization\\s*[:=]\\s*)[^\\r\\n]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("\\b(bearer\\s+)[^\\s\"',;]+"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = message;
    out.replace(header, QStringLiteral("\\1[redacted]"));
    out.replace(bearer, QStringLiteral("\\1[redacted]"));
    return out;
}

QString excerpt(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype kept = maxLength;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("…（截断，共 ") + QString::number(text.size()) + QStringLiteral(" 字符）");
}

namespace {

struct Opened
{
    int fd = -1;
    std::optional<LogFailure> failure;
};

// The log file itself: never what a link in its place points at, never a FIFO or device.
Opened openLog(const QByteArray& path, int create = O_CREAT)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | create | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return {-1, LogFailure{LogFailure::Kind::link, error}};
        return {-1, LogFailure{error == ENXIO ? LogFailure::Kind::notAFile : LogFailure::Kind::cannotOpen, error}};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {-1, LogFailure{LogFailure::Kind::notAFile, 0}};
    }
    return {fd, std::nullopt};
}

// Appends the line; why not, when it could not.
std::optional<LogFailure> append(const QByteArray& line)
{
    const QByteArray path = QFile::encodeName(logPath());

    // One write per line with O_APPEND, serialised in this process, so lines from
    // several threads (or processes) never cut into each other.
    static QMutex lock;
    QMutexLocker locker(&lock);
    Opened opened = openLog(path);
    if (opened.fd < 0)
        return opened.failure;
    int fd = opened.fd;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size + line.size() > rotateAtBytes) {
        // Only the file this call opened moves aside: another process may have started
        // the next one already.
        struct stat named {};
        if (::lstat(path.constData(), &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino)
            ::rename(path.constData(), QFile::encodeName(previousLogPath()).constData());
        ::close(fd);
        opened = openLog(path);
        if (opened.fd < 0)
            return opened.failure;
        fd = opened.fd;
    }
    const char* data = line.constData();
    qsizetype left = line.size();
    std::optional<LogFailure> failed;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = LogFailure{LogFailure::Kind::cannotWrite, n < 0 ? errno : EIO};
            break;
        }
        data += n;
        left -= n;
    }
    ::close(fd);
    return failed;
}

struct Health
{
    QMutex lock;
    std::optional<LogFailure> failure;
    quint64 outages = 0;
    QMutex observerLock; // held while the observer runs, so that clearing it waits for a call
    std::function<void(const LogFailure&)> observer;
};

Health& health()
{
    static Health state;
    return state;
}

// Keeps the outcome of one attempt; the start of an outage is told.
void record(std::optional<LogFailure> failed)
{
    Health& h = health();
    {
        QMutexLocker guard(&h.lock);
        if (!failed) {
            h.failure.reset();
            return;
        }
        if (h.failure)
            return; // told when it began
        failed->outage = ++h.outages;
        h.failure = failed;
    }
    QMutexLocker guard(&h.observerLock);
    if (h.observer)
        h.observer(*failed);
}

} // namespace

void log(const QString& message)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QByteArray line
        = (QLatin1Char('[') + time + QStringLiteral("] ") + excerpt(redacted(message), maxMessageLength) + QLatin1Char('\n'))
              .toUtf8();
    record(append(line));
}

std::optional<LogFailure> failure()
{
    Health& h = health();
    QMutexLocker guard(&h.lock);
    return h.failure;
}

void setFailureObserver(std::function<void(const LogFailure&)> observer)
{
    Health& h = health();
    QMutexLocker guard(&h.observerLock);
    h.observer = std::move(observer);
}

void checkLog()
{
    const Opened opened = openLog(QFile::encodeName(logPath()), 0);
    if (opened.fd >= 0) {
        ::close(opened.fd);
        return;
    }
    if (opened.failure && opened.failure->error != ENOENT) // made by the first line
        record(opened.failure);
}

QString describe(const LogFailure& failure)
{
    QString reason;
    switch (failure.kind) {
    case LogFailure::Kind::link:
        reason = L(QStringLiteral("它是一个链接"));
        break;
    case LogFailure::Kind::notAFile:
        reason = L(QStringLiteral("它不是普通文件"));
        break;
    case LogFailure::Kind::cannotOpen:
    case LogFailure::Kind::cannotWrite:
        reason = SafeFile::reason(failure.error);
        break;
    }
    return L(QStringLiteral("诊断日志写不进去（") + reason + QStringLiteral("），之后的记录会丢失：") + logPath());
}

} // namespace WordBridge
