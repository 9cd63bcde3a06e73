#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <optional>

// The user's settings and the program's one-shot flags: one JSON object in a file,
// $XDG_CONFIG_HOME/Quillex/defaults.json for the standard instance. Reads are typed:
// a value of another type reads as absent, so callers fall back to their default without
// touching the file. Every change rewrites the file atomically at once. Another process
// may edit the file: a changed file is read again before the next read or write.
// A change whose write fails stays in effect in memory (also over a file read again) and
// goes out with the next write that succeeds; the failure is logged once per streak.
// Thread-safe.
class UserDefaults
{
public:
    explicit UserDefaults(const QString& filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The process-wide instance over the standard file.
    static UserDefaults& standard();
    static QString standardFilePath();

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    QJsonValue value(const QString& key) const; // undefined when absent

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // Whole numbers only: 19 reads, 19.5 and "19" do not.
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    // Bytes stored as a base64 string; a string that is not base64 reads as absent.
    std::optional<QByteArray> data(const QString& key) const;

    // Each returns whether the file was written (see lastWriteError() when it was not).
    bool setString(const QString& key, const QString& value);
    bool setBool(const QString& key, bool value);
    bool setInteger(const QString& key, qint64 value);
    bool setNumber(const QString& key, double value);
    bool setData(const QString& key, const QByteArray& value);
    bool remove(const QString& key);

    // Why the last write failed, for the user ("保存 <path> 失败：<reason>", localised);
    // empty after a write that succeeded.
    QString lastWriteError() const;
    // Writes the changes a failed write kept in memory (before quitting: the disk may have
    // room again); true when there were none or they are written now.
    bool retryFailedWrite();

private:
    struct Stamp
    {
        bool exists = false;
        qint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    Stamp stampOfFile() const;
    void refreshLocked() const;
    void readFileLocked(bool exists) const;
    bool write(const QString& key, const std::optional<QJsonValue>& value);
    bool writeFileLocked();
    bool failed(const QString& reason);

    const QString m_path;
    mutable QMutex m_lock;
    mutable QJsonObject m_values;
    mutable Stamp m_stamp;
    mutable bool m_loaded = false;
    // The file on disk could not be parsed: it is copied aside before it is replaced.
    mutable bool m_unreadable = false;
    // Changes not written yet, laid over what the file holds (undefined: removed).
    QHash<QString, QJsonValue> m_unsaved;
    QString m_lastError;
};
