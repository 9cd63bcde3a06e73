#include "stores/HistoryStore.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/PictureFile.h"
#include "core/RegularFile.h"
#include "core/SafeFile.h"
#include "core/UserDefaults.h"
#include "engines/TexoVocabulary.h"
#include "l10n/L10n.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kRepairV1 = QStringLiteral("QuillexLegacyRepairV1");
const QString kRepairV2 = QStringLiteral("QuillexLegacyRepairV2");

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

struct Decoded
{
    QList<HistoryItem> items;
    // Entries that could not be read; -1 when the file as a whole could not be.
    int unreadable = 0;
    // Entries that came under an id an earlier one had, and were given a new one.
    int renewed = 0;
};

// Keeps every entry that can be read: one bad entry must not hide the others. An id seen
// before is replaced: two entries under one id would be edited and deleted as one.
Decoded decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {{}, -1};
    Decoded decoded;
    const QJsonArray array = doc.array();
    decoded.items.reserve(array.size());
    QSet<QUuid> seen;
    seen.reserve(array.size());
    for (const QJsonValue& v : array) {
        std::optional<HistoryItem> item;
        if (v.isObject())
            item = HistoryItem::fromJson(v.toObject());
        if (item && (item->latex.size() > HistoryStore::maxEntryLength || item->plainText.size() > HistoryStore::maxEntryLength))
            item.reset();
        if (!item) {
            ++decoded.unreadable;
            continue;
        }
        if (seen.contains(item->id)) {
            item->id = QUuid::createUuid();
            ++decoded.renewed;
        }
        seen.insert(item->id);
        decoded.items.append(std::move(*item));
    }
    return decoded;
}

QString pictureName(const QUuid& id)
{
    return HistoryItem::idText(id) + QStringLiteral(".png");
}

// images/ is a folder of its own, not a link: a link would lead writes and deletes outside
// the state folder.
bool isOwnFolder(const QString& dir)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Deletes the entry `name` of the folder `dir`, opened without following a link; a link
// named so is removed itself, never what it points at.
void deletePicture(const QString& dir, const QString& name)
{
    const int folder = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        if (errno != ENOENT)
            WordBridge::log(QStringLiteral("历史图片 ") + name + QStringLiteral(" 未删除：") + dir
                            + QStringLiteral(" 不是普通文件夹"));
        return;
    }
    ::unlinkat(folder, QFile::encodeName(name).constData(), 0);
    ::close(folder);
}

// Writes the picture as a PNG named after the id; empty when written, else why not.
QString writePNG(const QImage& image, const QUuid& id, const QString& dir)
{
    AppPaths::ensurePrivate(dir);
    if (!isOwnFolder(dir))
        return L(QStringLiteral("图片文件夹 images 不是普通文件夹（可能是链接），图片不写进去"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return writer.errorString();
    return SafeFile::write(dir + QLatin1Char('/') + pictureName(id), bytes, SafeFile::Access::ownerOnly).error;
}

} // namespace

HistoryRepairs HistoryRepairs::standard(const LaTeXRepair::TokenReader& texoTokens)
{
    HistoryRepairs repairs;
    repairs.normalizeCommands = &LaTeXRepair::normalizeCommands;
    if (texoTokens) {
        repairs.mergedCommandSplitter = [texoTokens]() -> TextFix {
            const QSet<QString> known = LaTeXRepair::knownCommands(std::nullopt, texoTokens);
            if (known.isEmpty())
                return {};
            return [known](const QString& text) { return LaTeXRepair::splitMergedCommands(text, known); };
        };
    }
    return repairs;
}

HistoryStore::HistoryStore(const QString& directory, QObject* parent)
    : HistoryStore(directory, UserDefaults::standard(), HistoryRepairs::standard(TexoVocabulary::tokenReader()), parent)
{
}

HistoryStore::HistoryStore(const QString& directory, UserDefaults& defaults, HistoryRepairs repairs, QObject* parent)
    : QObject(parent),
      m_directory(directory.isEmpty() ? AppPaths::stateRoot() : directory),
      m_defaults(defaults),
      m_repairs(std::move(repairs))
{
    AppPaths::ensurePrivate(m_directory);
    AppPaths::ensurePrivate(imagesDir());
    load();
}

QString HistoryStore::historyFile() const
{
    return m_directory + QStringLiteral("/history.json");
}

QString HistoryStore::imagesDir() const
{
    return m_directory + QStringLiteral("/images");
}

void HistoryStore::load()
{
    m_items.clear();
    m_unsavedPictures.clear();
    m_notice.reset();
    if (m_writesRefused)
        m_saveFailure.clear();
    m_writesRefused = false;
    // Bounded before it is read; a FIFO or device in its place is not waited on.
    const auto bytes = RegularFile::load(historyFile(), maxFileBytes);
    if (!bytes && bytes.error() == RegularFile::Refusal::missing) {
        emit itemsChanged();
        return; // a first start: nothing to repair
    }
    Decoded decoded = bytes ? decode(*bytes) : Decoded{{}, -1};
    m_items = std::move(decoded.items);
    bool rewrite = false;
    if (decoded.renewed > 0) {
        WordBridge::log(QStringLiteral("history.json 里有 ") + QString::number(decoded.renewed)
                        + QStringLiteral(" 条记录的 id 与前面的重复，已换上新 id"));
        rewrite = true;
    }
    if (decoded.unreadable != 0) {
        // Whatever kept it from being read (no permission, a folder in its place, a read
        // error, its size, its text), the file is moved aside at once, so the user can be
        // told where it is kept, and is never replaced.
        ReadNotice notice;
        if (!bytes) {
            WordBridge::log(QStringLiteral("history.json 不读：") + RegularFile::reason(bytes.error()));
            notice.what = bytes.error() == RegularFile::Refusal::tooLarge
                ? QStringLiteral("历史记录文件超过 ") + QString::number(maxFileBytes / (1024 * 1024))
                    + QStringLiteral(" MB，未读取")
                : bytes.error() == RegularFile::Refusal::notRegular ? QStringLiteral("history.json 不是普通文件")
                                                                     : QStringLiteral("历史记录文件无法读取");
            notice.notRegular = bytes.error() == RegularFile::Refusal::notRegular;
        } else {
            notice.what = decoded.unreadable > 0 ? QStringLiteral("有 ") + QString::number(decoded.unreadable)
                    + QStringLiteral(" 条历史记录无法读取")
                                                 : QStringLiteral("历史记录文件无法读取");
        }
        const Moved moved = moveUnreadableAside();
        notice.keptAs = moved.to;
        notice.moveError = moved.error;
        // Gone meanwhile: nothing is left to keep or tell of.
        if (!moved.to || !moved.to->isEmpty())
            m_notice = notice;
        if (!moved.to) {
            // Told now, at start, with why; the saves of this run then change nothing on disk.
            m_writesRefused = true;
            m_saveFailure = readNotice();
        }
        // What could be read is on disk again at once, not only after the next change.
        rewrite = rewrite || (moved.to && !m_items.isEmpty());
    }
    emit itemsChanged();
    if (m_notice)
        emit entriesUnreadable(readNotice());
    // A file that was not read at all has nothing to repair: its flags wait for it.
    if (bytes)
        runRepairs();
    if (rewrite)
        save();
}

QString HistoryStore::readNotice() const
{
    if (!m_notice)
        return {};
    const ReadNotice& n = *m_notice;
    if (n.keptAs)
        return L(n.notRegular ? n.what + QStringLiteral("，已移到 ") + *n.keptAs
                              : n.what + QStringLiteral("，原文件已另存为 ") + *n.keptAs);
    // The reason in the language in force, then the whole sentence.
    return L(n.what + (n.notRegular ? QStringLiteral("，无法移开（") : QStringLiteral("，原文件无法移开（"))
             + SafeFile::reason(n.moveError) + QStringLiteral("），本次运行不保存历史记录"));
}

QString HistoryStore::imagePath(const HistoryItem& item) const
{
    if (!item.imageFile || !isPlainFileName(*item.imageFile))
        return {};
    return imagesDir() + QLatin1Char('/') + *item.imageFile;
}

HistoryStore::Moved HistoryStore::moveUnreadableAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QByteArray from = QFile::encodeName(historyFile());
    // A rename: the file may be gigabytes, and a copy would write them all again. It moves a
    // folder, a FIFO or another user's file alike, whatever it holds, and never takes the
    // place of anything already there.
    for (int n = 0; n < 1000; ++n) {
        const QString target = m_directory + QStringLiteral("/history.unreadable-") + stamp
            + (n > 0 ? u'-' + QString::number(n) : QString()) + QStringLiteral(".json");
        const QByteArray to = QFile::encodeName(target);
        int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            // A file system without the flag: the name was free a moment ago.
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0)
                continue;
            moved = std::rename(from.constData(), to.constData());
        }
        if (moved == 0) {
            WordBridge::log(QStringLiteral("读不了的 history.json 已移到 ") + target);
            return {target, 0};
        }
        const int error = errno;
        if (error == EEXIST)
            continue;
        if (error == ENOENT)
            return {QString(), 0}; // gone meanwhile: nothing to keep
        WordBridge::log(QStringLiteral("无法把读不了的 history.json 移开，本次运行不覆盖它：") + qt_error_string(error));
        return {std::nullopt, error};
    }
    return {std::nullopt, EEXIST};
}

void HistoryStore::save()
{
    // A file this run could not read nor move aside is never replaced; the user was told at
    // start. The changes live on in memory.
    if (m_writesRefused)
        return;
    // Entry by entry, so that the oldest can give way: a file the next start would refuse to
    // read (over maxFileBytes) is never written.
    QList<QByteArray> entries;
    entries.reserve(m_items.size());
    qint64 total = 2;
    for (const HistoryItem& item : std::as_const(m_items)) {
        entries.append(QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact));
        total += entries.last().size() + 1;
    }
    qsizetype kept = entries.size();
    while (kept > 1 && total > maxFileBytes)
        total -= entries[--kept].size() + 1;
    if (kept < m_items.size()) {
        const QList<HistoryItem> trimmed = m_items.mid(kept);
        m_items.resize(kept);
        entries.resize(kept);
        for (const HistoryItem& gone : trimmed)
            dropPicture(gone);
        WordBridge::log(QStringLiteral("历史记录超过文件上限，去掉最早的 ") + QString::number(trimmed.size())
                        + QStringLiteral(" 条"));
        emit itemsChanged();
    }
    const QByteArray bytes = '[' + entries.join(',') + ']';
    // Pictures first: the file never names a picture before it is there, as far as that
    // can be helped.
    const QString pictureFailure = savePictures();
    if (const auto written = SafeFile::write(historyFile(), bytes, SafeFile::Access::ownerOnly); !written) {
        noteSaveFailure(written.error);
        return;
    }
    if (!pictureFailure.isEmpty()) {
        noteSaveFailure(pictureFailure);
        return;
    }
    m_saveFailure.clear();
}

void HistoryStore::retryFailedSave()
{
    if (!m_saveFailure.isEmpty())
        save();
}

// Pictures not yet written are tried again with every save; empty when none is left.
QString HistoryStore::savePictures()
{
    QString failure;
    for (auto it = m_unsavedPictures.begin(); it != m_unsavedPictures.end();) {
        const QString error = writePNG(it.value(), it.key(), imagesDir());
        if (!error.isEmpty()) {
            failure = error;
            ++it;
            continue;
        }
        it = m_unsavedPictures.erase(it);
    }
    return failure;
}

// `reason` already in the user's language; the whole text goes through its template.
void HistoryStore::noteSaveFailure(const QString& reason)
{
    if (!m_saveFailure.isEmpty())
        return;
    const QString message = QStringLiteral("保存 ") + historyFile() + QStringLiteral(" 失败：") + reason;
    WordBridge::log(message);
    m_saveFailure = L(message);
    emit saveFailed(m_saveFailure);
}

void HistoryStore::dropPicture(const HistoryItem& gone)
{
    m_unsavedPictures.remove(gone.id);
    if (!gone.imageFile || imagePath(gone).isEmpty())
        return;
    const bool named = std::any_of(m_items.cbegin(), m_items.cend(),
                                   [&](const HistoryItem& item) { return item.imageFile == gone.imageFile; });
    if (!named)
        deletePicture(imagesDir(), *gone.imageFile);
}

HistoryItem HistoryStore::add(const QString& latex, const QString& plainText, const QString& engine, const QImage& image)
{
    HistoryItem item;
    item.id = QUuid::createUuid();
    item.latex = latex;
    item.plainText = plainText;
    item.engine = engine;
    // Whole seconds, as the file keeps them, so the entry in memory equals the stored one.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    item.createdAt = QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
    // The entry names its picture from the start; the picture is written with the entry,
    // and kept in memory until that succeeds.
    if (!image.isNull()) {
        item.imageFile = pictureName(item.id);
        m_unsavedPictures.insert(item.id, image);
    }

    m_items.prepend(item);
    if (m_items.size() > limit) {
        const QList<HistoryItem> trimmed = m_items.mid(limit);
        m_items.resize(limit);
        for (const HistoryItem& gone : trimmed)
            dropPicture(gone);
    }
    save();
    emit itemsChanged();
    return item;
}

void HistoryStore::setContent(const QUuid& id, const QString& latex, const QString& plainText)
{
    for (HistoryItem& item : m_items) {
        if (item.id != id)
            continue;
        if (item.latex == latex && item.plainText == plainText)
            return;
        item.latex = latex;
        item.plainText = plainText;
        save();
        emit itemsChanged();
        return;
    }
}

void HistoryStore::update(const HistoryItem& replacement)
{
    for (HistoryItem& item : m_items) {
        if (item.id != replacement.id)
            continue;
        item = replacement;
        save();
        emit itemsChanged();
        return;
    }
}

void HistoryStore::remove(const QUuid& id)
{
    const auto first = std::find_if(m_items.cbegin(), m_items.cend(), [&](const HistoryItem& item) { return item.id == id; });
    const std::optional<HistoryItem> gone = first != m_items.cend() ? std::optional(*first) : std::nullopt;
    m_items.removeIf([&](const HistoryItem& item) { return item.id == id; });
    if (gone)
        dropPicture(*gone);
    save();
    emit itemsChanged();
}

void HistoryStore::clear()
{
    const QList<HistoryItem> gone = std::exchange(m_items, {});
    for (const HistoryItem& item : gone)
        dropPicture(item);
    save();
    emit itemsChanged();
}

QImage HistoryStore::readPicture(const QString& path)
{
    const QFileInfo file(path);
    std::optional<QByteArray> bytes;
    if (auto loaded = RegularFile::loadIn(file.path(), file.fileName(), PictureFile::maxBytes))
        bytes = std::move(loaded).value();
    if (!bytes)
        return {};
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    return PictureFile::decode(&buffer);
}

QImage HistoryStore::image(const HistoryItem& item) const
{
    const QString path = imagePath(item);
    if (path.isEmpty())
        return {};
    if (const auto unsaved = m_unsavedPictures.constFind(item.id); unsaved != m_unsavedPictures.cend())
        return *unsaved;
    return readPicture(path);
}

QFuture<QImage> HistoryStore::loadImage(const HistoryItem& item) const
{
    const QString path = imagePath(item);
    if (path.isEmpty())
        return QtFuture::makeReadyFuture(QImage());
    if (const auto unsaved = m_unsavedPictures.constFind(item.id); unsaved != m_unsavedPictures.cend())
        return QtFuture::makeReadyFuture(*unsaved);
    return QtConcurrent::run(&HistoryStore::readPicture, path);
}

void HistoryStore::backupOnce()
{
    // One backup per start-up: a second repair in the same launch keeps the copy taken
    // before the first one changed anything.
    if (m_backupWritten)
        return;
    const auto bytes = RegularFile::load(historyFile(), maxFileBytes);
    if (!bytes)
        return;
    if (SafeFile::write(m_directory + QStringLiteral("/history.backup.json"), *bytes, SafeFile::Access::ownerOnly))
        m_backupWritten = true;
}

bool HistoryStore::applyFix(const HistoryRepairs::TextFix& fix, const std::function<bool(const HistoryItem&)>& applies)
{
    bool changed = false;
    for (HistoryItem& item : m_items) {
        if (!applies(item))
            continue;
        const QString fixed = fix(item.latex);
        if (fixed == item.latex)
            continue;
        item.latex = fixed;
        if (item.plainText.contains(QLatin1Char('\\')))
            item.plainText = fixed;
        changed = true;
    }
    return changed;
}

void HistoryStore::runRepairs()
{
    repairMergedCommands();
    normalizeLegacyCommands();
}

void HistoryStore::repairMergedCommands()
{
    if (!m_repairs.mergedCommandSplitter || m_defaults.boolean(kRepairV1).value_or(false))
        return;
    // Set first: the repair is tried once, whatever happens next.
    m_defaults.setBool(kRepairV1, true);
    const HistoryRepairs::TextFix split = m_repairs.mergedCommandSplitter();
    if (!split)
        return; // the fast model is not installed
    const bool changed = applyFix(split, [](const HistoryItem& item) {
        return item.engine.contains(QLatin1String("Texo"));
    });
    if (!changed)
        return;
    backupOnce();
    save();
    emit itemsChanged();
}

void HistoryStore::normalizeLegacyCommands()
{
    if (!m_repairs.normalizeCommands || m_defaults.boolean(kRepairV2).value_or(false))
        return;
    m_defaults.setBool(kRepairV2, true);
    if (!applyFix(m_repairs.normalizeCommands, [](const HistoryItem&) { return true; }))
        return;
    backupOnce();
    save();
    emit itemsChanged();
}
