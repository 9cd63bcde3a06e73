#pragma once

#include <QByteArray>
#include <QString>

// Atomic writes to paths in shared folders such as /tmp: the data goes to a fresh
// exclusive temporary file beside the target, which is then renamed over the target.
// A symbolic link planted at the target is replaced, never followed (QSaveFile follows it).
namespace SafeFile {

// False when the folder is missing or not writable or the rename fails; the target is
// then unchanged.
bool write(const QString& path, const QByteArray& data);

// Copies a regular file's bytes the same way.
bool copy(const QString& source, const QString& target);

} // namespace SafeFile
