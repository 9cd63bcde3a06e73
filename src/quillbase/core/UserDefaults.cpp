/*
 * Keeps a JSON object in memory in step with its file. Reading a value takes the lock, compares
 * the file's stamp with the last one seen and parses the file again only when they differ. The
 * setters and remove() all go through write(), which refreshes first, records the change as
 * unsaved, applies it to the values and writes the whole object out. Unsaved changes are laid over
 * whatever a reload brings in and are dropped only after a successful write. Methods ending in
 * Locked expect the caller to hold m_lock, which is not recursive.
 */
#include "core/UserDefaults.h"

#include "core/Log.h"
#include "core/SafeFile.h"
#include "l10n/L10n.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QStandardPaths>

#include <sys/stat.h>

UserDefaults::UserDefaults(const QString& filePath) : m_path(filePath) {}

QString UserDefaults::standardFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Quillex/defaults.json");
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

// A file that stat() can't reach gives the default stamp, so a missing file compares equal from
// one call to the next and causes no reload.
UserDefaults::Stamp UserDefaults::stampOfFile() const
{
    struct stat st{};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    // The inode tells a file replaced by rename from the old one even when size and time agree.
    // Seconds are scaled to nanoseconds: 2 s and 5 ns give 2000000005.
    return {true, qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void UserDefaults::refreshLocked() const
{
    const Stamp now = stampOfFile();
    if (m_loaded && now == m_stamp)
        return;
    m_loaded = true;
    // This stamp was taken before the file is read, so a change that lands during the read still
    // shows as a difference next time.
    m_stamp = now;
    // Emptied first, because readFileLocked() returns early for a missing, blank or unreadable
    // file and old values would otherwise live on.
    m_values = {};
    m_unreadable = false;
    readFileLocked(now.exists);
    // Changes that could not be written yet stay in effect.
    for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it) {
        if (it->isUndefined())
            m_values.remove(it.key());
        else
            m_values.insert(it.key(), *it);
    }
}

void UserDefaults::readFileLocked(bool exists) const
{
    if (!exists)
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = true; // there but not readable: never replaced without a copy
        return;
    }
    const QByteArray bytes = file.readAll();
    // A blank file counts as an empty object and not as unreadable, so the next write replaces it
    // without keeping a copy.
    if (bytes.trimmed().isEmpty())
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON with an array at the top is unreadable here too, since there are no keys to take
    // from it.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        m_unreadable = true;
        return;
    }
    m_values = doc.object();
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_lock);
    refreshLocked();
    return m_values.contains(key);
}

QJsonValue UserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_lock);
    refreshLocked();
    return m_values.value(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    // toInteger() gives its fallback for fractions and out-of-range values: two different
    // fallbacks agree only for a true integer.
    const qint64 a = v.toInteger(0);
    const qint64 b = v.toInteger(1);
    // 19.5 gives 0 and 1 and is refused; 19 gives 19 both times.
    if (a != b)
        return std::nullopt;
    return a;
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    // Without this flag the decoder would skip invalid characters and return bytes nobody stored.
    auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

bool UserDefaults::setString(const QString& key, const QString& value)
{
    return write(key, QJsonValue(value));
}

bool UserDefaults::setBool(const QString& key, bool value)
{
    return write(key, QJsonValue(value));
}

bool UserDefaults::setInteger(const QString& key, qint64 value)
{
    return write(key, QJsonValue(value));
}

bool UserDefaults::setNumber(const QString& key, double value)
{
    return write(key, QJsonValue(value));
}

bool UserDefaults::setData(const QString& key, const QByteArray& value)
{
    return write(key, QJsonValue(QString::fromLatin1(value.toBase64())));
}

bool UserDefaults::remove(const QString& key)
{
    return write(key, std::nullopt);
}

// The one path for changes; a `value` of nullopt removes the key.
bool UserDefaults::write(const QString& key, const std::optional<QJsonValue>& value)
{
    QMutexLocker lock(&m_lock);
    // Start from what is on disk now, so a change made by another process survives.
    refreshLocked();
    const QJsonValue stored = value.value_or(QJsonValue(QJsonValue::Undefined));
    // Recorded before the write is tried, so a failure leaves the change pending. A later change
    // to the same key takes its place.
    m_unsaved.insert(key, stored);
    if (value)
        m_values.insert(key, *value);
    else
        m_values.remove(key);
    return writeFileLocked();
}

bool UserDefaults::retryFailedWrite()
{
    QMutexLocker lock(&m_lock);
    if (m_unsaved.isEmpty())
        return true;
    refreshLocked();
    return writeFileLocked();
}

bool UserDefaults::writeFileLocked()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_unreadable) {
        // Never replace a file we could not read without keeping a copy of it.
        const QString aside = QFileInfo(m_path).absolutePath() + QStringLiteral("/defaults.unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QStringLiteral(".json");
        if (!QFile::exists(aside) && !SafeFile::copy(m_path, aside)) {
            WordBridge::log(QStringLiteral("设置文件无法解析，也无法另存副本，未覆盖：") + m_path);
            return failed(L(QStringLiteral("无法先另存一份无法解析的旧文件")));
        }
        WordBridge::log(QStringLiteral("设置文件无法解析，已另存为 ") + aside);
        // Cleared as soon as the copy exists: if the write below fails, a retry doesn't copy the
        // same file again while its stamp is unchanged.
        m_unreadable = false;
    }

    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    if (const auto written = SafeFile::write(m_path, bytes); !written)
        return failed(written.error);
    // Taking the new stamp spares the next read from parsing what was just written.
    m_stamp = stampOfFile();
    m_unsaved.clear();
    // Also ends the streak of failures, so the next one is logged again.
    m_lastError.clear();
    return true;
}

// Logs the first failure of a streak; `reason` is already in the user's language.
bool UserDefaults::failed(const QString& reason)
{
    const QString message = QStringLiteral("保存 ") + m_path + QStringLiteral(" 失败：") + reason;
    if (m_lastError.isEmpty())
        WordBridge::log(message);
    m_lastError = L(message);
    return false;
}

QString UserDefaults::lastWriteError() const
{
    QMutexLocker lock(&m_lock);
    return m_lastError;
}
