#pragma once

#include <QString>

#include <functional>
#include <optional>

// The application's one diagnostic log, $XDG_STATE_HOME/Quillex/word.log:
// "[" ISO-8601 UTC time "] " message, one line per call, append only. A message is cut at
// maxMessageLength characters, and the file starts over past rotateAtBytes, the one before
// kept beside it as word.log.1: whatever the program is handed, the log stays bounded. A log
// that cannot be written is told (failure(), setFailureObserver()), never the caller.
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

// Why lines are not reaching the log: the file is a link or no regular file, cannot be
// opened, or a write failed (a full disk). One outage lasts until a line is written again.
struct LogFailure
{
    enum class Kind { link, notAFile, cannotOpen, cannotWrite };
    Kind kind = Kind::cannotWrite;
    int error = 0;      // the system's error number, when there is one
    quint64 outage = 0; // counts the outages of the process, from 1
};

// The outage under way; nothing while lines are written.
std::optional<LogFailure> failure();
// Called once when an outage begins, on the thread whose line was lost (any thread); set it
// empty to stop. Lines are lost silently otherwise: the caller never hears of them.
void setFailureObserver(std::function<void(const LogFailure&)> observer);
// Opens the log without writing (and without making it), so that a log that cannot be
// opened is known at start rather than at its first line.
void checkLog();
// The failure in a sentence of the language in force, with the log's path.
QString describe(const LogFailure& failure);

} // namespace WordBridge
