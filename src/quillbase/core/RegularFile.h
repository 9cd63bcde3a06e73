#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads files named from outside the program. Opening never waits on what the path names:
// a FIFO, a device or a terminal is refused without blocking, and so is anything but a
// regular file (checked on the open file, not on the path, which may change in between).
// Any thread.
namespace RegularFile {

// The whole file when it is a regular file of at most `maxBytes`; nothing otherwise.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes);

// The same file as UTF-8 text; nothing as well when its bytes are not UTF-8.
std::optional<QString> readText(const QString& path, qint64 maxBytes);

} // namespace RegularFile
