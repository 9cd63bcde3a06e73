/*
 * Checks the JSON settings file behind UserDefaults through real files in a temporary folder. A
 * test writes raw bytes or calls setters, then reads back through the same object, through a
 * second one on the same path, or as bytes. Together the tests show that reads follow the file as
 * it is now, that a set merges into it, and that changes which could not be written lie over the
 * file until a write succeeds.
 */
#include "core/Log.h"
#include "core/UserDefaults.h"

#include "FullFileSystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    // The Quillex folder is not created here, so a test that sets a value first also shows that
    // the store makes the folder itself.
    QString path() const { return dir.path() + QStringLiteral("/Quillex/defaults.json"); }

    // Plays the other process: QSaveFile swaps the whole file in at commit(). A failed ASSERT here
    // leaves only this helper, and the test goes on.
    void writeFile(const QByteArray& bytes)
    {
        QDir().mkpath(dir.path() + QStringLiteral("/Quillex"));
        QSaveFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.commit());
    }

    // A missing file and an empty one both give an empty array.
    QByteArray fileBytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(UserDefaultsTest, StandardFileFollowsXdgConfigHome)
{
    // Needs XDG_CONFIG_HOME set: without it the expected path would begin at "/Quillex".
    EXPECT_EQ(UserDefaults::standardFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillex/defaults.json"));
}

TEST_F(UserDefaultsTest, TypedReadsNeverConvert)
{
    // One key for each JSON type, plus near misses: a fraction, a number too big for an integer,
    // and a string that is not base64.
    writeFile(R"({"s":"text","b":true,"i":19,"f":19.5,"big":1e300,"n":null,"d":"AAEC","notb64":"a b?","o":{}})");
    UserDefaults d(path());
    EXPECT_EQ(d.string(QStringLiteral("s")), QStringLiteral("text"));
    EXPECT_FALSE(d.string(QStringLiteral("b")));
    EXPECT_EQ(d.boolean(QStringLiteral("b")), true);
    EXPECT_FALSE(d.boolean(QStringLiteral("s")));
    // A number is no boolean, not even a nonzero one.
    EXPECT_FALSE(d.boolean(QStringLiteral("i")));
    EXPECT_EQ(d.integer(QStringLiteral("i")), 19);
    EXPECT_FALSE(d.integer(QStringLiteral("f")));
    EXPECT_FALSE(d.integer(QStringLiteral("big")));
    EXPECT_FALSE(d.integer(QStringLiteral("s")));
    EXPECT_EQ(d.number(QStringLiteral("f")), 19.5);
    // A whole number may be read as a floating one; the reverse fails for 19.5 above.
    EXPECT_EQ(d.number(QStringLiteral("i")), 19.0);
    EXPECT_FALSE(d.string(QStringLiteral("n")));
    // A null counts as present although no typed read returns it.
    EXPECT_TRUE(d.contains(QStringLiteral("n")));
    // The length is given because the bytes begin with a zero, at which a plain C string would
    // end.
    EXPECT_EQ(d.data(QStringLiteral("d")), QByteArray("\x00\x01\x02", 3));
    EXPECT_FALSE(d.data(QStringLiteral("notb64")));
    EXPECT_FALSE(d.data(QStringLiteral("o")));
    EXPECT_FALSE(d.string(QStringLiteral("missing")));
    EXPECT_FALSE(d.contains(QStringLiteral("missing")));
}

TEST_F(UserDefaultsTest, EverySetWritesTheFileAtOnce)
{
    UserDefaults d(path());
    // Opening the store creates no file; the first set does.
    EXPECT_FALSE(QFile::exists(path()));
    ASSERT_TRUE(d.setString(QStringLiteral("a"), QStringLiteral("x")));
    ASSERT_TRUE(d.setInteger(QStringLiteral("n"), 768));
    ASSERT_TRUE(d.setData(QStringLiteral("blob"), QByteArray("{\"k\":1}")));
    ASSERT_TRUE(d.setBool(QStringLiteral("flag"), false));

    UserDefaults other(path());
    EXPECT_EQ(other.string(QStringLiteral("a")), QStringLiteral("x"));
    EXPECT_EQ(other.integer(QStringLiteral("n")), 768);
    EXPECT_EQ(other.data(QStringLiteral("blob")), QByteArray("{\"k\":1}"));
    // Tells a stored false from an absent key, which would compare unequal to false.
    EXPECT_EQ(other.boolean(QStringLiteral("flag")), false);

    ASSERT_TRUE(d.remove(QStringLiteral("a")));
    // This object was opened before the removal, so it must look at the file again rather than
    // answer from what it loaded.
    EXPECT_FALSE(other.contains(QStringLiteral("a")));
}

TEST_F(UserDefaultsTest, ChangesByAnotherWriterAreSeenAndKept)
{
    UserDefaults d(path());
    d.setString(QStringLiteral("mine"), QStringLiteral("1"));
    // Replaces the file behind the open store. The next set must start from this content; writing
    // out what the store had loaded earlier would lose "theirs".
    writeFile(R"({"mine":"1","theirs":"2"})");
    EXPECT_EQ(d.string(QStringLiteral("theirs")), QStringLiteral("2"));
    d.setString(QStringLiteral("again"), QStringLiteral("3"));
    UserDefaults fresh(path());
    EXPECT_EQ(fresh.string(QStringLiteral("theirs")), QStringLiteral("2"));
    EXPECT_EQ(fresh.string(QStringLiteral("again")), QStringLiteral("3"));
}

TEST_F(UserDefaultsTest, ReadsLeaveTheFileAlone)
{
    // Both values have the wrong type, as strings. The reads return nothing, yet must not drop or
    // rewrite them, hence the comparison byte by byte.
    const QByteArray original = R"({"autoCopy":"no","hotkeyKeyCode":"19"})";
    writeFile(original);
    UserDefaults d(path());
    EXPECT_FALSE(d.boolean(QStringLiteral("autoCopy")));
    EXPECT_FALSE(d.integer(QStringLiteral("hotkeyKeyCode")));
    EXPECT_EQ(fileBytes(), original);
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    const QByteArray broken = "{ this is not json";
    writeFile(broken);
    UserDefaults d(path());
    EXPECT_FALSE(d.contains(QStringLiteral("x")));
    ASSERT_TRUE(d.setString(QStringLiteral("x"), QStringLiteral("y")));
    // The name has a varying part, so the copy is found by pattern; exactly one may exist after
    // the single set.
    const QStringList aside = QDir(dir.path() + QStringLiteral("/Quillex"))
                                  .entryList({QStringLiteral("defaults.unreadable-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile copy(dir.path() + QStringLiteral("/Quillex/") + aside.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), broken);
    EXPECT_EQ(UserDefaults(path()).string(QStringLiteral("x")), QStringLiteral("y"));
}

// A full disk or a folder that cannot be written: the change stays in effect, also over a
// file another process writes meanwhile, and goes out with the next write that succeeds.
TEST_F(UserDefaultsTest, FailedWritesKeepTheirChangesAndGoOutLater)
{
    const QString folder = dir.path() + QStringLiteral("/Quillex");
    // This makes creating the folder fail even for root, whom permission bits would not stop.
    QFile blocker(folder); // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Counts how often this test's path occurs in the log; a missing log counts as 0. The path
    // lies in a fresh temporary folder, so messages about other files do not add to it.
    auto logged = [&] {
        QFile log(WordBridge::logPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count(path()) : 0;
    };
    const int loggedBefore = logged();

    UserDefaults d(path());
    EXPECT_FALSE(d.setString(QStringLiteral("a"), QStringLiteral("mine")));
    EXPECT_FALSE(d.setBool(QStringLiteral("b"), true));
    // The key exists nowhere yet, but the removal is remembered: it hides the "gone" that the
    // other writer brings in below.
    EXPECT_FALSE(d.remove(QStringLiteral("gone")));
    EXPECT_EQ(d.string(QStringLiteral("a")), QStringLiteral("mine"));
    EXPECT_TRUE(d.lastWriteError().startsWith(QStringLiteral("保存 ") + path() + QStringLiteral(" 失败：")))
        << d.lastWriteError().toStdString();
    EXPECT_EQ(logged(), loggedBefore + 1); // once for the streak

    ASSERT_TRUE(QFile::remove(folder));
    // The other writer's file meets three waiting changes: "a" stays "mine", "c" comes through as
    // 3, and "gone" stays hidden.
    writeFile(R"({"a": "theirs", "c": 3, "gone": 1})");
    EXPECT_EQ(d.string(QStringLiteral("a")), QStringLiteral("mine"));
    EXPECT_EQ(d.integer(QStringLiteral("c")), 3);
    EXPECT_FALSE(d.contains(QStringLiteral("gone")));

    // This one write carries everything that waited, so the file ends up with a "mine", b true, c
    // 3 and d 4, without "gone".
    EXPECT_TRUE(d.setInteger(QStringLiteral("d"), 4));
    EXPECT_TRUE(d.lastWriteError().isEmpty());
    UserDefaults reread(path());
    EXPECT_EQ(reread.string(QStringLiteral("a")), QStringLiteral("mine"));
    EXPECT_EQ(reread.boolean(QStringLiteral("b")), true);
    EXPECT_EQ(reread.integer(QStringLiteral("c")), 3);
    EXPECT_EQ(reread.integer(QStringLiteral("d")), 4);
    EXPECT_FALSE(reread.contains(QStringLiteral("gone")));

    // Once written, the file rules again: another process's change is read as it is.
    writeFile(R"({"a": "theirs"})");
    EXPECT_EQ(d.string(QStringLiteral("a")), QStringLiteral("theirs"));
    EXPECT_FALSE(d.contains(QStringLiteral("b")));
}


// On a full disk the settings file keeps what it had, never a cut or empty file.
TEST_F(UserDefaultsTest, FullDiskLeavesTheFileAsItWas)
{
    FullFileSystem disk(dir.path() + QStringLiteral("/Quillex"));
    UserDefaults d(path());
    ASSERT_TRUE(d.setString(QStringLiteral("a"), QStringLiteral("kept")));
    // Taken while there is still room, as the content that the failed write must leave intact.
    const QByteArray before = fileBytes();

    disk.fill();
    EXPECT_FALSE(d.setString(QStringLiteral("b"), QString(4000, QLatin1Char('x'))));
    EXPECT_FALSE(d.lastWriteError().isEmpty());
    EXPECT_EQ(fileBytes(), before);
    // A new object knows only the file; the unwritten "b" lives on in d alone.
    EXPECT_EQ(UserDefaults(path()).string(QStringLiteral("a")), QStringLiteral("kept"));

    // Quitting retries: there is room again.
    disk.free();
    // Writes the waiting "b" without a new set, and it must arrive with all 4000 characters.
    EXPECT_TRUE(d.retryFailedWrite());
    EXPECT_TRUE(d.lastWriteError().isEmpty());
    UserDefaults reread(path());
    EXPECT_EQ(reread.string(QStringLiteral("a")), QStringLiteral("kept"));
    EXPECT_EQ(reread.string(QStringLiteral("b")), QString(4000, QLatin1Char('x')));
}
