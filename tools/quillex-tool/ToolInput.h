#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The one text argument of a command, or all of standard input (UTF-8) when it is absent
// or "-" (without its final line break); nothing when there are more arguments.
std::optional<QString> toolTextArgument(const QStringList& args);
