#include "stores/HistoryStore.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/SafeFile.h"
#include "core/UserDefaults.h"
#include "engines/TexoVocabulary.h"
#include "l10n/L10n.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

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
};

// Keeps every entry that can be read: one bad entry must not hide the others.
Decoded decode(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {{}, -1};
    Decoded decoded;
    const QJsonArray array = doc.array();
    decoded.items.reserve(array.size());
    for (const QJsonValue& v : array) {
        std::optional<HistoryItem> item;
        if (v.isObject())
            item = HistoryItem::fromJson(v.toObject());
        if (item && (item->latex.size() > HistoryStore::maxEntryLength || item->plainText.size() > HistoryStore::maxEntryLength))
            item.reset();
        if (item)
            decoded.items.append(std::move(*item));
        else
            ++decoded.unreadable;
    }
    return decoded;
}

QString pictureName(const QUuid& id)
{
    return HistoryItem::idText(id) + QStringLiteral(".png");
}

// Writes the picture as a PNG named after the id; empty when written, else why not.
QString writePNG(const QImage& image, const QUuid& id, const QString& dir)
{
    AppPaths::ensurePrivate(dir);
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
    m_unreadableOnDisk = false;
    m_readNotice.clear();
    QFile file(historyFile());
    if (!file.open(QIODevice::ReadOnly)) {
        emit itemsChanged();
        return; // missing or unreadable: nothing to repair
    }
    const QByteArray bytes = file.readAll();
    file.close();
    Decoded decoded = decode(bytes);
    m_items = std::move(decoded.items);
    if (decoded.unreadable != 0) {
        m_unreadableOnDisk = true;
        // Set aside at once, so the user can be told where the unread entries are kept.
        const std::optional<QString> kept = keepUnreadableCopy();
        const QString what = decoded.unreadable > 0
            ? QStringLiteral("有 ") + QString::number(decoded.unreadable) + QStringLiteral(" 条历史记录无法读取")
            : QStringLiteral("历史记录文件无法读取");
        const QString notice = kept ? what + QStringLiteral("，原文件已另存为 ") + *kept
                                    : what + QStringLiteral("，原文件无法另存，暂不覆盖它");
        WordBridge::log(notice);
        m_readNotice = notice;
    }
    emit itemsChanged();
    if (!m_readNotice.isEmpty())
        emit entriesUnreadable(readNotice());
    runRepairs();
}

QString HistoryStore::imagePath(const HistoryItem& item) const
{
    if (!item.imageFile || !isPlainFileName(*item.imageFile))
        return {};
    return imagesDir() + QLatin1Char('/') + *item.imageFile;
}

std::optional<QString> HistoryStore::keepUnreadableCopy()
{
    if (!m_unreadableOnDisk)
        return QString();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = m_directory + QStringLiteral("/history.unreadable-") + stamp + QStringLiteral(".json");
    for (int n = 1; QFile::exists(target); ++n)
        target = m_directory + QStringLiteral("/history.unreadable-") + stamp + u'-' + QString::number(n)
            + QStringLiteral(".json");
    if (QFile::exists(historyFile())) {
        if (const auto copied = SafeFile::copy(historyFile(), target, SafeFile::Access::ownerOnly); !copied) {
            WordBridge::log(QStringLiteral("无法另存无法解析的 history.json，本次不覆盖它：") + copied.error);
            return std::nullopt;
        }
    }
    WordBridge::log(QStringLiteral("无法解析的 history.json 已另存为 ") + target);
    m_unreadableOnDisk = false;
    return target;
}

void HistoryStore::save()
{
    QJsonArray array;
    for (const HistoryItem& item : std::as_const(m_items))
        array.append(item.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Pictures first: the file never names a picture before it is there, as far as that
    // can be helped.
    const QString pictureFailure = savePictures();
    // Never replace a file we could not decode without keeping a copy of it.
    if (!keepUnreadableCopy()) {
        noteSaveFailure(L(QStringLiteral("无法先另存一份无法解析的旧文件")));
        return;
    }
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

void HistoryStore::removeImage(const HistoryItem& item)
{
    m_unsavedPictures.remove(item.id);
    const QString path = imagePath(item);
    if (!path.isEmpty())
        QFile::remove(path);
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
        for (qsizetype i = limit; i < m_items.size(); ++i)
            removeImage(m_items.at(i));
        m_items.resize(limit);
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
    for (const HistoryItem& item : std::as_const(m_items)) {
        if (item.id == id) {
            removeImage(item);
            break;
        }
    }
    m_items.removeIf([&](const HistoryItem& item) { return item.id == id; });
    save();
    emit itemsChanged();
}

void HistoryStore::clear()
{
    for (const HistoryItem& item : std::as_const(m_items))
        removeImage(item);
    m_items.clear();
    save();
    emit itemsChanged();
}

QImage HistoryStore::image(const HistoryItem& item) const
{
    const QString path = imagePath(item);
    if (path.isEmpty())
        return {};
    if (const auto unsaved = m_unsavedPictures.constFind(item.id); unsaved != m_unsavedPictures.cend())
        return *unsaved;
    QImageReader reader(path);
    return reader.read();
}

void HistoryStore::backupOnce()
{
    // One backup per start-up: a second repair in the same launch keeps the copy taken
    // before the first one changed anything.
    if (m_backupWritten)
        return;
    QFile source(historyFile());
    if (!source.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = source.readAll();
    if (SafeFile::write(m_directory + QStringLiteral("/history.backup.json"), bytes, SafeFile::Access::ownerOnly))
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
