/*
 * Joins a fixed release number and a compile-time build number into the version text.
 */
#include "core/AppVersion.h"

#ifndef QUILLEX_BUILD_NUMBER
// Must be a string literal, because QStringLiteral below takes it at compile time.
#define QUILLEX_BUILD_NUMBER "dev"
#endif

namespace AppVersion {

QString marketing()
{
    return QStringLiteral("1.1.2");
}

QString buildFrom(const QString& raw)
{
    // An empty number or a bare "1" counts as none given.
    if (raw.isEmpty() || raw == QLatin1String("1"))
        return QStringLiteral("dev");
    return raw;
}

QString build()
{
    return buildFrom(QStringLiteral(QUILLEX_BUILD_NUMBER));
}

QString displayFor(const QString& b)
{
    if (b == QLatin1String("dev"))
        return marketing();
    return marketing() + QStringLiteral(" (") + b + QLatin1Char(')');
}

QString display()
{
    return displayFor(build());
}

} // namespace AppVersion
