/*
 * Keeps the list of failed model files in memory and in step with a JSON array on disk. Lookups
 * and additions both take the lock and first call refreshLocked(), which merges the record file
 * into the list when its path or version differs from the last one seen. An addition then prunes
 * the list and writes all of it back. New entries go to the end of the list, and the size limit
 * cuts from the front.
 */
#include "engines/ModelLoadFailures.h"

#include "core/AppPaths.h"
#include "core/RegularFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// 64-bit numbers as text: a JSON number would lose the low bits of an inode.
QString number(quint64 value)
{
    return QString::number(value);
}

// Only text counts: toString() gives an empty string for a missing key or a bare JSON number, so
// "42" is read while 42 without quotes gives nothing, as does "-1".
std::optional<quint64> unsignedIn(const QJsonObject& entry, const char* key)
{
    bool ok = false;
    const quint64 value = entry.value(QLatin1String(key)).toString().toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<qint64> signedIn(const QJsonObject& entry, const char* key)
{
    bool ok = false;
    const qint64 value = entry.value(QLatin1String(key)).toString().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

ModelLoadFailures& ModelLoadFailures::shared()
{
    static ModelLoadFailures record;
    return record;
}

ModelLoadFailures::ModelLoadFailures(const QString& file) : m_fixedFile(file)
{
}

QString ModelLoadFailures::file() const
{
    return m_fixedFile.isEmpty() ? AppPaths::stateRoot() + QStringLiteral("/model-load-failures.json") : m_fixedFile;
}

std::optional<QString> ModelLoadFailures::reason(const QString& path, const FileVersion& version)
{
    const QMutexLocker guard(&m_lock);
    refreshLocked();
    for (const Entry& entry : std::as_const(m_entries)) {
        // Both must match, so a file replaced under the same path is not held to its predecessor's
        // failure.
        if (entry.path == path && entry.version == version)
            return entry.reason;
    }
    return std::nullopt;
}

SafeFile::Written ModelLoadFailures::remember(const QString& path, const FileVersion& version, const QString& reason)
{
    const QMutexLocker guard(&m_lock);
    refreshLocked();
    // Drops an earlier failure of this path whatever its version, so the path's new entry moves to
    // the end and is the last to be cut.
    m_entries.removeIf([&](const Entry& entry) { return entry.path == path; });
    m_entries.append(Entry{path, version, reason.left(maxReasonLength)});
    // Files replaced or removed since they failed need no memory.
    m_entries.removeIf([](const Entry& entry) { return FileVersion::of(entry.path) != entry.version; });
    if (m_entries.size() > maxEntries)
        m_entries.remove(0, m_entries.size() - maxEntries);

    const QString target = file();
    // The list is already updated here, so reason() can work from it in this process although
    // nothing is written.
    if (m_unreadable)
        return {QStringLiteral("cannot read ") + target + QStringLiteral(", left as it is")};

    QJsonArray list;
    for (const Entry& entry : std::as_const(m_entries)) {
        list.append(QJsonObject{
            {QStringLiteral("path"), entry.path},
            {QStringLiteral("device"), number(entry.version.device)},
            {QStringLiteral("inode"), number(entry.version.inode)},
            {QStringLiteral("size"), QString::number(entry.version.size)},
            {QStringLiteral("changedNs"), QString::number(entry.version.changedNs)},
            {QStringLiteral("modifiedNs"), QString::number(entry.version.modifiedNs)},
            {QStringLiteral("reason"), entry.reason},
        });
    }
    AppPaths::ensurePrivate(QFileInfo(target).absolutePath());
    const SafeFile::Written written =
        SafeFile::write(target, QJsonDocument(list).toJson(QJsonDocument::Indented), SafeFile::Access::ownerOnly);
    // Takes the file just written as the one loaded, so the next refreshLocked() does not read
    // back what this process already holds.
    if (written) {
        m_loadedFrom = target;
        m_loadedVersion = FileVersion::of(target);
    }
    return written;
}

// Reads the record again when it is another file or has changed (another process wrote
// it); what was learnt in this process is kept beside it.
void ModelLoadFailures::refreshLocked()
{
    const QString target = file();
    // Taken before the content is read: if the file changes in between, the next call sees another
    // version and reads again.
    const std::optional<FileVersion> version = FileVersion::of(target);
    if (m_loaded && target == m_loadedFrom && version == m_loadedVersion)
        return;
    // Noted before the outcome is known, so an unreadable record is not tried again, and
    // m_unreadable stays set, until its path or version changes.
    m_loaded = true;
    m_loadedFrom = target;
    m_loadedVersion = version;
    m_unreadable = false;
    if (!version)
        return;
    const auto bytes = RegularFile::load(target, maxFileBytes);
    const QJsonDocument document = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
    // A failed load, broken JSON and a top level other than an array all end here, since the first
    // two leave a null document.
    if (!document.isArray()) {
        m_unreadable = true;
        return;
    }
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const auto device = unsignedIn(entry, "device");
        const auto inode = unsignedIn(entry, "inode");
        const auto size = signedIn(entry, "size");
        const auto changed = signedIn(entry, "changedNs");
        const auto modified = signedIn(entry, "modifiedNs");
        const QString reason = entry.value(QStringLiteral("reason")).toString().left(maxReasonLength);
        if (path.isEmpty() || !device || !inode || !size || !changed || !modified)
            continue; // an entry that says nothing sure is no reason to refuse a file
        // Filled by position: the last two values have the same type, so swapping them would
        // compile but no version would match.
        const FileVersion read{*device, *inode, *size, *changed, *modified};
        const bool known = std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry& e) {
            return e.path == path && e.version == read;
        });
        if (!known)
            m_entries.append(Entry{path, read, reason});
    }
    // Entries from the file stand behind those already held: 20 held and 20 new make 40, so the
    // first 8 held are cut.
    if (m_entries.size() > maxEntries)
        m_entries.remove(0, m_entries.size() - maxEntries);
}
