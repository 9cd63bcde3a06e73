// The double-click watcher's filter and life cycle, with the session's clicks, the clock,
// the desktop's trust and Word's answers played by the test.

#include "FakeDesktop.h"
#include "TestFiles.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "word/DoubleClickWatcher.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace std::chrono_literals;

class DoubleClickWatcherTest : public ::testing::Test
{
protected:
    DoubleClickWatcherTest()
    {
        QFile::remove(WordBridge::logPath());
        trust.trusted = true;
        watcher.onFormulaDoubleClick = [this](const QString& latex) { received.append(latex); };
        clock.advance(10s); // the clock of a machine that has been up a while
    }

    // Word's answers, one promise per question asked.
    DoubleClickWatcher::LatexQuery query()
    {
        return [this] {
            auto promise = std::make_shared<QPromise<std::optional<QString>>>();
            promise->start();
            questions.append(promise);
            return promise->future();
        };
    }

    void answer(int i, const std::optional<QString>& latex)
    {
        questions[i]->addResult(latex);
        questions[i]->finish();
        // The answer lands through the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.isQueryInFlight(); }, 2000));
    }

    // A double click in Word, then the settle time.
    void doubleClick()
    {
        mouse.click(1);
        mouse.click(2);
        clock.advance(DoubleClickWatcher::settleDelay);
    }

    static int logCount(const QString& line)
    {
        return int(QString::fromUtf8(TestFiles::read(WordBridge::logPath())).count(line));
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ManualScheduler clock;
    FakeAccessibility trust;
    FakeMouseSource mouse;
    FakeWordHost host{clock};
    QList<std::shared_ptr<QPromise<std::optional<QString>>>> questions;
    DoubleClickWatcher watcher{{mouse, host, trust, defaults, clock, query()}};
    QStringList received;
};

} // namespace

TEST_F(DoubleClickWatcherTest, OnlyTheSecondClickInWordAsksAndAnAnswerComesBack)
{
    watcher.start();
    ASSERT_TRUE(watcher.isRunning());
    EXPECT_EQ(logCount(QStringLiteral("双击监听已启动")), 1);

    mouse.click(1);
    mouse.click(3);
    clock.advance(1s);
    host.frontmost = false;
    mouse.click(2);
    clock.advance(1s);
    EXPECT_TRUE(questions.isEmpty());

    host.frontmost = true;
    mouse.click(2);
    clock.advance(DoubleClickWatcher::settleDelay - 1ms);
    EXPECT_TRUE(questions.isEmpty()); // Word is given time to select the picture
    clock.advance(1ms);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(watcher.isQueryInFlight());
    answer(0, QStringLiteral("x^2"));
    EXPECT_EQ(received, QStringList{QStringLiteral("x^2")});

    // A picture without a formula, or no answer: nothing comes back.
    clock.advance(1s);
    doubleClick();
    answer(1, QString());
    clock.advance(1s);
    doubleClick();
    answer(2, std::nullopt);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(DoubleClickWatcherTest, DoubleClicksCloserThanTheGapOrDuringAQuestionAreDropped)
{
    watcher.start();
    doubleClick();
    answer(0, QStringLiteral("a"));
    clock.advance(300ms - DoubleClickWatcher::settleDelay);
    doubleClick(); // 0.3 s after the first
    EXPECT_EQ(questions.size(), 1);

    clock.advance(200ms - DoubleClickWatcher::settleDelay);
    doubleClick(); // 0.5 s after the first, whose question is answered
    ASSERT_EQ(questions.size(), 2);

    // While Word is being asked, a double click is dropped and does not count as the last one.
    clock.advance(500ms - DoubleClickWatcher::settleDelay);
    doubleClick();
    EXPECT_EQ(questions.size(), 2);
    answer(1, QStringLiteral("b"));
    clock.advance(100ms - DoubleClickWatcher::settleDelay);
    doubleClick(); // 0.6 s after the accepted one, 0.1 s after the dropped one
    ASSERT_EQ(questions.size(), 3);
    answer(2, QStringLiteral("c"));
    EXPECT_EQ(received, (QStringList{"a", "b", "c"}));
}

TEST_F(DoubleClickWatcherTest, SwitchedOffOrUntrustedItLogsWhyOnceAndListensToNothing)
{
    const QString off = QStringLiteral("双击监听：设置里没开，跳过（Word 选项卡按钮照常可用）");
    const QString untrusted = QStringLiteral("双击监听：没有辅助功能授权，先不装");

    // Without a stored choice the watcher follows the trust.
    EXPECT_TRUE(watcher.isEnabled());
    trust.trusted = false;
    EXPECT_FALSE(watcher.isEnabled());

    defaults.setBool(QStringLiteral("QuillexDoubleClick"), false);
    trust.trusted = true;
    EXPECT_FALSE(watcher.isEnabled());
    watcher.start();
    watcher.start();
    EXPECT_EQ(logCount(off), 1);
    EXPECT_EQ(mouse.starts, 0);

    defaults.setBool(QStringLiteral("QuillexDoubleClick"), true);
    trust.trusted = false;
    watcher.start();
    watcher.start();
    EXPECT_EQ(logCount(untrusted), 1);
    EXPECT_EQ(mouse.starts, 0);
    EXPECT_FALSE(watcher.isRunning());

    // The desktop refuses the listener: said every time.
    trust.trusted = true;
    mouse.allowStart = false;
    watcher.start();
    watcher.start();
    EXPECT_EQ(logCount(QStringLiteral("双击监听：tap 创建失败（通常是辅助功能没授权）")), 2);
    EXPECT_FALSE(watcher.isRunning());
}

TEST_F(DoubleClickWatcherTest, SettingTheSwitchStopsAndStartsOneListener)
{
    watcher.start();
    watcher.start();
    EXPECT_EQ(mouse.starts, 1);

    watcher.setEnabled(false);
    EXPECT_FALSE(watcher.isRunning());
    EXPECT_FALSE(mouse.isInstalled());
    EXPECT_EQ(defaults.boolean(QStringLiteral("QuillexDoubleClick")), false);

    watcher.setEnabled(true);
    EXPECT_EQ(trust.requests, 1);
    EXPECT_TRUE(watcher.isRunning());
    EXPECT_EQ(mouse.starts, 2);
    EXPECT_EQ(logCount(QStringLiteral("双击监听已启动")), 2);
    EXPECT_EQ(logCount(QStringLiteral("双击监听：设置里没开")), 0);
}

TEST_F(DoubleClickWatcherTest, AListenerTheDesktopSwitchedOffIsSwitchedOnAgain)
{
    const QString reopened = QStringLiteral("双击监听：被系统关掉了，已重新打开");
    watcher.start();
    mouse.switchOff();
    EXPECT_TRUE(mouse.isEnabled());
    EXPECT_EQ(logCount(reopened), 1);

    // Switched off without a word while Word was asked: found when nothing comes back.
    doubleClick();
    mouse.switchOff(false);
    answer(0, std::nullopt);
    EXPECT_TRUE(mouse.isEnabled());
    EXPECT_EQ(logCount(reopened), 2);
}
