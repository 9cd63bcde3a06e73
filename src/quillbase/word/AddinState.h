#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace WordBridge {

// The add-in exchange folder inside Word's container:
// $HOME/Library/Containers/com.microsoft.Word/Data/Library/Application Support/Quillex/word.
// Only composes the path; writers create the folder when they need it.
QString ribbonInboxDirectory();

// The entries of a "key=value" text as the add-in's files are read: UTF-8 (invalid bytes
// replaced), split at any line break, empty lines and lines without "=" skipped, the key
// before the first "=", nothing trimmed, a later duplicate winning.
QHash<QString, QString> readEntries(const QByteArray& bytes);

// What the application knows of the Word template add-in, in addin-state.txt under
// $XDG_DATA_HOME/Quillex (whatever QUILLEX_STATE_DIR says): lines "key=value", sorted.
// Every read reads the file again; every write rewrites it atomically. Main thread only.
namespace AddinState {

// The file's path; creates its folder (errors ignored).
QString fileLocation();

// All entries of the file; empty when it cannot be read.
QHash<QString, QString> load();
// Rewrites the file with `key` set to `value`, or removed when there is none.
void store(const QString& key, const std::optional<QString>& value);

// The template add-in is installed in Word's startup folder (key installed = "1").
bool installed();
void setInstalled(bool value);
// The language last written to lang.txt, "zh" or "en" (key syncedLang).
std::optional<QString> syncedLanguage();
void setSyncedLanguage(const std::optional<QString>& value);
// The last write into Word's container was refused (key accessDenied = "1").
bool accessDenied();
void setAccessDenied(bool value);

} // namespace AddinState
} // namespace WordBridge
