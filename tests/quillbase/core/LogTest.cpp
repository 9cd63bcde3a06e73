#include "core/AppVersion.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <memory>
#include <vector>

namespace {

QStringList logLines()
{
    QFile f(WordBridge::logPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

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
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Quillex")).exists());
    EXPECT_FALSE(QFile::exists(expected));

    WordBridge::log(QStringLiteral("双击监听已启动"));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    static const QRegularExpression line(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\] 双击监听已启动$"));
    EXPECT_TRUE(line.match(lines.first()).hasMatch()) << lines.first().toStdString();
}

TEST_F(LogTest, LinesStayInOrderAndAreWrittenUnchanged)
{
    WordBridge::log(QStringLiteral("one"));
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
        threads.emplace_back(QThread::create([t, payload] {
            for (int i = 0; i < 100; ++i)
                WordBridge::log(QStringLiteral("t%1 ").arg(t) + payload);
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 400);
    for (const QString& l : lines)
        EXPECT_TRUE(l.endsWith(payload) && l.startsWith(QLatin1Char('['))) << l.left(40).toStdString();
}

TEST(LogRedaction, CredentialsNeverReachTheFile)
{
    struct Case { QString in; QString out; };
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
