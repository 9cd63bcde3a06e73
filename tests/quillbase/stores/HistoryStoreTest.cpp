#include "stores/HistoryStore.h"
#include "core/RegularFile.h"
#include "core/UserDefaults.h"

#include "FullFileSystem.h"
#include "OtherUser.h"
#include "TestFiles.h"
#include "UnwrittenFifo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class HistoryStoreTest : public ::testing::Test
{
protected:
    QString stateDir() const { return root.path() + QStringLiteral("/state"); }
    QString file(const QString& name) const { return stateDir() + QLatin1Char('/') + name; }

    std::unique_ptr<HistoryStore> open(HistoryRepairs repairs = {})
    {
        return std::make_unique<HistoryStore>(stateDir(), defaults, std::move(repairs));
    }

    QByteArray read(const QString& name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file(name)).absolutePath());
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QJsonArray storedArray() const { return QJsonDocument::fromJson(read(QStringLiteral("history.json"))).array(); }

    static QImage picture(QRgb colour)
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    static QByteArray entryJson(const QString& latex, const QString& plain, const QString& engine,
                                const QString& imageFile = QString(), const QUuid& id = QUuid::createUuid())
    {
        QJsonObject o{{QStringLiteral("id"), HistoryItem::idText(id)},
                      {QStringLiteral("latex"), latex},
                      {QStringLiteral("plainText"), plain},
                      {QStringLiteral("engine"), engine},
                      {QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00Z")}};
        if (!imageFile.isEmpty())
            o.insert(QStringLiteral("imageFile"), imageFile);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    QTemporaryDir root;
    UserDefaults defaults{root.path() + QStringLiteral("/defaults.json")};
};

// A repair that upper-cases "\rarr" to "\rightarrow", for the second repair's slot.
QString normalizeFake(const QString& s)
{
    QString out = s;
    return out.replace(QStringLiteral("\\rarr"), QStringLiteral("\\rightarrow"));
}

} // namespace

TEST_F(HistoryStoreTest, FirstLaunchMakesTheFoldersAndWritesOnFirstAdd)
{
    HistoryRepairs repairs;
    repairs.normalizeCommands = normalizeFake;
    auto store = open(repairs);
    EXPECT_TRUE(QDir(file(QStringLiteral("images"))).exists());
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("history.json"))));
    EXPECT_FALSE(defaults.contains(QStringLiteral("QuillexLegacyRepairV2"))); // no file, no repair

    const HistoryItem item = store->add(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("快速识别"));
    const QJsonArray array = storedArray();
    ASSERT_EQ(array.size(), 1);
    EXPECT_FALSE(array.at(0).toObject().contains(QStringLiteral("imageFile")));
    EXPECT_EQ(item.createdAt.time().msec(), 0);
    EXPECT_EQ(open()->items(), store->items()); // what is in memory is what was saved
}

TEST_F(HistoryStoreTest, PicturesAreStoredReadAndRemovedWithTheirEntries)
{
    auto store = open();
    QSignalSpy changed(store.get(), &HistoryStore::itemsChanged);
    const HistoryItem a = store->add(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("AI 高精度"), picture(qRgb(255, 0, 0)));
    ASSERT_TRUE(a.imageFile);
    EXPECT_EQ(*a.imageFile, HistoryItem::idText(a.id) + QStringLiteral(".png"));
    EXPECT_EQ(store->image(a).pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(store->image(a).size(), QSize(4, 3));
    EXPECT_EQ(changed.count(), 1);

    store->remove(a.id);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("images/")) + *a.imageFile));
    EXPECT_TRUE(store->image(a).isNull());
    EXPECT_TRUE(store->items().isEmpty());

    const HistoryItem b = store->add(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("x"), picture(qRgb(0, 0, 255)));
    store->clear();
    EXPECT_TRUE(QDir(file(QStringLiteral("images"))).isEmpty());
    EXPECT_EQ(storedArray().size(), 0);
}

TEST_F(HistoryStoreTest, ThreeHundredAndOneAddsKeepThreeHundredAndNoOrphanPicture)
{
    auto store = open();
    QList<HistoryItem> added;
    for (int i = 0; i < 301; ++i)
        added.append(store->add(QString::number(i), QString::number(i), QStringLiteral("e"),
                                i % 2 == 0 ? picture(qRgb(i % 256, 0, 0)) : QImage()));
    EXPECT_EQ(store->items().size(), 300);
    EXPECT_EQ(store->items().first().latex, QStringLiteral("300"));
    EXPECT_EQ(store->items().last().latex, QStringLiteral("1"));
    const QJsonArray array = storedArray();
    ASSERT_EQ(array.size(), 300);
    EXPECT_EQ(array.first().toObject().value(QStringLiteral("latex")).toString(), QStringLiteral("300"));

    EXPECT_FALSE(QFile::exists(file(QStringLiteral("images/")) + *added.first().imageFile));
    const QStringList pngs = QDir(file(QStringLiteral("images"))).entryList(QDir::Files);
    int withPicture = 0;
    for (const HistoryItem& item : store->items())
        if (item.imageFile) {
            ++withPicture;
            EXPECT_TRUE(pngs.contains(*item.imageFile));
        }
    EXPECT_EQ(pngs.size(), withPicture);
}

TEST_F(HistoryStoreTest, SetContentUpdateAndDeleteSaveAtOnce)
{
    auto store = open();
    const HistoryItem item = store->add(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("e"));
    QSignalSpy changed(store.get(), &HistoryStore::itemsChanged);

    QFile::remove(file(QStringLiteral("history.json")));
    store->setContent(item.id, QStringLiteral("x"), QStringLiteral("x")); // unchanged: nothing written
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("history.json"))));
    EXPECT_EQ(changed.count(), 0);
    store->setContent(item.id, QStringLiteral("x"), QStringLiteral("plain")); // plain text alone changed
    EXPECT_EQ(storedArray().at(0).toObject().value(QStringLiteral("plainText")).toString(), QStringLiteral("plain"));
    EXPECT_EQ(store->items().first().createdAt, item.createdAt);

    HistoryItem replaced = store->items().first();
    replaced.engine = QStringLiteral("手动编辑");
    store->update(replaced);
    EXPECT_EQ(store->items().first(), replaced);

    QFile::remove(file(QStringLiteral("history.json")));
    store->remove(QUuid::createUuid()); // unknown id: still rewritten, unchanged
    EXPECT_EQ(storedArray().size(), 1);
}

// What cannot be read is set aside at once, the user told where; every readable entry stays.
TEST_F(HistoryStoreTest, UnreadableEntriesAreSetAsideAndTheRestKept)
{
    const QByteArray good = entryJson(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("e"));
    QByteArray yesterday = entryJson(QStringLiteral("bad date"), QStringLiteral("x"), QStringLiteral("e"));
    yesterday.replace("2024-05-01T10:00:00Z", "yesterday");
    QByteArray twenty = "[";
    for (int i = 0; i < 20; ++i)
        twenty += (i ? "," : "") + (i == 7 ? yesterday : entryJson(QString::number(i), QString(), QStringLiteral("e")));
    twenty += "]";
    const struct
    {
        const char* name;
        QByteArray file;
        int kept;
    } cases[] = {
        {"one date of twenty", twenty, 19},
        {"an entry missing its fields", "[" + good + ",{\"id\":1}]", 1},
        {"an entry that is no object", "[42," + good + "]", 1},
        {"not JSON at all", "[{\"id\":", 0},
        {"a formula too long to open",
         "[" + good + "," + entryJson(QString(HistoryStore::maxEntryLength + 1, QLatin1Char('x')), QString(), QStringLiteral("e")) + "]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(stateDir()).removeRecursively();
        write(QStringLiteral("history.json"), c.file);
        HistoryRepairs repairs;
        repairs.normalizeCommands = normalizeFake;
        repairs.mergedCommandSplitter = [] { return HistoryRepairs::TextFix(); };
        auto store = open(repairs);
        EXPECT_EQ(store->items().size(), c.kept);
        const QStringList copies = QDir(stateDir()).entryList({QStringLiteral("history.unreadable-*.json")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(read(copies.first()), c.file);
        EXPECT_TRUE(store->readNotice().contains(file(copies.first()))) << store->readNotice().toStdString();
        // Both repairs ran: they only set their flags.
        EXPECT_EQ(defaults.boolean(QStringLiteral("QuillexLegacyRepairV2")), true);

        store->add(QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("e"));
        store->add(QStringLiteral("newer"), QStringLiteral("newer"), QStringLiteral("e"));
        EXPECT_EQ(QDir(stateDir()).entryList({QStringLiteral("history.unreadable-*.json")}, QDir::Files).size(), 1);
        EXPECT_EQ(storedArray().size(), c.kept + 2);
        // A clean file reads without a word.
        EXPECT_EQ(open()->readNotice(), QString());
        defaults.remove(QStringLiteral("QuillexLegacyRepairV1"));
        defaults.remove(QStringLiteral("QuillexLegacyRepairV2"));
    }
}

TEST_F(HistoryStoreTest, FractionalSecondsAreRead)
{
    QByteArray json = entryJson(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("e"));
    json.replace("10:00:00Z", "10:00:00.123Z");
    write(QStringLiteral("history.json"), "[" + json + "]");
    auto store = open();
    ASSERT_EQ(store->items().size(), 1);
    store->setContent(store->items().first().id, QStringLiteral("b"), QStringLiteral("b"));
    // Written back with whole seconds.
    EXPECT_EQ(storedArray().at(0).toObject().value(QStringLiteral("createdAt")).toString(),
              QStringLiteral("2024-05-01T10:00:00Z"));
}

TEST_F(HistoryStoreTest, ImageFileThatIsNotAPlainNameIsNeverUsed)
{
    write(QStringLiteral("x"), "keep me");                  // state/x, reachable as images/../x
    write(QStringLiteral("images/..png"), "keep me too");
    QImage(2, 2, QImage::Format_RGB32).save(file(QStringLiteral("y.png")));
    const QString absolute = file(QStringLiteral("y.png"));
    write(QStringLiteral("history.json"),
          "[" + entryJson(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("../x")) + ","
              + entryJson(QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("e"), absolute) + ","
              + entryJson(QStringLiteral("c"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("..")) + "]");
    auto store = open();
    ASSERT_EQ(store->items().size(), 3);
    for (const HistoryItem& item : store->items()) {
        EXPECT_TRUE(store->imagePath(item).isEmpty()) << item.imageFile->toStdString();
        EXPECT_TRUE(store->image(item).isNull());
    }
    store->remove(store->items().first().id);
    store->clear();
    EXPECT_EQ(read(QStringLiteral("x")), QByteArray("keep me"));
    EXPECT_TRUE(QFile::exists(absolute));
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("images/..png"))));
}

TEST_F(HistoryStoreTest, SecondRepairRewritesAliasesOnceWithABackup)
{
    const QByteArray original = "[" + entryJson(QStringLiteral("a\\rarr b"), QStringLiteral("a\\rarr b"), QStringLiteral("AI 高精度"))
        + "," + entryJson(QStringLiteral("\\rarr"), QStringLiteral("→"), QStringLiteral("手动编辑")) + ","
        + entryJson(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("e")) + "]";
    write(QStringLiteral("history.json"), original);
    HistoryRepairs repairs;
    repairs.normalizeCommands = normalizeFake;
    auto store = open(repairs);
    EXPECT_EQ(defaults.boolean(QStringLiteral("QuillexLegacyRepairV2")), true);
    EXPECT_FALSE(defaults.contains(QStringLiteral("QuillexLegacyRepairV1"))); // not in this build: untouched
    EXPECT_EQ(store->items().at(0).latex, QStringLiteral("a\\rightarrow b"));
    EXPECT_EQ(store->items().at(0).plainText, QStringLiteral("a\\rightarrow b"));
    EXPECT_EQ(store->items().at(1).latex, QStringLiteral("\\rightarrow"));
    EXPECT_EQ(store->items().at(1).plainText, QStringLiteral("→")); // no backslash: kept
    EXPECT_EQ(read(QStringLiteral("history.backup.json")), original);
    EXPECT_EQ(storedArray().at(0).toObject().value(QStringLiteral("latex")).toString(), QStringLiteral("a\\rightarrow b"));

    // Never again, even with new aliases in the file.
    write(QStringLiteral("history.json"), original);
    auto again = open(repairs);
    EXPECT_EQ(again->items().at(0).latex, QStringLiteral("a\\rarr b"));
}

TEST_F(HistoryStoreTest, BothRepairsInOneLaunchKeepTheOriginalBackup)
{
    const QByteArray original = "[" + entryJson(QStringLiteral("\\alphabeta\\rarr"), QStringLiteral("t"), QStringLiteral("Texo 本地"))
        + "," + entryJson(QStringLiteral("\\alphabeta"), QStringLiteral("t"), QStringLiteral("AI 高精度")) + "]";
    write(QStringLiteral("history.json"), original);
    int splitterMade = 0;
    HistoryRepairs repairs;
    repairs.normalizeCommands = normalizeFake;
    repairs.mergedCommandSplitter = [&splitterMade] {
        ++splitterMade;
        return HistoryRepairs::TextFix([](const QString& s) {
            QString out = s;
            return out.replace(QStringLiteral("\\alphabeta"), QStringLiteral("\\alpha beta"));
        });
    };
    auto store = open(repairs);
    EXPECT_EQ(splitterMade, 1);
    EXPECT_EQ(store->items().at(0).latex, QStringLiteral("\\alpha beta\\rightarrow"));
    EXPECT_EQ(store->items().at(1).latex, QStringLiteral("\\alphabeta")); // not a Texo entry
    EXPECT_EQ(read(QStringLiteral("history.backup.json")), original);

    // A later launch repairs nothing and keeps the backup.
    open(repairs);
    EXPECT_EQ(splitterMade, 1);
    EXPECT_EQ(read(QStringLiteral("history.backup.json")), original);
}

TEST_F(HistoryStoreTest, FirstRepairWithoutTheModelGivesUpForGood)
{
    const QByteArray original = "[" + entryJson(QStringLiteral("\\alphabeta"), QStringLiteral("t"), QStringLiteral("Texo 本地")) + "]";
    write(QStringLiteral("history.json"), original);
    HistoryRepairs missingModel;
    missingModel.mergedCommandSplitter = [] { return HistoryRepairs::TextFix(); };
    open(missingModel);
    EXPECT_EQ(defaults.boolean(QStringLiteral("QuillexLegacyRepairV1")), true);
    EXPECT_EQ(read(QStringLiteral("history.json")), original);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("history.backup.json"))));
}

TEST_F(HistoryStoreTest, StandardRepairsUseTheCommandRepairAndTheTexoTokens)
{
    write(QStringLiteral("history.json"),
          "[" + entryJson(QStringLiteral("\\alphabeta\\rarr"), QStringLiteral("\\alphabeta"), QStringLiteral("Texo 本地")) + ","
              + entryJson(QStringLiteral("\\Beta"), QStringLiteral("B"), QStringLiteral("AI 高精度")) + "]");
    const LaTeXRepair::TokenReader tokens = [](const QString&) {
        return std::optional<QStringList>({QStringLiteral("\\alpha"), QStringLiteral("\\beta"), QStringLiteral("x")});
    };
    auto store = open(HistoryRepairs::standard(tokens));
    EXPECT_EQ(store->items().at(0).latex, QStringLiteral("\\alpha beta\\rightarrow"));
    EXPECT_EQ(store->items().at(0).plainText, QStringLiteral("\\alpha beta\\rightarrow"));
    EXPECT_EQ(store->items().at(1).latex, QStringLiteral("\\mathrm{B}"));
    EXPECT_EQ(store->items().at(1).plainText, QStringLiteral("B"));

    // Without a tokenizer reader the first repair is left out and its flag untouched.
    EXPECT_FALSE(HistoryRepairs::standard().mergedCommandSplitter);
    EXPECT_TRUE(HistoryRepairs::standard().normalizeCommands);
}

// A history.json that cannot be written: the entries stay in memory, the failure is
// reported once per streak, and the next change writes them all.
TEST_F(HistoryStoreTest, FailedSavesAreReportedOnceAndRetried)
{
    auto store = open();
    QSignalSpy failures(store.get(), &HistoryStore::saveFailed);
    const HistoryItem a = store->add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    EXPECT_EQ(failures.count(), 0);

    ASSERT_TRUE(QFile::remove(file(QStringLiteral("history.json"))));
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("history.json")))); // a folder in its place
    const HistoryItem b = store->add(QStringLiteral("b"), QString(), QStringLiteral("手动编辑"));
    store->setContent(b.id, QStringLiteral("b2"), QString());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.first().first().toString().contains(file(QStringLiteral("history.json"))));
    EXPECT_EQ(store->items().size(), 2);

    ASSERT_TRUE(QDir(file(QStringLiteral("history.json"))).removeRecursively());
    store->add(QStringLiteral("c"), QString(), QStringLiteral("手动编辑"));
    const QJsonArray stored = storedArray();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(1).toObject().value(QStringLiteral("latex")).toString(), QStringLiteral("b2"));

    ASSERT_TRUE(QFile::remove(file(QStringLiteral("history.json"))));
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("history.json"))));
    store->remove(a.id);
    EXPECT_EQ(failures.count(), 2); // a new streak
}


// A full disk: history.json and the pictures stay as they were, the failure is reported, and
// once there is room the retry at quitting writes every entry with its picture.
TEST_F(HistoryStoreTest, FullDiskKeepsTheOldFileAndWritesEverythingOnceThereIsRoom)
{
    FullFileSystem disk(stateDir());
    auto store = open();
    QSignalSpy failures(store.get(), &HistoryStore::saveFailed);
    const HistoryItem a = store->add(QStringLiteral("a"), QString(), QStringLiteral("e"), picture(qRgb(255, 0, 0)));
    const QByteArray before = read(QStringLiteral("history.json"));
    ASSERT_EQ(storedArray().size(), 1);

    disk.fill();
    QString big(5000, QLatin1Char('x'));
    const HistoryItem b = store->add(big, QString(), QStringLiteral("e"), picture(qRgb(0, 0, 255)));
    store->setContent(a.id, big, QString());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_FALSE(store->saveFailure().isEmpty());
    EXPECT_EQ(read(QStringLiteral("history.json")), before);
    // The picture not yet written is still shown.
    EXPECT_EQ(store->image(b).pixel(0, 0), qRgb(0, 0, 255));

    // Quitting retries: there is room again.
    disk.free();
    store->retryFailedSave();
    EXPECT_TRUE(store->saveFailure().isEmpty());
    auto reopened = open();
    ASSERT_EQ(reopened->items().size(), 2);
    EXPECT_EQ(reopened->items().first().latex, big);
    EXPECT_EQ(reopened->items().at(1).latex, big);
    EXPECT_EQ(reopened->image(reopened->items().first()).pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(reopened->image(reopened->items().at(1)).pixel(0, 0), qRgb(255, 0, 0));
}

// The state folder and every file in it are the user's alone.
TEST_F(HistoryStoreTest, StateFolderAndFilesArePrivate)
{
    auto store = open();
    store->add(QStringLiteral("a"), QString(), QStringLiteral("e"), picture(qRgb(1, 2, 3)));
    const auto mode = [](const QString& path) {
        return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    EXPECT_EQ(mode(stateDir()), owner | QFile::ExeOwner);
    EXPECT_EQ(mode(file(QStringLiteral("images"))), owner | QFile::ExeOwner);
    EXPECT_EQ(mode(file(QStringLiteral("history.json"))), owner);
    EXPECT_EQ(mode(store->imagePath(store->items().first())), owner);
}

// images/ linked to another folder (as root, /etc): nothing is deleted, read or written
// through it. A picture that is itself a link is removed as a link, what it names kept.
TEST_F(HistoryStoreTest, NothingReachesOutsideThroughALinkedImagesFolder)
{
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("passwd"));
    const QString seen = outside.filePath(QStringLiteral("seen.png"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    ASSERT_TRUE(picture(qRgb(9, 9, 9)).save(seen));
    // 300 entries: the oldest names "passwd", the one before it "seen.png".
    QByteArray json = "[";
    for (int i = 0; i < HistoryStore::limit; ++i) {
        const QString name = i == HistoryStore::limit - 1 ? QStringLiteral("passwd")
            : i == HistoryStore::limit - 2                ? QStringLiteral("seen.png")
                                                          : QString();
        json += (i ? "," : "") + entryJson(QString::number(i), QString(), QStringLiteral("e"), name);
    }
    write(QStringLiteral("history.json"), json + "]");
    ASSERT_TRUE(QFile::link(outside.path(), file(QStringLiteral("images"))));

    auto store = open();
    ASSERT_EQ(store->items().size(), HistoryStore::limit);
    EXPECT_TRUE(store->image(store->items().at(HistoryStore::limit - 2)).isNull());
    store->add(QStringLiteral("new"), QString(), QStringLiteral("e")); // trims the entry naming passwd
    EXPECT_TRUE(QFile::exists(victim));
    store->add(QStringLiteral("with a picture"), QString(), QStringLiteral("e"), picture(qRgb(1, 2, 3)));
    EXPECT_FALSE(store->saveFailure().isEmpty()); // the picture had nowhere to go
    store->clear();
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), (QStringList{QStringLiteral("passwd"), QStringLiteral("seen.png")}));

    // A real images/ holding a link named as an entry's picture.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("images"))));
    store = open();
    const HistoryItem entry = store->add(QStringLiteral("x"), QString(), QStringLiteral("e"), picture(qRgb(4, 5, 6)));
    ASSERT_TRUE(QFile::remove(store->imagePath(entry)));
    ASSERT_TRUE(QFile::link(seen, store->imagePath(entry)));
    EXPECT_TRUE(store->image(entry).isNull());
    store->remove(entry.id);
    EXPECT_FALSE(QFileInfo(store->imagePath(entry)).isSymLink());
    EXPECT_TRUE(QFile::exists(seen));
}

// A FIFO in place of a picture is refused at once: neither the store nor its reader off the
// main thread waits for a writer that never comes.
TEST_F(HistoryStoreTest, AFifoInPlaceOfAPictureIsNeverWaitedOn)
{
    const QUuid id = QUuid::createUuid();
    const QString name = HistoryItem::idText(id) + QStringLiteral(".png");
    write(QStringLiteral("history.json"), "[" + entryJson(QStringLiteral("a"), QString(), QStringLiteral("e"), name, id) + "]");
    auto store = open();
    const HistoryItem item = store->items().first();
    const std::function<QImage()> reads[] = {
        [&] { return store->image(item); },
        [&] { return store->loadImage(item).result(); },
        [&] { return HistoryStore::readPicture(store->imagePath(item)); },
    };
    for (const auto& read : reads) {
        const UnwrittenFifo fifo(file(QStringLiteral("images/")) + name);
        EXPECT_TRUE(read().isNull());
        EXPECT_FALSE(fifo.waitedOn());
    }
}

// A history.json of 2 GB (a sparse file) is not read: it is moved aside by a rename, never
// copied, the user told where, and the next entry is stored beside it.
TEST_F(HistoryStoreTest, AHistoryTooLargeToReadIsMovedAsideUnread)
{
    ASSERT_TRUE(QDir().mkpath(stateDir()));
    {
        QFile huge(file(QStringLiteral("history.json")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(2LL * 1024 * 1024 * 1024));
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(file(QStringLiteral("history.json"))).constData(), &before), 0);

    auto store = open();
    EXPECT_TRUE(store->items().isEmpty());
    const QStringList moved = QDir(stateDir()).entryList({QStringLiteral("history.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(moved.size(), 1);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(file(moved.first())).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // the same file, renamed
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_TRUE(store->readNotice().contains(file(moved.first()))) << store->readNotice().toStdString();

    store->add(QStringLiteral("x"), QString(), QStringLiteral("e"));
    EXPECT_EQ(storedArray().size(), 1);
    auto again = open();
    EXPECT_EQ(again->items().size(), 1);
    EXPECT_EQ(again->readNotice(), QString());
    EXPECT_EQ(QDir(stateDir()).entryList({QStringLiteral("history.unreadable-*.json")}, QDir::Files), moved);
}

// history.json as another user's file (root's 0600, as a sudo run leaves it), a folder or a
// FIFO in its place: not read, moved aside at start by a rename, whatever it is, the user
// told where it is kept; the first note is stored beside it, and it stays as it was.
TEST_F(HistoryStoreTest, AHistoryThatCannotBeReadIsMovedAsideNeverReplaced)
{
    QByteArray five = "[";
    for (int i = 0; i < 5; ++i)
        five += (i ? "," : "") + entryJson(QString::number(i), QString(), QStringLiteral("e"));
    five += "]";
    enum class Kind { othersFile, folder, fifo };
    const struct
    {
        const char* name;
        Kind kind;
        const char* told;
    } cases[] = {
        {"another user's file", Kind::othersFile, "历史记录文件无法读取，原文件已另存为 "},
        {"a folder", Kind::folder, "history.json 不是普通文件，已移到 "},
        {"a FIFO", Kind::fifo, "history.json 不是普通文件，已移到 "},
    };
    const bool asRoot = ::geteuid() == 0;
    const ReachableFolder base;
    const QString state = base.path() + QStringLiteral("/state");
    const auto at = [&](const QString& name) { return state + QLatin1Char('/') + name; };
    const auto movedAside = [&] {
        return QDir(state).entryList({QStringLiteral("history.unreadable-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(state).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(at(QStringLiteral("images"))));
        const QString history = at(QStringLiteral("history.json"));
        const QByteArray path = QFile::encodeName(history);
        switch (c.kind) {
        case Kind::othersFile:
            TestFiles::write(history, five);
            // Root's with 0600 for a user run as root; without root, the user's own file
            // without any permission refuses the same way.
            ASSERT_EQ(::chmod(path.constData(), asRoot ? 0600 : 0), 0);
            break;
        case Kind::folder:
            TestFiles::write(history + QStringLiteral("/notes.txt"), "kept");
            break;
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
            break;
        }
        // The user's own folders, which root made here.
        if (asRoot) {
            ASSERT_TRUE(OtherUser::give(state));
            ASSERT_TRUE(OtherUser::give(at(QStringLiteral("images"))));
        }
        struct stat before {};
        ASSERT_EQ(::lstat(path.constData(), &before), 0);

        {
            const OtherUser user;
            ASSERT_EQ(user.active(), asRoot);
            HistoryStore store(state, defaults, {});
            EXPECT_TRUE(store.items().isEmpty());
            const QStringList moved = movedAside();
            ASSERT_EQ(moved.size(), 1) << store.readNotice().toStdString();
            struct stat after {};
            ASSERT_EQ(::lstat(QFile::encodeName(at(moved.first())).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino); // the same thing, renamed
            // Told at start, with where it is kept.
            EXPECT_EQ(store.readNotice(), QString::fromUtf8(c.told) + at(moved.first()));
            EXPECT_EQ(store.saveFailure(), QString());

            store.add(QStringLiteral("new"), QStringLiteral("new"), QStringLiteral("e"));
            EXPECT_EQ(store.saveFailure(), QString());
            const auto stored = RegularFile::load(history, 1 << 20);
            ASSERT_TRUE(stored.hasValue());
            EXPECT_EQ(QJsonDocument::fromJson(*stored).array().size(), 1);
            if (c.kind == Kind::othersFile) {
                // Still the other user's, as it was.
                EXPECT_FALSE(RegularFile::load(at(moved.first()), 1 << 20).hasValue());
            }
        }
        const QStringList moved = movedAside();
        ASSERT_EQ(moved.size(), 1);
        if (c.kind == Kind::othersFile) {
            ASSERT_EQ(::chmod(QFile::encodeName(at(moved.first())).constData(), 0600), 0);
            EXPECT_EQ(TestFiles::read(at(moved.first())), five);
        } else if (c.kind == Kind::folder) {
            EXPECT_EQ(TestFiles::read(at(moved.first() + QStringLiteral("/notes.txt"))), "kept");
        }
        // A clean start says nothing.
        EXPECT_EQ(HistoryStore(state, defaults, {}).readNotice(), QString());
    }
}

// Where what cannot be read cannot be moved aside either (a state folder the user may not
// write), history.json is not written for the rest of the run: the user is told so at start,
// with why, and the notes typed meanwhile stay in memory without a second alert.
TEST_F(HistoryStoreTest, AHistoryThatCannotBeMovedAsideIsNotWrittenThisRun)
{
    const QByteArray one = "[" + entryJson(QStringLiteral("a"), QString(), QStringLiteral("e")) + "]";
    const bool asRoot = ::geteuid() == 0;
    const ReachableFolder base;
    const QString state = base.path() + QStringLiteral("/state");
    const QString history = state + QStringLiteral("/history.json");
    ASSERT_TRUE(QDir().mkpath(state + QStringLiteral("/images")));
    TestFiles::write(history, one);
    const QByteArray path = QFile::encodeName(history);
    // As root: root's file in root's folder, which the other user may pass but not change.
    ASSERT_EQ(::chmod(path.constData(), asRoot ? 0600 : 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0555), 0);
    {
        const OtherUser user;
        ASSERT_EQ(user.active(), asRoot);
        HistoryStore store(state, defaults, {});
        QSignalSpy failures(&store, &HistoryStore::saveFailed);
        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_EQ(store.readNotice(), QStringLiteral("历史记录文件无法读取，原文件无法移开（没有写入权限），本次运行不保存历史记录"));
        // What a save reports from the start, so no status claims a note was saved.
        EXPECT_EQ(store.saveFailure(), store.readNotice());
        store.add(QStringLiteral("typed"), QStringLiteral("typed"), QStringLiteral("e"));
        EXPECT_EQ(store.items().size(), 1);
        EXPECT_EQ(failures.count(), 0); // said once, at start
        store.retryFailedSave(); // as quitting does
    }
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0700), 0);
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    EXPECT_EQ(TestFiles::read(history), one);
    EXPECT_EQ(QDir(state).entryList({QStringLiteral("history.*")}, QDir::AllEntries | QDir::System | QDir::Hidden),
              QStringList{QStringLiteral("history.json")});
}

// Two entries under one id are two notes: both kept, the later one under a new id written
// back at once, each edited and deleted alone; the picture they share goes with the last.
TEST_F(HistoryStoreTest, EntriesSharingAnIdAreKeptApartAndWrittenBackUnique)
{
    const QUuid id = QUuid::createUuid();
    const QString name = HistoryItem::idText(id) + QStringLiteral(".png");
    ASSERT_TRUE(QDir().mkpath(file(QStringLiteral("images"))));
    ASSERT_TRUE(picture(qRgb(7, 7, 7)).save(file(QStringLiteral("images/")) + name));
    write(QStringLiteral("history.json"),
          "[" + entryJson(QStringLiteral("a"), QString(), QStringLiteral("e"), name, id) + ","
              + entryJson(QStringLiteral("b"), QString(), QStringLiteral("e"), name, id) + ","
              + entryJson(QStringLiteral("c"), QString(), QStringLiteral("e"), QString(), id) + "]");
    auto store = open();
    ASSERT_EQ(store->items().size(), 3);
    const HistoryItem a = store->items().at(0);
    const HistoryItem b = store->items().at(1);
    EXPECT_EQ(a.id, id);
    EXPECT_NE(b.id, id);
    EXPECT_NE(store->items().at(2).id, id);
    EXPECT_NE(store->items().at(2).id, b.id);
    // Written back unique at once, and read back the same.
    EXPECT_EQ(open()->items(), store->items());

    store->setContent(b.id, QStringLiteral("b2"), QString());
    EXPECT_EQ(store->items().at(0).latex, QStringLiteral("a"));
    store->remove(a.id);
    ASSERT_EQ(store->items().size(), 2);
    EXPECT_EQ(store->items().first().latex, QStringLiteral("b2"));
    EXPECT_EQ(store->image(store->items().first()).pixel(0, 0), qRgb(7, 7, 7));
    store->remove(b.id);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("images/")) + name));
}

// A history the next start would refuse to read is never written: past the file bound the
// oldest entries give way, and what is written reads back whole.
TEST_F(HistoryStoreTest, AHistoryOverTheFileBoundLosesItsOldestEntriesNotAll)
{
    // Control characters take six bytes each in the file: ten entries of the longest text
    // an entry may hold come close to the bound, an eleventh passes it.
    const QString longest(HistoryStore::maxEntryLength, QChar(0x01));
    QByteArray array = "[";
    for (int i = 0; i < 10; ++i)
        array += (i ? "," : "") + entryJson(longest, longest, QStringLiteral("e") + QString::number(i));
    array += "]";
    ASSERT_LT(array.size(), HistoryStore::maxFileBytes);
    write(QStringLiteral("history.json"), array);
    array.clear();

    auto store = open();
    ASSERT_EQ(store->items().size(), 10);
    store->add(longest, longest, QStringLiteral("new"));
    EXPECT_LE(QFileInfo(file(QStringLiteral("history.json"))).size(), HistoryStore::maxFileBytes);
    ASSERT_EQ(store->items().size(), 10);
    EXPECT_EQ(store->items().first().engine, QStringLiteral("new"));
    EXPECT_EQ(store->items().last().engine, QStringLiteral("e8"));

    store.reset();
    auto again = open();
    EXPECT_EQ(again->items().size(), 10);
    EXPECT_EQ(again->readNotice(), QString());
}
