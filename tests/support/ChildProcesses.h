#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

// What a test's children leave behind: once adopting, daemons that detach from a child
// (a bus launched on the side, say) become children of the test process itself.
namespace ChildProcesses {

inline void adoptOrphans()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

struct Child
{
    int pid;
    QString name;
};

inline QList<Child> list()
{
    QList<Child> children;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields.at(1) == self)
            children.append({entry.toInt(), line.mid(open + 1, close - open - 1)});
    }
    return children;
}

// The children whose names start with one of `names`, each ended.
inline QStringList endNamed(const QStringList& names)
{
    QStringList ended;
    for (const Child& c : list()) {
        for (const QString& n : names) {
            if (c.name.startsWith(n)) {
                ::kill(c.pid, SIGTERM);
                ended.append(c.name);
                break;
            }
        }
    }
    return ended;
}

} // namespace ChildProcesses
