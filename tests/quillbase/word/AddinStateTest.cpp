/*
 * Checks the small text file that holds what is known about the Word add-in, and the push of the
 * interface language to that add-in. The state is a set of key=value lines, which load() reads
 * into a hash and storing writes back whole. syncAddinLanguage consults it, writes lang.txt into
 * the inbox folder in Word's container, and records either the synced language or a denied access.
 * These files have fixed places under the data and home folders, so the fixture deletes them
 * before each test.
 */
#include "UnwrittenFifo.h"

#include "core/Log.h"
#include "stores/L10nSettings.h"
#include "word/AddinState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace State = WordBridge::AddinState;

namespace {

class AddinStateTest : public ::testing::Test
{
protected:
    // Clears before the test rather than after it, so leftovers of an aborted run do not count
    // either. Everything in the home folder's Library goes, so HOME has to point to a test folder.
    void SetUp() override
    {
        QFile::remove(State::fileLocation());
        QDir(QDir::homePath() + QStringLiteral("/Library")).removeRecursively();
    }

    // Replaces the whole file with the bytes as given, which lets a test use line ends and values
    // that the setters would not produce. It returns void because ASSERT_TRUE needs that; a failed
    // open ends this helper, not the test that called it.
    static void writeState(const QByteArray& bytes)
    {
        QFile f(State::fileLocation());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray stateBytes()
    {
        QFile f(State::fileLocation());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString langFile() { return WordBridge::ribbonInboxDirectory() + QStringLiteral("/lang.txt"); }

    // A missing file reads as empty here, so tests that need it absent ask QFile::exists instead.
    static QByteArray langBytes()
    {
        QFile f(langFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(AddinStateTest, Locations)
{
    EXPECT_EQ(State::fileLocation(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quillex/addin-state.txt"));
    EXPECT_TRUE(QFileInfo(State::fileLocation()).dir().exists()); // taking the location makes the folder
    EXPECT_EQ(WordBridge::ribbonInboxDirectory(),
              QDir::homePath()
                  + QStringLiteral("/Library/Containers/com.microsoft.Word/Data/Library/Application Support/Quillex/word"));
    EXPECT_FALSE(QDir(WordBridge::ribbonInboxDirectory()).exists()); // only composed
}

TEST_F(AddinStateTest, FlagsReadTrueOnlyForOne)
{
    // Just the exact text 1 is true. A space on either side, another word or an empty value reads
    // as false, and so does a missing file further down.
    for (const char* value : {"true", "0", "", "1 ", " 1", "yes"}) {
        writeState(QByteArray("installed=") + value + "\naccessDenied=" + value + "\n");
        EXPECT_FALSE(State::installed()) << value;
        EXPECT_FALSE(State::accessDenied()) << value;
    }
    writeState("installed=1\n");
    EXPECT_TRUE(State::installed());
    QFile::remove(State::fileLocation());
    EXPECT_FALSE(State::installed());
    EXPECT_FALSE(State::syncedLanguage());
}

TEST_F(AddinStateTest, AStateFileThatIsNoRegularFileReadsAsEmptyWithoutWaiting)
{
    {
        // Opening a FIFO for reading normally blocks until something opens it for writing, so the
        // reader has to turn this kind of file away instead of waiting on it.
        const UnwrittenFifo fifo(State::fileLocation());
        EXPECT_FALSE(State::installed());
        EXPECT_FALSE(fifo.waitedOn());
    }
    QFile::remove(State::fileLocation());
}

TEST_F(AddinStateTest, LineFormat)
{
    // Lines end at \r\n, \n, a lone \r or U+2028. The first equals sign divides a line, so later
    // ones belong to the value, and a line that begins with one has the empty string as its key.
    writeState("\r\n\r\ninstalled=1\r\n\r\nsyncedLang=en\rweird=a=b=c\nno equals sign\n=empty key\u2028syncedLang=zh\n");
    const QHash<QString, QString> entries = State::load();
    EXPECT_TRUE(State::installed());
    EXPECT_EQ(entries.value(QStringLiteral("weird")), QStringLiteral("a=b=c"));
    EXPECT_EQ(entries.value(QString()), QStringLiteral("empty key"));
    EXPECT_EQ(State::syncedLanguage(), QStringLiteral("zh")); // the later line wins
    // Six lines are not blank, but one has no equals sign and two share the key syncedLang, which
    // leaves four.
    EXPECT_EQ(entries.size(), 4);

    // Storing rewrites every entry, sorted by the whole line.
    State::setAccessDenied(true);
    // The equals sign sorts before the letters, so the empty key comes first. The mixed line ends
    // have all become \n, and the line without an equals sign is gone.
    EXPECT_EQ(stateBytes(), QByteArray("=empty key\naccessDenied=1\ninstalled=1\nsyncedLang=zh\nweird=a=b=c\n"));
}

TEST_F(AddinStateTest, RemovingTheLastEntryLeavesOneNewline)
{
    State::setSyncedLanguage(QStringLiteral("en"));
    EXPECT_EQ(stateBytes(), QByteArray("syncedLang=en\n"));
    State::setSyncedLanguage(std::nullopt);
    // The file stays when its last entry goes, and its single newline reads back as no entry
    // rather than as an empty key.
    EXPECT_EQ(stateBytes(), QByteArray("\n"));
    EXPECT_TRUE(State::load().isEmpty());
}

TEST_F(AddinStateTest, NoPushWhileTheAddinIsNotInstalled)
{
    // Even a forced push stops at the missing installed flag, before it writes or records
    // anything.
    L10nSettings::syncAddinLanguage(ResolvedLanguage::en, true);
    EXPECT_FALSE(QFile::exists(langFile()));
    EXPECT_FALSE(QFile::exists(State::fileLocation()));
}

TEST_F(AddinStateTest, PushWritesTheLanguageFileAndRemembersIt)
{
    State::setInstalled(true);
    L10nSettings::syncAddinLanguage(ResolvedLanguage::en, false);
    EXPECT_EQ(langBytes(), QByteArray("en\n"));
    EXPECT_EQ(State::syncedLanguage(), QStringLiteral("en"));
    EXPECT_EQ(stateBytes(), QByteArray("accessDenied=0\ninstalled=1\nsyncedLang=en\n"));

    // Already synced: an unforced push leaves everything alone, a forced one writes again.
    QFile::remove(langFile());
    L10nSettings::syncAddinLanguage(ResolvedLanguage::en, false);
    // The remembered language decides, not the file, so an unforced push does not notice that
    // lang.txt was deleted.
    EXPECT_FALSE(QFile::exists(langFile()));
    L10nSettings::syncAddinLanguage(ResolvedLanguage::en, true);
    EXPECT_EQ(langBytes(), QByteArray("en\n"));
    // Differs from the remembered en, so it needs no force. The add-in's code for it is zh, not
    // the zh-Hans of the defaults.
    L10nSettings::syncAddinLanguage(ResolvedLanguage::zhHans, false);
    EXPECT_EQ(langBytes(), QByteArray("zh\n"));
    EXPECT_EQ(State::syncedLanguage(), QStringLiteral("zh"));
}

TEST_F(AddinStateTest, ARefusedWriteIsNotRetriedUntilForced)
{
    State::setInstalled(true);
    // A file where the exchange folder should be: the folder cannot be made.
    const QString inbox = WordBridge::ribbonInboxDirectory();
    QDir().mkpath(QFileInfo(inbox).absolutePath());
    {
        // Closing at the end of this scope leaves an empty regular file at the path, where mkpath
        // cannot make a folder.
        QFile blocker(inbox);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    L10nSettings::syncAddinLanguage(ResolvedLanguage::en, false);
    EXPECT_TRUE(State::accessDenied());
    // A refused write is not remembered as synced; the denied flag is recorded in its place.
    EXPECT_FALSE(State::syncedLanguage());
    QFile log(WordBridge::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("加载项语言未写入（Word 容器未授权）：")));

    // The next start-up does not retry; a change of language does.
    QFile::remove(inbox);
    // The folder could be made by now, so it is the stored denied flag that holds this push back.
    L10nSettings::syncAddinLanguage(ResolvedLanguage::en, false);
    EXPECT_FALSE(QFile::exists(langFile()));
    EXPECT_TRUE(State::accessDenied());
    L10nSettings::syncAddinLanguage(ResolvedLanguage::en, true);
    EXPECT_EQ(langBytes(), QByteArray("en\n"));
    // The forced push that succeeds also clears the flag that stopped the unforced one.
    EXPECT_FALSE(State::accessDenied());
    EXPECT_EQ(State::syncedLanguage(), QStringLiteral("en"));
}
