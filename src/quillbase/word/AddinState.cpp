/*
 * Keeps a few facts about the Word add-in as text entries in one small file, with no copy in
 * memory. Each getter loads and parses the whole file, and each setter goes through store(), which
 * loads the entries, changes one and writes them all back. Because of that read and rewrite, two
 * overlapping setters could lose a change.
 */
#include "word/AddinState.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace WordBridge {

QString ribbonInboxDirectory()
{
    return QDir::homePath()
        + QStringLiteral("/Library/Containers/com.microsoft.Word/Data/Library/Application Support/Quillex/word");
}

QHash<QString, QString> readEntries(const QByteArray& bytes)
{
    QHash<QString, QString> entries;
    // Invalid bytes become U+FFFD.
    const QString text = QString::fromUtf8(bytes);
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "a=b=c" gives the key "a" with the value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        entries.insert(line.left(eq), line.mid(eq + 1));
    }
    return entries;
}

namespace AddinState {

namespace {

// A handful of short entries; a larger file is not ours.
constexpr qint64 stateLimit = 64 * 1024;

// These names are the keys in the file; under a changed name, entries already saved would no
// longer be found.
const QString kInstalled = QStringLiteral("installed");
const QString kSyncedLang = QStringLiteral("syncedLang");
const QString kAccessDenied = QStringLiteral("accessDenied");

// A missing key yields a null string, so it reads as false, as does any value other than "1".
bool flag(const QString& key)
{
    return load().value(key) == QLatin1String("1");
}

} // namespace

QString fileLocation()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = base + QStringLiteral("/Quillex");
    AppPaths::ensurePrivate(dir);
    return dir + QStringLiteral("/addin-state.txt");
}

QHash<QString, QString> load()
{
    // Read on the GUI thread at every check: it must never wait on what the path names.
    const std::optional<QByteArray> bytes = RegularFile::read(fileLocation(), stateLimit);
    return bytes ? readEntries(*bytes) : QHash<QString, QString>{};
}

// Entries under other keys are carried over unchanged. A key must not contain "=", and neither key
// nor value a line break, or the entry would read back differently.
void store(const QString& key, const std::optional<QString>& value)
{
    QHash<QString, QString> entries = load();
    if (value)
        entries.insert(key, *value);
    else
        entries.remove(key);
    QStringList lines;
    lines.reserve(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        lines.append(it.key() + QLatin1Char('=') + it.value());
    // QHash has no fixed order; sorting makes equal entries give identical bytes.
    std::sort(lines.begin(), lines.end());
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // A failed write is only logged: the caller is not told, and later reads do not see the new
    // value.
    if (const auto written = SafeFile::write(fileLocation(), bytes, SafeFile::Access::ownerOnly); !written)
        WordBridge::log(QStringLiteral("保存 ") + fileLocation() + QStringLiteral(" 失败：") + written.error);
}

bool installed()
{
    return flag(kInstalled);
}

void setInstalled(bool value)
{
    store(kInstalled, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// An entry with nothing after "=" gives an empty string, distinct from no entry at all.
std::optional<QString> syncedLanguage()
{
    const QHash<QString, QString> entries = load();
    const auto it = entries.constFind(kSyncedLang);
    if (it == entries.constEnd())
        return std::nullopt;
    return *it;
}

// Passing nothing drops the entry, so the next unforced language sync no longer counts as done.
void setSyncedLanguage(const std::optional<QString>& value)
{
    store(kSyncedLang, value);
}

bool accessDenied()
{
    return flag(kAccessDenied);
}

void setAccessDenied(bool value)
{
    store(kAccessDenied, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace AddinState
} // namespace WordBridge
