/*
 * Checks how a script is run by an outside tool and how the tool's end becomes a ScriptResult. A
 * FakeWord plays the tool: a test first sets its answer or makes it hang, then runs a script
 * through its runner, and last looks at the result and at the arguments or process id that the
 * fake noted. A result without an error is a success, while an error that is present but empty is
 * still a failure.
 */
#include "FakeWord.h"
#include "word/ScriptRunner.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <csignal>

namespace {

using namespace std::chrono_literals;

TEST(ScriptRunnerTest, ScriptGoesAsOneArgumentAfterDashE)
{
    FakeWord word;
    word.answer("out\n");
    // Shell syntax in the text must reach the tool untouched, never a shell.
    const QString script = QStringLiteral("say \"$(touch /nonexistent)\" `x` ; 'y' \\ 公式\n");
    const ScriptResult result = word.runner()->run(script, 5s);
    EXPECT_EQ(result, (ScriptResult{QStringLiteral("out\n"), std::nullopt}));
    // Two arguments exactly: the spaces and quotes did not split the text, and its final newline
    // was not trimmed.
    EXPECT_EQ(word.argv(1), (QList<QByteArray>{"-e", script.toUtf8()}));
}

TEST(ScriptRunnerTest, OutcomesOfTheTool)
{
    struct Case
    {
        const char* name;
        QByteArray out;
        QByteArray err;
        int status;
        ScriptResult expected;
    };
    // Standard error is ignored when the status is 0. The byte 0xff never occurs in UTF-8, and
    // 0xc3 needs a continuation byte, which 0x28 is not, so those texts are rejected whole rather
    // than decoded in part.
    const Case cases[] = {
        {"success keeps the output untrimmed", " 3\n", "warning\n", 0, {QStringLiteral(" 3\n"), std::nullopt}},
        {"output that is not UTF-8 reads as empty", "\xff\xfe 3", "", 0, {QString(), std::nullopt}},
        {"a failure's error is the trimmed standard error", "", "  execution error: -1743\n\n", 1,
         {QString(), QStringLiteral("execution error: -1743")}},
        {"a failure with nothing said is still a failure", "", "", 1, {QString(), QString()}},
        {"an error text that is not UTF-8 gives the exit status", "", "\xc3\x28 bad", 3,
         {QString(), QStringLiteral("osascript 退出码 3")}},
    };
    for (const Case& c : cases) {
        FakeWord word;
        word.answer(c.out, c.err, c.status);
        EXPECT_EQ(word.runner()->run(QStringLiteral("return 1"), 5s), c.expected) << c.name;
    }
}

TEST(ScriptRunnerTest, LaunchFailureGivesTheLaunchError)
{
    const ScriptRunner missing(TestEnvironment::root() + QStringLiteral("/no-such-tool"));
    EXPECT_FALSE(missing.isAvailable());
    const ScriptResult result = missing.run(QStringLiteral("return 1"), 5s);
    EXPECT_TRUE(result.output.isEmpty());
    // The next line reads the optional, so it must hold a value. The wording depends on the
    // system, so the test asks just for some text.
    ASSERT_TRUE(result.error.has_value());
    EXPECT_FALSE(result.error->isEmpty());
}

TEST(ScriptRunnerTest, ProgramComesFromTheEnvironment)
{
    // The variable belongs to the whole process, so its value is kept here and put back at the end
    // for later tests.
    const QByteArray saved = qgetenv("QUILLEX_OSASCRIPT");
    qunsetenv("QUILLEX_OSASCRIPT");
    EXPECT_EQ(ScriptRunner::defaultProgram(), QStringLiteral("/usr/bin/osascript"));
    qputenv("QUILLEX_OSASCRIPT", FakeWord::program().toUtf8());
    EXPECT_EQ(ScriptRunner().program(), FakeWord::program());
    EXPECT_TRUE(ScriptRunner().isAvailable());
    qputenv("QUILLEX_OSASCRIPT", saved);
}

TEST(ScriptRunnerTest, WatchdogKillsAHungToolAndSaysTimedOut)
{
    // By default the watchdog waits ten seconds longer than the limit given for the script.
    EXPECT_EQ(ScriptRunner().deadline(60s), 70s);

    FakeWord word;
    word.hang(60);
    // Long enough for the fake to start and note its pid on a loaded machine, far short of its hang.
    const ScriptResult result = word.runner(3s)->run(QStringLiteral("delay 60"), 60s);
    EXPECT_EQ(result, (ScriptResult{QString(), QStringLiteral("timed out")}));
    const qint64 pid = word.pid(1);
    // A pid of 0 would make kill address the caller's own process group, so a pid that was never
    // noted has to stop the test here.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. A killed child that nobody
    // has waited for still exists as a zombie, so ESRCH proves both.
    EXPECT_EQ(::kill(pid_t(pid), 0), -1); // gone, and reaped
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
