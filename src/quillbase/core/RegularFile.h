#pragma once

#include "core/Expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads files named from outside the program. Opening never waits on what the path names:
// a FIFO, a device or a terminal is refused without blocking, and so is anything but a
// regular file (checked on the open file, not on the path, which may change in between).
// Paths are in NativePath's text form: a name that is not UTF-8 keeps its bytes.
// Any thread.
namespace RegularFile {

// Why a file was not read.
enum class Refusal {
    missing,    // nothing at the path
    link,       // a symbolic link, when links are not followed
    notRegular, // a FIFO, device, socket or folder
    tooLarge,   // more bytes than the bound, also when it grew while read
    unreadable, // no permission or a read error
    notUtf8,    // text only: bytes that are not UTF-8
};

// Whether a symbolic link at the path itself is followed. Files another program leaves in a
// shared folder are not: a link there could hand over any file the user can read.
enum class Links { follow, refuse };

// The whole file when it is a regular file of at most `maxBytes`; why not otherwise.
Expected<QByteArray, Refusal> load(const QString& path, qint64 maxBytes, Links links = Links::follow);
// The entry `name` of `folder`, where neither the folder's own entry nor the file may be a
// symbolic link: a link planted in the program's own folders leads nowhere else. A name
// that is not one plain entry ("a/b", "..") is refused as missing.
Expected<QByteArray, Refusal> loadIn(const QString& folder, const QString& name, qint64 maxBytes);
// The same file as UTF-8 text.
Expected<QString, Refusal> loadText(const QString& path, qint64 maxBytes, Links links = Links::follow);

// The refusal in a few words for the log.
QString reason(Refusal refusal);

// load() and loadText() following links, without the reason.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes);
std::optional<QString> readText(const QString& path, qint64 maxBytes);

} // namespace RegularFile
