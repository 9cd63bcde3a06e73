/*
 * Checks the bridge that drives Word through scripts: inserting a document, reading the selected
 * formula, running macros, and saving or recompiling documents. An operation builds its script,
 * hands it to the given ScriptRunner, turns the output or error text into a value or a
 * BridgeError, and logs what happened. The tests first set the FakeWord's answers, then compare
 * the returned value, the arguments that arrived and the log. Log and environment variables are
 * shared by the whole process, so the fixture clears the log and the tests put the variables back.
 */
#include "FakeWord.h"
#include "L10nTestSupport.h"
#include "TestFiles.h"
#include "word/WordBridge.h"
#include "word/WordHost.h"
#include "word/WordScripts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using WordBridge::BridgeError;

class WordBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests compare the whole log, so lines from an earlier test must not remain.
        QFile::remove(WordBridge::logPath());
        // Takes Word's container folder away too. The last but one test needs it gone, as the
        // insert folder is then the private one.
        QDir(QDir::homePath() + QStringLiteral("/Library")).removeRecursively();
    }

    // The log's lines without their time stamps.
    static QStringList logLines()
    {
        // Cuts after the first "] " of a line, so brackets within the message, such as
        // #1[Quillex:x^2], stay whole. A message may therefore hold any brackets, as long as the
        // time stamp in front ends the same way.
        QStringList lines;
        const QString text = QString::fromUtf8(TestFiles::read(WordBridge::logPath()));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines << line.mid(line.indexOf(QStringLiteral("] ")) + 2);
        return lines;
    }

    // Counts its calls from 1; an answer and the recorded arguments can be tied to one call by
    // that number.
    FakeWord word;
};

TEST_F(WordBridgeTest, InsertSendsTheEscapedPathAndReadsTheDocumentCount)
{
    // A double quote and a backslash both have a meaning inside an AppleScript string, so the
    // script must escape them while the log shows the path as given.
    const QString path = QStringLiteral("/tmp/a \"b\"\\c.docx");
    word.answer(" 3\n");
    // Makes the log say that Word is running. It is unset right after the call, before an
    // assertion can leave the test and let it leak into others.
    qputenv("QUILLEX_WORD_RUNNING", "1");
    const auto inserted = WordBridge::insert(path, *word.runner());
    qunsetenv("QUILLEX_WORD_RUNNING");
    ASSERT_TRUE(inserted);
    EXPECT_EQ(*inserted, 3);
    // Holds the complete script with this path already escaped, so a change to the script's text
    // has to be made in the fixture as well.
    const QByteArray fixture =
        TestFiles::read(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/word/fixtures/insert.applescript"));
    EXPECT_EQ(word.argv(1), (QList<QByteArray>{"-e", fixture}));
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("insert 开始 → ") + path + QStringLiteral("，Word 运行中=true"),
                                       QStringLiteral("insert 成功，插入前文档数=3")}));
}

TEST_F(WordBridgeTest, DocumentCountIsAWholeDecimalNumberOrZero)
{
    struct Case
    {
        QString output;
        qint64 count;
    };
    // Blanks around the number and a sign are accepted. The largest qint64 passes, while one more
    // overflows and gives 0, as do a decimal point, a hex prefix, two numbers and a digit outside
    // ASCII. A result of 0 therefore does not tell a true zero from unreadable output.
    const Case cases[] = {
        {QStringLiteral(" 3\n"), 3},
        {QStringLiteral("0\n"), 0},
        {QStringLiteral("+5"), 5},
        {QStringLiteral("-2"), -2},
        {QStringLiteral("9223372036854775807"), 9223372036854775807LL},
        {QStringLiteral("2.0"), 0},
        {QStringLiteral(""), 0},
        {QStringLiteral("-"), 0},
        {QStringLiteral("three"), 0},
        {QStringLiteral("3 4"), 0},
        {QStringLiteral("0x10"), 0},
        {QStringLiteral("9223372036854775808"), 0},
        {QStringLiteral("٣"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordBridge::documentCount(c.output), c.count) << c.output.toStdString();
}

TEST_F(WordBridgeTest, ErrorTextsMapToTheirCases)
{
    struct Case
    {
        QString text;
        BridgeError error;
    };
    const QString other = QStringLiteral("execution error: Microsoft Word got an error: -50");
    // A phrase may stand anywhere in the text, in English or Chinese, and -1712 is enough by
    // itself. The bare "timed out" is what ScriptRunner reports after its watchdog has killed the
    // tool, so it shares a case with Word's own time-out. Text that fits neither group becomes
    // scriptFailed and is kept whole, even when empty.
    const Case cases[] = {
        {QStringLiteral("execution error: Not authorized to send Apple events to Microsoft Word. (-1743)"),
         BridgeError::permissionDenied()},
        {QStringLiteral("not authorized"), BridgeError::permissionDenied()},
        {QStringLiteral("未授权"), BridgeError::permissionDenied()},
        {QStringLiteral("不允许发送按键"), BridgeError::permissionDenied()},
        // Both kinds of text: permission wins.
        {QStringLiteral("timed out; not authorized"), BridgeError::permissionDenied()},
        {QStringLiteral("Microsoft Word got an error: AppleEvent timed out. (-1712)"), BridgeError::wordBlocked()},
        {QStringLiteral("-1712"), BridgeError::wordBlocked()},
        {QStringLiteral("Apple 事件超时"), BridgeError::wordBlocked()},
        {QStringLiteral("timed out"), BridgeError::wordBlocked()},
        {other, BridgeError::scriptFailed(other)},
        {QString(), BridgeError::scriptFailed(QString())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordBridge::errorForScriptText(c.text), c.error) << c.text.toStdString();
}

// Each error reads in the interface language; the Chinese texts stay as they are.
TEST_F(WordBridgeTest, ErrorDescriptionsInBothLanguages)
{
    const QList<std::tuple<BridgeError, QString, QString>> cases = {
        {BridgeError::wordNotInstalled(), QStringLiteral("没有找到 Microsoft Word，无法直接插入"),
         QStringLiteral("Microsoft Word was not found, so the formula cannot be inserted directly")},
        {BridgeError::emptyFormula(), QStringLiteral("公式是空的，没什么可插入的"),
         QStringLiteral("The formula is empty; there is nothing to insert")},
        {BridgeError::scriptFailed(QStringLiteral("-50")), QStringLiteral("插入 Word 失败：-50"),
         QStringLiteral("Inserting into Word failed: -50")},
    };
    for (const auto& [error, chinese, english] : cases) {
        // One error object gives both texts, so the wording is chosen when it is asked for, not
        // when the error is made.
        EXPECT_EQ(error.errorDescription(), chinese);
        // Ends with the loop body, so the next turn checks its Chinese text in the former language
        // again.
        LanguageScope shown(ResolvedLanguage::en);
        EXPECT_EQ(error.errorDescription(), english);
    }
    LanguageScope shown(ResolvedLanguage::en);
    // No wording is fixed for these two; the test looks for leftover Chinese. Chinese characters
    // and their full-width punctuation lie at U+3000 and above, where English text has nothing.
    for (const BridgeError& error : {BridgeError::permissionDenied(), BridgeError::wordBlocked()}) {
        const QString text = error.errorDescription();
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; }))
            << text.toStdString();
    }
}

TEST_F(WordBridgeTest, InsertFailuresThroughTheTool)
{
    struct Case
    {
        QByteArray err;
        int status;
        BridgeError error;
    };
    // The error text passes through two steps: ScriptRunner trims and decodes it, then the bridge
    // maps it to a case. In the last one 0xff is not UTF-8, so the runner's exit status text is
    // what gets mapped.
    const Case cases[] = {
        {"0:12: execution error: Not authorized to send Apple events to Microsoft Word. (-1743)\n", 1,
         BridgeError::permissionDenied()},
        {"execution error: Microsoft Word got an error: AppleEvent timed out. (-1712)", 1, BridgeError::wordBlocked()},
        {"", 1, BridgeError::scriptFailed(QString())},
        {"\xff not text", 1, BridgeError::scriptFailed(QStringLiteral("osascript 退出码 1"))},
    };
    for (const Case& c : cases) {
        FakeWord fake;
        fake.answer("", c.err, c.status);
        // An empty log for each case leaves exactly two lines to expect, the start and the
        // failure.
        QFile::remove(WordBridge::logPath());
        const auto inserted = WordBridge::insert(QStringLiteral("/x/formula-1.docx"), *fake.runner());
        ASSERT_FALSE(inserted);
        EXPECT_EQ(inserted.error(), c.error) << c.err.toStdString();
        ASSERT_EQ(logLines().size(), 2) << logLines().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(logLines().at(1).startsWith(QStringLiteral("insert 失败：")));
    }
}

TEST_F(WordBridgeTest, WithoutTheToolInsertStartsNothingAndLogsNothing)
{
    // Present but not executable: nothing may run it.
    const QString copy = TestEnvironment::root() + QStringLiteral("/osascript-not-executable");
    // QFile::copy does not overwrite, so a copy left by an earlier run would make the next line
    // fail.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(FakeWord::program(), copy));
    // The file exists but has no execute bit, so a check for existence alone would take it for a
    // usable tool.
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    for (const QString& program : {copy, TestEnvironment::root() + QStringLiteral("/missing-osascript")}) {
        const ScriptRunner runner(program);
        EXPECT_FALSE(WordBridge::isWordInstalled(runner));
        const auto inserted = WordBridge::insert(QStringLiteral("/x/formula-1.docx"), runner);
        ASSERT_FALSE(inserted);
        EXPECT_EQ(inserted.error(), BridgeError::wordNotInstalled());
    }
    EXPECT_EQ(word.calls(), 0);
    // The tool is looked for before the start is logged, so not even the log file comes into
    // being.
    EXPECT_FALSE(QFileInfo::exists(WordBridge::logPath()));
}

TEST_F(WordBridgeTest, WatchdogTimeOutMeansWordIsBlocked)
{
    word.hang(60);
    // The watchdog's 300 ms are far shorter than the fake's hang, so the call ends by the kill and
    // not by an answer.
    const auto inserted = WordBridge::insert(QStringLiteral("/x/formula-1.docx"), *word.runner(std::chrono::milliseconds(300)));
    ASSERT_FALSE(inserted);
    // The runner's "timed out" has gone through the same mapping as Word's own error texts.
    EXPECT_EQ(inserted.error(), BridgeError::wordBlocked());
    EXPECT_EQ(logLines().last(), QStringLiteral("insert 失败：timed out"));
}

TEST_F(WordBridgeTest, SelectedFormulaLatexIsTrimmedOrNothing)
{
    // The last argument is the number of the call that gets the answer. Blank output and a failing
    // tool both come back as nullopt, so the log alone tells them apart.
    word.answer("  \\frac{a}{b}\n", {}, 0, 1);
    word.answer(" \n\t\n", {}, 0, 2);
    word.answer("", "execution error: -1728", 1, 3);
    EXPECT_EQ(WordBridge::selectedFormulaLatex(*word.runner()), QStringLiteral("\\frac{a}{b}"));
    EXPECT_EQ(WordBridge::selectedFormulaLatex(*word.runner()), std::nullopt);
    EXPECT_EQ(WordBridge::selectedFormulaLatex(*word.runner()), std::nullopt);
    const QByteArray fixture =
        TestFiles::read(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/word/fixtures/selected-latex.applescript"));
    EXPECT_EQ(word.argv(1), (QList<QByteArray>{"-e", fixture}));
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("从 Word 读回公式图片的 LaTeX：\\frac{a}{b}"),
                                       QStringLiteral("光标处没有 Quillex 公式图片"),
                                       QStringLiteral("读取公式图片失败：execution error: -1728")}));
}

TEST_F(WordBridgeTest, DeveloperOperationsReportAndLog)
{
    // Answers 1 and 2 belong to runMacro, 3 and 4 to probeSelection, 5 and 6 to
    // saveActiveDocumentCopy, a success and a failure each. The calls below have to keep this
    // order.
    word.answer("ok\n", {}, 0, 1);
    word.answer("", "no such macro", 1, 2);
    word.answer("docs=1 inline=2 |#1[Quillex:x^2] |#2[]\n", {}, 0, 3);
    word.answer("", "execution error: -1728", 1, 4);
    word.answer("Doc1\n", {}, 0, 5);
    word.answer("", "disk full", 1, 6);

    EXPECT_TRUE(WordBridge::runMacro(QStringLiteral("QuillexRefresh"), *word.runner()));
    EXPECT_FALSE(WordBridge::runMacro(QStringLiteral("Missing"), *word.runner()));
    EXPECT_EQ(WordBridge::probeSelection(*word.runner()), QStringLiteral("docs=1 inline=2 |#1[Quillex:x^2] |#2[]"));
    // A failure comes back in the same string as a report would, so its prefix is what marks it.
    EXPECT_EQ(WordBridge::probeSelection(*word.runner()), QStringLiteral("probe failed: execution error: -1728"));
    // The returned string is the error, so empty means success. The tool's output, the name of the
    // original document, goes to the log instead.
    EXPECT_EQ(WordBridge::saveActiveDocumentCopy(QStringLiteral("/p/copy.docx"), *word.runner()), QString());
    EXPECT_EQ(WordBridge::saveActiveDocumentCopy(QStringLiteral("/p/copy.docx"), *word.runner()), QStringLiteral("disk full"));

    // Argument 0 is -e, so the script itself is at index 1.
    EXPECT_EQ(word.argv(1).at(1), WordScripts::runMacro(QStringLiteral("QuillexRefresh")).text.toUtf8());
    EXPECT_EQ(word.argv(5).at(1), WordScripts::saveActiveDocumentCopy(QStringLiteral("/p/copy.docx")).text.toUtf8());
    EXPECT_EQ(logLines(), (QStringList{
                              QStringLiteral("运行宏 QuillexRefresh：ok"),
                              QStringLiteral("运行宏 Missing 失败：no such macro"),
                              QStringLiteral("文档探针：docs=1 inline=2 |#1[Quillex:x^2] |#2[]"),
                              QStringLiteral("文档探针失败：execution error: -1728"),
                              QStringLiteral("另存副本 → /p/copy.docx：成功（原文档 Doc1）"),
                              QStringLiteral("另存副本 → /p/copy.docx：disk full"),
                          }));
}

TEST_F(WordBridgeTest, RecompileReplacesTheTargetWithACopyAndHasWordSaveIt)
{
    const QString source = TestEnvironment::root() + QStringLiteral("/Quillex.dotm");
    const QString target = WordBridge::privateDirectory() + QStringLiteral("/quillex-recompiled.docm");
    TestFiles::write(source, "macro document");
    // An older copy is already in place, so the test can tell replacing it from keeping it.
    TestFiles::write(target, "stale");
    word.answer("saved: quillex-recompiled.docm\n", {}, 0, 1);
    word.answer("", "execution error: -1708", 1, 2);

    EXPECT_TRUE(WordBridge::recompileMacroDocument(source, target, *word.runner()));
    EXPECT_EQ(TestFiles::read(target), "macro document");
    // The script names the copy, so it is the copy that Word opens and saves, not the source.
    EXPECT_EQ(word.argv(1).at(1), WordScripts::recompileMacroDocument(target).text.toUtf8());
    EXPECT_FALSE(WordBridge::recompileMacroDocument(source, target, *word.runner()));
    // The copy fails first, so the tool is not started and needs no third answer.
    EXPECT_FALSE(WordBridge::recompileMacroDocument(source + QStringLiteral(".missing"), target, *word.runner()));
    EXPECT_EQ(word.calls(), 2); // no script without a copy

    const QStringList lines = logLines();
    // The lines are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Word 已重新保存宏文档：") + target);
    EXPECT_EQ(lines[1], QStringLiteral("重新编译失败：execution error: -1708"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("重新编译：复制失败 "))) << lines[2].toStdString();
}

TEST_F(WordBridgeTest, PrivateFolderIsTheUsersOwn)
{
    const QString dir = WordBridge::privateDirectory();
    EXPECT_EQ(dir, word.runtimeDir() + QStringLiteral("/Quillex-Word"));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // The mask joins the six bits for group and others. With one of them set, another account
    // would have some access to the folder.
    EXPECT_FALSE(QFileInfo(dir).permissions() & others);
    EXPECT_TRUE(QFileInfo(dir).isWritable());
    // No Word container here: the insert folder is that same folder.
    EXPECT_EQ(WordBridge::inboxDirectory(), dir);
}

TEST_F(WordBridgeTest, HostFollowsTheToolAndTheRunningSwitch)
{
    // Made once, before the variables change, so the checks show that it reads them anew at each
    // call instead of keeping what it saw when built.
    WordHost host;
    const QByteArray saved = qgetenv("QUILLEX_OSASCRIPT");
    qputenv("QUILLEX_OSASCRIPT", FakeWord::program().toUtf8());
    EXPECT_TRUE(host.isInstalled());
    qputenv("QUILLEX_OSASCRIPT", saved);
    // Holds as long as the restored value names no tool that can be run, so the test environment
    // must not offer one.
    EXPECT_FALSE(host.isInstalled());

    EXPECT_FALSE(host.isRunning());
    qputenv("QUILLEX_WORD_RUNNING", "1");
    EXPECT_TRUE(host.isRunning());
    // Being set is not enough: 1 switches it on, while yes counts as off.
    qputenv("QUILLEX_WORD_RUNNING", "yes");
    EXPECT_FALSE(host.isRunning());
    qunsetenv("QUILLEX_WORD_RUNNING");
    EXPECT_FALSE(host.isFrontmost());
}

} // namespace
