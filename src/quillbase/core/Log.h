#pragma once

#include <QString>

// The application's one diagnostic log, $XDG_STATE_HOME/Quillex/word.log:
// "[" ISO-8601 UTC time "] " message, one line per call, append only. A message is cut at
// maxMessageLength characters, and the file starts over past rotateAtBytes, the one before
// kept beside it as word.log.1: whatever the program is handed, the log stays bounded.
namespace WordBridge {

inline constexpr qsizetype maxMessageLength = 8 * 1024;
inline constexpr qint64 rotateAtBytes = 4 * 1024 * 1024;

// Path of the log file; creates its folder when missing.
QString logPath();
// Where the log before the current one is kept.
QString previousLogPath();

// The message as it goes into the log: the value of an Authorization header and a bearer
// token are replaced by "[redacted]".
QString redacted(const QString& message);

// `text` when it has at most `maxLength` characters; otherwise its start, never cut inside a
// character, followed by how long the whole was.
QString excerpt(const QString& text, qsizetype maxLength);

// Appends one line. Never fails towards the caller. Never pass secrets.
void log(const QString& message);

} // namespace WordBridge
