#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// File names as the file system has them: bytes, not always UTF-8. Qt reads them as UTF-8
// (QFile::decodeName, QCoreApplication::arguments(), QUrl::toLocalFile()) and turns every
// byte that is not into U+FFFD, after which the name opens nothing. In the text form used
// here each such byte b stays as the lone surrogate U+DC00 + b (as Python's surrogateescape
// keeps it), so the text turns back into the same bytes; valid UTF-8 reads as it always did.
// A file URL carries the bytes percent-encoded, which QUrl keeps as they are.
namespace NativePath {

// The text of a name's bytes, every byte kept.
QString decode(const QByteArray& bytes);
// The bytes of such a text; for text without kept bytes, its UTF-8 (as QFile::encodeName).
QByteArray encode(const QString& path);

// The file URL of an absolute path, its bytes kept. As QUrl::fromLocalFile() for a path of
// UTF-8.
QUrl fileURL(const QString& absolutePath);
// The local path of a file URL, its bytes kept; empty for any other URL.
QString fromURL(const QUrl& url);

// The command-line arguments, every byte kept.
QStringList arguments(int argc, char** argv);
// The working folder, every byte kept; empty when it has none (removed).
QString currentDirectory();

} // namespace NativePath
