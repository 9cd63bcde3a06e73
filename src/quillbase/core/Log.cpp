#include "core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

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

// The log file itself: never what a link in its place points at, never a FIFO or device.
int openLog(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void log(const QString& message)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QByteArray line
        = (QLatin1Char('[') + time + QStringLiteral("] ") + excerpt(redacted(message), maxMessageLength) + QLatin1Char('\n'))
              .toUtf8();
    const QByteArray path = QFile::encodeName(logPath());

    // One write per line with O_APPEND, serialised in this process, so lines from
    // several threads (or processes) never cut into each other.
    static QMutex lock;
    QMutexLocker locker(&lock);
    int fd = openLog(path);
    if (fd < 0)
        return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && opened.st_size > 0 && opened.st_size + line.size() > rotateAtBytes) {
        // Only the file this call opened moves aside: another process may have started
        // the next one already.
        struct stat named {};
        if (::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::rename(path.constData(), QFile::encodeName(previousLogPath()).constData());
        ::close(fd);
        fd = openLog(path);
        if (fd < 0)
            return;
    }
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n <= 0)
            break;
        data += n;
        left -= n;
    }
    ::close(fd);
}

} // namespace WordBridge
