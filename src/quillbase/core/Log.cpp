#include "core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <fcntl.h>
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

void log(const QString& message)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QByteArray line = (QLatin1Char('[') + time + QStringLiteral("] ") + redacted(message) + QLatin1Char('\n')).toUtf8();
    const QByteArray path = QFile::encodeName(logPath());

    // One write per line with O_APPEND, serialised in this process, so lines from
    // several threads (or processes) never cut into each other.
    static QMutex lock;
    QMutexLocker locker(&lock);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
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
