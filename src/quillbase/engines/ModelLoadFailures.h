#pragma once

#include "core/FileVersion.h"
#include "core/SafeFile.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// Model files the runtime refused to load for what they hold, remembered per file version
// (device, inode, size, change and modification times) in stateRoot/model-load-failures.json
// and so across runs: such a file is not the model until it is replaced, whatever its
// structure looks like. A replaced or removed file is forgotten. Any thread.
class ModelLoadFailures
{
public:
    // At most this many files are remembered (the oldest go first); the file is read up to
    // maxFileBytes.
    static constexpr qsizetype maxEntries = 32;
    static constexpr qint64 maxFileBytes = 256 * 1024;
    static constexpr qsizetype maxReasonLength = 1000;

    // The process's record, in the state folder as it is at each call.
    static ModelLoadFailures& shared();
    // A record kept in `file` (tests).
    explicit ModelLoadFailures(const QString& file);
    ModelLoadFailures(const ModelLoadFailures&) = delete;
    ModelLoadFailures& operator=(const ModelLoadFailures&) = delete;

    // The runtime's reason the file at `path` in `version` did not load; nothing when that
    // version never failed.
    std::optional<QString> reason(const QString& path, const FileVersion& version);

    // Remembers that the file at `path` in `version` failed to load for `reason`. Kept in
    // memory in any case; the outcome of writing the record. A record file that exists but
    // could not be read is never overwritten.
    SafeFile::Written remember(const QString& path, const FileVersion& version, const QString& reason);

    // Where the record is kept now.
    QString file() const;

private:
    ModelLoadFailures() = default;

    struct Entry
    {
        QString path;
        FileVersion version;
        QString reason;
    };

    void refreshLocked();

    QMutex m_lock;
    QString m_fixedFile; // empty: the state folder's
    bool m_loaded = false;
    QString m_loadedFrom;
    std::optional<FileVersion> m_loadedVersion;
    bool m_unreadable = false; // the record file exists but is not ours to overwrite
    QList<Entry> m_entries;
};
