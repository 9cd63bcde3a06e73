/*
 * Exercises the diagnostic log end to end: creating it, appending from several threads, cutting
 * long messages, starting over when full, refusing links and reporting outages. These tests write
 * through WordBridge::log and read the file back with logLines(), after the fixture has emptied
 * the state folder. The failure observer and the interface language outlive a single test, so the
 * test that changes them puts them back. The excerpt, redaction and version tests at the end call
 * text functions directly and need no fixture.
 */
#include "core/AppVersion.h"
#include "core/Log.h"
#include "l10n/L10n.h"

#include "FullFileSystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <memory>
#include <vector>

namespace {

// A file that ends in a line feed splits into one empty piece too many ("a\nb\n" gives three), so
// that piece is dropped and the list size equals the number of lines. A file that cannot be opened
// gives an empty list, just as an empty file does.
QStringList logLines(const QString& path = WordBridge::logPath())
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Clearing before the test rather than after it means leftovers of an aborted run do no harm.
// XDG_STATE_HOME has to name a scratch folder, because the Quillex folder below it is deleted with
// all its contents.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { QDir(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quillex")).removeRecursively(); }
};

} // namespace

TEST_F(LogTest, FirstCallCreatesTheFolderAndOneLine)
{
    const QString expected = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quillex/word.log");
    EXPECT_EQ(WordBridge::logPath(), expected);
    // Asking for the path is enough to create the folder, while the file itself appears only with
    // the first line logged.
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quillex")).exists());
    EXPECT_FALSE(QFile::exists(expected));

    WordBridge::log(QStringLiteral("双击监听已启动"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    // The stamp is UTC in whole seconds, and the anchors reject anything before it or after the
    // message.
    static const QRegularExpression line(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\] 双击监听已启动$"));
    EXPECT_TRUE(line.match(lines.first()).hasMatch()) << lines.first().toStdString();
}

TEST_F(LogTest, LinesStayInOrderAndAreWrittenUnchanged)
{
    WordBridge::log(QStringLiteral("one"));
    // A line feed inside a message is written as it is, so this one call yields two lines and the
    // second carries no time stamp.
    WordBridge::log(QStringLiteral("two\ncontinued"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).endsWith(QLatin1String("] one")));
    EXPECT_TRUE(lines.at(1).endsWith(QLatin1String("] two")));
    EXPECT_EQ(lines.at(2), QStringLiteral("continued"));
}

TEST_F(LogTest, ConcurrentCallsNeverCutALine)
{
    std::vector<std::unique_ptr<QThread>> threads;
    const QString payload(300, QLatin1Char('x'));
    for (int t = 0; t < 4; ++t) {
        // Four threads with 100 messages each must give 400 lines. The payload is 300 characters
        // long, so a write split between threads would leave a line without its opening bracket or
        // its full tail.
        threads.emplace_back(QThread::create([t, payload] {
            for (int i = 0; i < 100; ++i)
                WordBridge::log(QStringLiteral("t%1 ").arg(t) + payload);
        }));
        threads.back()->start();
    }
    // The file may be read only once all threads have finished, and a QThread must not be
    // destroyed while it is still running.
    for (auto& thread : threads)
        thread->wait();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 400);
    for (const QString& l : lines)
        EXPECT_TRUE(l.endsWith(payload) && l.startsWith(QLatin1Char('['))) << l.left(40).toStdString();
}

// Whatever the program is handed, the log stays bounded: a long message is cut with its
// length said, and past its size the file starts over, the one before kept beside it.
TEST_F(LogTest, LongMessagesAreCutAndTheFileStartsOverPastItsSize)
{
    const QString link = QStringLiteral("quillex://edit?d=") + QString(10 * 1024 * 1024, QLatin1Char('A'));
    WordBridge::log(QStringLiteral("收到 URL：") + link);
    const QStringList first = logLines();
    ASSERT_EQ(first.size(), 1);
    // The allowance of 64 characters leaves room for the time stamp and the note about the cut.
    EXPECT_LT(first.first().size(), WordBridge::maxMessageLength + 64);
    // The note counts the whole message, not just the link: the prefix "收到 URL：" has 7 characters
    // and the link 17 + 10'485'760, so it must say 10485784.
    EXPECT_TRUE(first.first().endsWith(QString::number(link.size() + 7) + QStringLiteral(" 字符）"))) << first.first().right(40).toStdString();

    const QString filler(4000, QLatin1Char('y'));
    // Each line also carries a stamp and a line feed, so rotateAtBytes / 4000 fillers already
    // overflow the file. The ten extra land in the new one without filling it a second time.
    const int fillers = int(WordBridge::rotateAtBytes / filler.size()) + 10;
    for (int i = 0; i < fillers; ++i)
        WordBridge::log(filler);
    const QStringList previous = logLines(WordBridge::previousLogPath());
    const QStringList current = logLines();
    EXPECT_LE(QFileInfo(WordBridge::previousLogPath()).size(), WordBridge::rotateAtBytes);
    EXPECT_LT(QFileInfo(WordBridge::logPath()).size(), WordBridge::rotateAtBytes);
    ASSERT_FALSE(previous.isEmpty());
    // The older file must begin with the cut link message, the first line written; this shows that
    // the full file was moved aside whole.
    EXPECT_EQ(previous.first(), first.first());
    EXPECT_EQ(previous.size() + current.size(), fillers + 1); // no line lost or cut
    EXPECT_FALSE(QFile::exists(WordBridge::logPath() + QStringLiteral(".2")));
}

// A link planted in the log's place is never written through.
TEST_F(LogTest, ALinkInPlaceOfTheLogIsNotFollowed)
{
    // This file lies outside the folder that SetUp clears, so the test has to remove it itself.
    const QString elsewhere = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/elsewhere.txt");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(WordBridge::logPath()).absolutePath()));
    ASSERT_TRUE(QFile::link(elsewhere, WordBridge::logPath()));
    WordBridge::log(QStringLiteral("one"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // Unchanged content rules out both appending and truncating through the link.
    EXPECT_EQ(target.readAll(), QByteArray("keep"));
    QFile::remove(elsewhere);
}

// Lines that cannot reach the log are never the caller's failure, but they are told: once
// when an outage begins (at start when the log cannot even be opened), again only after the
// log has worked in between.
TEST_F(LogTest, ALogThatCannotBeWrittenIsToldOncePerOutage)
{
    QList<WordBridge::LogFailure> told;
    // The observer holds a reference to the local list, so it must be taken off before the list
    // goes out of scope.
    WordBridge::setFailureObserver([&told](const WordBridge::LogFailure& failure) { told.append(failure); });
    WordBridge::log(QStringLiteral("works"));
    EXPECT_FALSE(WordBridge::failure());
    WordBridge::checkLog();
    EXPECT_TRUE(told.isEmpty());

    const QString elsewhere = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/elsewhere.txt");
    QFile::remove(WordBridge::logPath());
    // The link points at a file that does not exist, so following it would create that file; the
    // check for elsewhere further down would then fail.
    ASSERT_TRUE(QFile::link(elsewhere, WordBridge::logPath()));
    WordBridge::checkLog(); // at start: the link is found without a line to write
    WordBridge::log(QStringLiteral("one"));
    WordBridge::log(QStringLiteral("two"));
    // One check and two log calls all met the link, yet only the first of them was reported.
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().kind, WordBridge::LogFailure::Kind::link);
    EXPECT_EQ(WordBridge::failure()->outage, told.first().outage);
    EXPECT_EQ(WordBridge::describe(told.first()),
              QStringLiteral("诊断日志写不进去（它是一个链接），之后的记录会丢失：") + WordBridge::logPath());
    // The same failure value is described again in the other language, so the wording is chosen
    // when describe() runs and not when the outage began.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(WordBridge::describe(told.first()),
              QStringLiteral("Cannot write the log (it is a link); its entries are lost: ") + WordBridge::logPath());
    L10nStore::shared().set(ResolvedLanguage::zhHans);
    EXPECT_FALSE(QFile::exists(elsewhere));

    QFile::remove(WordBridge::logPath());
    // A successful write ends the outage. The new file holds this line alone: "one" and "two" were
    // lost, not queued for later.
    WordBridge::log(QStringLiteral("three"));
    EXPECT_FALSE(WordBridge::failure());
    EXPECT_EQ(logLines().size(), 1);

    // A full disk: opened, but the line does not fit.
    {
        FullFileSystem disk(QFileInfo(WordBridge::logPath()).absolutePath());
        disk.fill();
        WordBridge::log(QStringLiteral("four"));
        WordBridge::log(QStringLiteral("five"));
        // Space is given back before the assertions, which can leave the test early.
        disk.free();
        ASSERT_EQ(told.size(), 2);
        EXPECT_NE(told.last().kind, WordBridge::LogFailure::Kind::link);
        EXPECT_GT(told.last().outage, told.first().outage);
        // The expected reason depends on whether the helper could mount a small disk: out of space
        // if it did, otherwise a file over its permitted size.
        EXPECT_TRUE(WordBridge::describe(told.last()).contains(disk.mounted() ? QStringLiteral("磁盘空间不足")
                                                                             : QStringLiteral("文件超出允许的大小")))
            << WordBridge::describe(told.last()).toStdString();
    }
    WordBridge::setFailureObserver({});
}

TEST(LogExcerpt, CutsOnlyLongTextsAndNeverInsideACharacter)
{
    struct Case { QString text; qsizetype max; QString kept; };
    // Lengths are in UTF-16 units. The emoji takes units 2 and 3 of "ab😀c", so a limit of 3 would
    // split its pair and the cut moves back to 2; the note still gives the full length, 5. A text
    // exactly at the limit is left alone.
    const Case cases[] = {
        {QStringLiteral("short"), 5, QStringLiteral("short")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("ab😀c"), 3, QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        const QString out = WordBridge::excerpt(c.text, c.max);
        EXPECT_TRUE(out.startsWith(c.kept)) << out.toStdString();
        if (c.text.size() > c.max)
            EXPECT_EQ(out.mid(c.kept.size()), QStringLiteral("…（截断，共 ") + QString::number(c.text.size()) + QStringLiteral(" 字符）"));
        else
            EXPECT_EQ(out, c.text);
    }
}

TEST(LogRedaction, CredentialsNeverReachTheFile)
{
    struct Case { QString in; QString out; };
    // After "Authorization" the scheme and the token go together, up to the line feed. A bare
    // "bearer" loses only the token, so the comma after it stays, and "bearers" does not count as
    // the word.
    const Case cases[] = {
        {QStringLiteral("POST /v1 Authorization: Bearer sk-abc123"), QStringLiteral("POST /v1 Authorization: [redacted]")},
        {QStringLiteral("header bearer sk-xyz, ok"), QStringLiteral("header bearer [redacted], ok")},
        {QStringLiteral("authorization=abc\nnext"), QStringLiteral("authorization=[redacted]\nnext")},
        {QStringLiteral("未知的 Word 选项卡请求：/edit"), QStringLiteral("未知的 Word 选项卡请求：/edit")},
        {QStringLiteral("the bearers left"), QStringLiteral("the bearers left")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordBridge::redacted(c.in), c.out) << c.in.toStdString();
}

TEST(AppVersion, DisplayText)
{
    EXPECT_EQ(AppVersion::marketing(), QStringLiteral("1.1.2"));
    struct Case { QString raw; QString display; };
    // An empty build, "1" and a text that is not a number all show the version alone; only "57" is
    // added in brackets.
    const Case cases[] = {
        {QString(), QStringLiteral("1.1.2")},
        {QStringLiteral("1"), QStringLiteral("1.1.2")},
        {QStringLiteral("dev"), QStringLiteral("1.1.2")},
        {QStringLiteral("57"), QStringLiteral("1.1.2 (57)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppVersion::displayFor(AppVersion::buildFrom(c.raw)), c.display) << c.raw.toStdString();
    EXPECT_EQ(AppVersion::display(), AppVersion::displayFor(AppVersion::build()));
}
