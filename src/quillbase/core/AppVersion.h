#pragma once

#include <QString>

namespace AppVersion {

QString marketing();   // "1.1.2"
QString build();       // the build number, "dev" when none was given
QString display();     // "1.1.2" or "1.1.2 (42)"

// For tests: the rule applied to a given build number.
QString buildFrom(const QString& raw);
QString displayFor(const QString& build);

} // namespace AppVersion
