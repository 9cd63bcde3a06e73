#include "core/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString stateRoot()
{
    const QString env = qEnvironmentVariable("QUILLEX_STATE_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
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

} // namespace AppPaths
