#pragma once

#include <QString>

// The application's one diagnostic log, $XDG_STATE_HOME/Quillex/word.log:
// "[" ISO-8601 UTC time "] " message, one line per call, append only.
namespace WordBridge {

// Path of the log file; creates its folder when missing.
QString logPath();

// The message as it goes into the log: the value of an Authorization header and a bearer
// token are replaced by "[redacted]".
QString redacted(const QString& message);

// Appends one line. Never fails towards the caller. Never pass secrets.
void log(const QString& message);

} // namespace WordBridge
