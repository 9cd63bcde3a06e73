/*
 * Works out the application's folders from environment, stored setting and platform locations, and
 * creates them on request. The history and image paths build on stateRoot, so one override moves
 * both, while the cache folder ignores it.
 */
#include "core/AppPaths.h"

#include "core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace AppPaths {

namespace {

QString absoluteDir(const QString& path)
{
    // From /home/u, "data/../state/" becomes /home/u/state.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString stateRoot()
{
    const QString env = qEnvironmentVariable("QUILLEX_STATE_DIR");
    if (!env.isEmpty())
        return absoluteDir(env);
    const QString stored = UserDefaults::standard().string(QStringLiteral("QuillexStateDir")).value_or(QString());
    if (!stored.isEmpty())
        return absoluteDir(stored);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Quillex");
}

QString historyFile()
{
    return stateRoot() + QStringLiteral("/history.json");
}

QString imagesDir()
{
    return stateRoot() + QStringLiteral("/images");
}

QString cacheDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/Quillex");
}

void ensure(const QString& dir)
{
    QDir().mkpath(dir);
}

void ensurePrivate(const QString& dir)
{
    const QFileInfo info(dir);
    if (info.exists())
        return;
    // Parents get the default permissions. The last folder is made by mkdir with its mode, so it
    // is never open to others, even briefly.
    QDir().mkpath(info.absolutePath());
    ::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700);
}

} // namespace AppPaths
