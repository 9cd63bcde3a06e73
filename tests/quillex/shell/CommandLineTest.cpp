// The quillex program as a script sees it: switches that print and end the process.

#include "FakeWord.h"
#include "QuillexProcess.h"
#include "TestEnvironment.h"
#include "TestModels.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "word/WordScripts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

::testing::AssertionResult endedCleanly(const QuillexRun& run)
{
    // The finished flag is checked first, because a crash flag or an exit code means something
    // only once the process has ended. Both failure branches add stderr to the message, so a
    // failing assertion shows what the program complained about.
    if (!run.finished)
        return ::testing::AssertionFailure() << "did not end; stderr:\n" << run.err.toStdString();
    if (run.crashed || run.exitCode != 0)
        return ::testing::AssertionFailure() << "exit " << run.exitCode << (run.crashed ? " (crash)" : "")
                                             << "; stderr:\n" << run.err.toStdString();
    return ::testing::AssertionSuccess();
}

// One test uses this path twice, to clear the history before a run and to look for new entries
// after it, so both uses must name the same file.
QString historyFile()
{
    return TestEnvironment::stateDir() + QStringLiteral("/history.json");
}

} // namespace

TEST(CommandLineTest, TexoStatusPrintsOneLineAndEndsBeforeTheDemo)
{
    // History left by an earlier test would look just like a demo that had run, so the file is
    // cleared first.
    QFile::remove(historyFile());
    const QuillexRun run = QuillexProcess::run({QStringLiteral("--texo-status"), QStringLiteral("--demo")});
    ASSERT_TRUE(endedCleanly(run));
    // The whole output is compared, newline included, so any extra line from the demo fails here.
    EXPECT_EQ(run.out, QStringLiteral("texo: installed=false dir=") + TestEnvironment::modelDir() + QStringLiteral("/texo\n"));
    // The demo after it never ran: no history entry.
    QFile history(historyFile());
    // A missing file passes, since no demo result was stored. If the file exists, only a "latex"
    // key counts as an entry.
    if (history.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(history.readAll().contains("\"latex\""));
    }

    // The other order: the demo starts, but the process ends before its result.
    const QuillexRun reversed = QuillexProcess::run({QStringLiteral("--demo"), QStringLiteral("--texo-status")});
    ASSERT_TRUE(endedCleanly(reversed));
    EXPECT_TRUE(reversed.out.startsWith(QStringLiteral("texo: installed=false dir=")));
}

// A launch that only prints makes no window and starts no web engine, so it needs no display,
// and it writes nothing into a home it was given for the first time.
TEST(CommandLineTest, PrintingLaunchesNeedNoDisplayAndWriteNothing)
{
    QTemporaryDir home;
    QProcessEnvironment env = QuillexProcess::environment();
    // With both display variables gone and Qt told to use xcb, a process that created a GUI
    // application would abort when it failed to connect. A clean exit therefore shows that none
    // was created.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Each variable gets a folder of its own under the temporary home, such as
    // home/XDG_CONFIG_HOME. None of them is created here, so one that appears later was made by
    // the program.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(name), home.path() + QLatin1Char('/') + QString::fromLatin1(name));
    env.insert(QStringLiteral("QUILLEX_STATE_DIR"), home.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("QUILLEX_MODEL_DIR"), home.path() + QStringLiteral("/models"));

    const QuillexRun status = QuillexProcess::run({QStringLiteral("--texo-status"), QStringLiteral("--demo")}, 20000, env);
    ASSERT_TRUE(endedCleanly(status));
    EXPECT_EQ(status.out, QStringLiteral("texo: installed=false dir=") + home.path() + QStringLiteral("/models/texo\n"));

    const QuillexRun selfTest = QuillexProcess::run(
        {QStringLiteral("--word-ribbon-status"), QStringLiteral("--dump-menu"), QStringLiteral("--numbering-selftest")}, 20000, env);
    ASSERT_TRUE(endedCleanly(selfTest));
    const QStringList lines = selfTest.lines();
    // One line comes from the ribbon status and two from the numbering self-test, which makes 3.
    // The menu dump adds nothing, because the self-test ends the process before any menu is
    // printed, although its switch comes later. The size is asserted because the lines are indexed
    // below.
    ASSERT_EQ(lines.size(), 3) << selfTest.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("word-ribbon: installed=false bundled=nil"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("numbering-selftest: "))) << lines[1].toStdString();

    // Without NoDotAndDotDot even an empty folder would list "." and "..", and the comparison with
    // an empty list could not hold. The config, data, cache, state and model folders all lie under
    // this home.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(CommandLineTest, MenuDumpFollowsTheLanguage)
{
    const QuillexRun english = QuillexProcess::run({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--dump-menu")});
    ASSERT_TRUE(endedCleanly(english));
    const QStringList lines = english.lines();
    // This loop also accepts an empty list. The search after it is what requires that rows were
    // printed.
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("menu: /"))) << line.toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.endsWith(QStringLiteral("/Capture & Recognize")); }))
        << english.out.toStdString();

    const QuillexRun chinese = QuillexProcess::run({QStringLiteral("--language"), QStringLiteral("zh-Hans"), QStringLiteral("--dump-menu")});
    ASSERT_TRUE(endedCleanly(chinese));
    const QStringList zh = chinese.lines();
    // The four top menus, each followed by its items; no separators.
    const QStringList expectedStart = {
        QStringLiteral("menu: /Quillex"), QStringLiteral("menu: /Quillex/关于 Quillex"), QStringLiteral("menu: /Quillex/设置…"),
        QStringLiteral("menu: /Quillex/隐藏 Quillex"), QStringLiteral("menu: /Quillex/退出 Quillex"), QStringLiteral("menu: /文件"),
        QStringLiteral("menu: /文件/新建公式"), QStringLiteral("menu: /文件/截图识别"),
    };
    ASSERT_GE(zh.size(), expectedStart.size()) << chinese.out.toStdString();
    // The first eight rows are compared in order, which fixes both the menu names and the rule
    // that a menu's own row comes before its items.
    EXPECT_EQ(zh.mid(0, expectedStart.size()), expectedStart);
    EXPECT_TRUE(zh.contains(QStringLiteral("menu: /文件/插入到 Word（纯公式，点不回本应用）")));
    EXPECT_TRUE(zh.contains(QStringLiteral("menu: /编辑/公式面板")));
    EXPECT_EQ(zh.last(), QStringLiteral("menu: /窗口/缩放"));
    // This comes to 29 printed rows. A new menu item raises 34 and the total; a new separator
    // raises both 34 and 9 and leaves the total as it is.
    EXPECT_EQ(zh.size(), 4 + 34 - 9); // four menus, 34 rows of which 9 are separators
}

// A short code is understood as people type it; one that names no interface language is
// refused with the codes that do, before anything starts.
TEST(CommandLineTest, ShortLanguageCodesAreUnderstoodOrRefusedAloud)
{
    for (const char* code : {"zh", "zh_CN"}) {
        // Both codes run through the same assertions, so the trace adds the code to a failure
        // message. A failed ASSERT inside the loop leaves the whole test, and the second code is
        // then not tried.
        SCOPED_TRACE(code);
        const QuillexRun run = QuillexProcess::run({QStringLiteral("--language"), QString::fromUtf8(code), QStringLiteral("--dump-menu")});
        ASSERT_TRUE(endedCleanly(run));
        EXPECT_TRUE(run.lines().contains(QStringLiteral("menu: /文件/截图识别"))) << run.out.toStdString();
    }
    const QuillexRun refused = QuillexProcess::run({QStringLiteral("--language"), QStringLiteral("zh-TW"), QStringLiteral("--dump-menu")});
    // endedCleanly does not fit here, because it demands exit code 0 and a refusal ends with 2.
    // The empty standard output below shows that the menu dump was not reached, and the message
    // must repeat the code that was typed.
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("system, zh-Hans (zh), en"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("zh-TW"))) << refused.err.toStdString();
}

// The tool speaks the program's language: the stored choice, else the user's locale.
TEST(CommandLineTest, TheToolFollowsTheStoredLanguageElseTheLocale)
{
    // The config folder starts empty, so the first two downloads find no stored language and fall
    // back to the locale. The third uses the same folder after a choice has been written into it.
    QTemporaryDir config;
    QProcessEnvironment env = QuillexProcess::environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // LANGUAGE can outrank LC_ALL and LANG when the language of messages is chosen, so a value
    // from the developer's session could hide the locale under test.
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("QUILLEX_MODEL_DIR"), config.path() + QStringLiteral("/models"));
    // The lambda holds env by reference, and each call overwrites the locale of the one before.
    // Both variables are set so that they cannot disagree.
    const auto download = [&](const char* locale) {
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        return QuillexProcess::runProgram(QuillexProcess::tool(), {QStringLiteral("download-texo")}, 60000, env);
    };
    // Every run is expected to fail in the same way, with a refused connection on the local
    // machine, so only the language of the message differs between them.
    const QString english = QStringLiteral("error: Download failed: 127.0.0.1 refused the connection");
    const QString chinese = QStringLiteral("error: 下载失败：127.0.0.1 拒绝了连接");

    const QuillexRun inEnglish = download("en_US.UTF-8");
    ASSERT_TRUE(inEnglish.finished);
    EXPECT_EQ(inEnglish.exitCode, 1);
    EXPECT_TRUE(inEnglish.lines().contains(english)) << inEnglish.out.toStdString();
    EXPECT_TRUE(inEnglish.lines().contains(QStringLiteral("  0.0% Download failed"))) << inEnglish.out.toStdString();
    const QuillexRun inChinese = download("zh_CN.UTF-8");
    EXPECT_TRUE(inChinese.lines().contains(chinese)) << inChinese.out.toStdString();

    // The file is written where the tool looks under XDG_CONFIG_HOME, and the temporary object is
    // gone before the next launch. That launch keeps the Chinese locale, so an English message can
    // come only from the stored choice.
    UserDefaults(config.path() + QStringLiteral("/Quillex/defaults.json")).setString(QStringLiteral("AppLanguage"), QStringLiteral("en"));
    const QuillexRun stored = download("zh_CN.UTF-8");
    EXPECT_TRUE(stored.lines().contains(english)) << stored.out.toStdString();
}

// A model file the runtime refused in one process is not the model for the next: the status
// says so and names the file and why, until the file is replaced.
TEST(CommandLineTest, TexoStatusNamesAModelFileTheRuntimeRefused)
{
    const QString folder = TestEnvironment::modelDir() + QStringLiteral("/texo");
    // The other tests here expect no model, whatever this one comes to.
    struct RemovedAtEnd
    {
        QString folder;
        // A failed ASSERT returns from the test at once, and a destructor still runs then. The
        // guard is declared before the model is built, so a half-finished set-up is removed too.
        ~RemovedAtEnd() { QDir(folder).removeRecursively(); }
    } const removed{folder};
    const TestModels::TexoModel model = TestModels::texoPair(folder, TestModels::Ids{4, 5, 7, 6, 2});
    const QString good = model.encoder + QStringLiteral(".good");
    // QFile::copy does not overwrite, so a leftover copy would make the next line fail.
    QFile::remove(good);
    ASSERT_TRUE(QFile::copy(model.encoder, good));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {TestEnvironment::sourceDir() + QStringLiteral("/quillbase/engines/make_faulty_models.py"),
                  TestEnvironment::sourceDir() + QStringLiteral("/models"), model.encoder, QStringLiteral("encoder-unloadable")});
    // The wait is up to 120000 ms, or two minutes, and is also false when Python could not be
    // started. The exit code is read only after the wait has succeeded.
    ASSERT_TRUE(python.waitForFinished(120000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
    const QString installed = QStringLiteral("texo: installed=true dir=") + folder + QLatin1Char('\n');
    // This is the baseline: the status alone does not notice the unloadable encoder. The changed
    // answer further down must therefore come from the recognition attempt in between.
    EXPECT_EQ(QuillexProcess::run({QStringLiteral("--texo-status")}).out, installed) << "its structure looks right";

    QImage picture(160, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QString picturePath = TestEnvironment::root() + QStringLiteral("/refused-model-formula.png");
    ASSERT_TRUE(picture.save(picturePath));
    // The tool meets the faulty encoder in one process and the main program reports it from
    // another, so the refusal has to outlive the process that saw it. The blank picture is enough,
    // because the run is expected to fail anyway.
    const QuillexRun recognize = QuillexProcess::runProgram(
        QuillexProcess::tool(), {QStringLiteral("recognize"), QStringLiteral("--engine"), QStringLiteral("texo"), picturePath},
        60000, QuillexProcess::environment());
    ASSERT_TRUE(recognize.finished);
    EXPECT_NE(recognize.exitCode, 0);

    const QuillexRun after = QuillexProcess::run({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--texo-status")});
    ASSERT_TRUE(endedCleanly(after));
    // The prefix stops at the opening bracket because the rest is the runtime's own wording. Of
    // that, only the operator name is checked, which ties the reported reason to this faulty
    // model.
    const QString prefix = QStringLiteral("texo: installed=false dir=") + folder
        + QStringLiteral(" problem=encoder_model.onnx could not be loaded by ONNX Runtime (");
    EXPECT_TRUE(after.out.startsWith(prefix)) << after.out.toStdString();
    EXPECT_TRUE(after.out.contains(QStringLiteral("QuillexNoSuchOp"))) << after.out.toStdString();

    // QFile::rename does not overwrite either, so the faulty encoder must go before the good copy
    // can take its name. The path stays the same while the content changes, and the last status
    // must then drop the refusal.
    ASSERT_TRUE(QFile::remove(model.encoder));
    ASSERT_TRUE(QFile::rename(good, model.encoder));
    EXPECT_EQ(QuillexProcess::run({QStringLiteral("--texo-status")}).out, installed) << "a replaced file is a new version";
}

TEST(CommandLineTest, NumberingSelfTestPrintsItsLines)
{
    const QuillexRun run = QuillexProcess::run({QStringLiteral("--numbering-selftest"), QStringLiteral("--dump-menu")});
    ASSERT_TRUE(endedCleanly(run));
    const QStringList lines = run.lines();
    // Both lines belong to the self-test. It ends the process, so the menu dump requested after it
    // prints nothing.
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("numbering-selftest: 7 个渲染样例, "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("✓ 全部一致"));
}

// The Word template switches do not end the process at the first one: each prints its line in the
// order given, and the run goes on to the next.
TEST(CommandLineTest, WordTemplateSwitchesReportWithoutATemplate)
{
    const QuillexRun run = QuillexProcess::run({QStringLiteral("--language"), QStringLiteral("zh-Hans"),
                                                QStringLiteral("--word-ribbon-status"), QStringLiteral("--install-word-ribbon"),
                                                QStringLiteral("--uninstall-word-ribbon"), QStringLiteral("--texo-status")});
    ASSERT_TRUE(endedCleanly(run));
    const QStringList lines = run.lines();
    // Three ribbon lines and the final texo status make 4.
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("word-ribbon: installed=false bundled=nil"));
    // The failed installation is only reported. The run still ends with exit code 0, and the
    // removal after it succeeds although nothing was installed.
    EXPECT_EQ(lines[1], QStringLiteral("word-ribbon: 安装失败 找不到 Quillex.dotm（先跑 Scripts/build-word-addin.sh）"));
    EXPECT_EQ(lines[2], QStringLiteral("word-ribbon: 已卸载"));
}

TEST(CommandLineTest, RenderSelfTestWritesThreeFilesAndOneLine)
{
    // The stem has no extension. The program adds .svg, .png and .web.svg to it, and the three
    // files are checked one by one below.
    const QString stem = TestEnvironment::root() + QStringLiteral("/render/x2");
    QDir().mkpath(QFileInfo(stem).absolutePath());
    // A link planted where an output goes is replaced, never written through.
    const QString victim = TestEnvironment::root() + QStringLiteral("/render/victim.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    // A link cannot be created over an existing name, so the output of an earlier run is removed
    // first.
    QFile::remove(stem + QStringLiteral(".svg"));
    ASSERT_TRUE(QFile::link(victim, stem + QStringLiteral(".svg")));

    const QuillexRun run = QuillexProcess::run({QStringLiteral("--render-svg"), QStringLiteral("x^2"), stem}, 90000);
    ASSERT_TRUE(endedCleanly(run));
    // The three captured numbers are the sizes the program claims for its files. The anchors and
    // the final newline allow exactly one line of output.
    static const QRegularExpression line(
        QStringLiteral("^render-svg: w=\\d+\\.\\d+em h=\\d+\\.\\d+em depth=\\d+\\.\\d+em svg=(\\d+)B png=(\\d+)B web=(\\d+)B\\n$"));
    const auto match = line.match(run.out);
    ASSERT_TRUE(match.hasMatch()) << run.out.toStdString() << run.err.toStdString();

    QFile svg(stem + QStringLiteral(".svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QFileInfo(svg.fileName()).isSymLink());
    // The printed SVG sizes are compared with the length of the decoded text, in UTF-16 units, so
    // an é that takes two bytes in the file counts once. The PNG size is compared with the bytes
    // on disk.
    EXPECT_EQ(QString::fromUtf8(svg.readAll()).size(), match.captured(1).toInt());
    EXPECT_EQ(QFileInfo(stem + QStringLiteral(".png")).size(), match.captured(2).toInt());
    // Equality alone would accept a missing or empty PNG, because QFileInfo gives 0 for both.
    EXPECT_GT(match.captured(2).toInt(), 0);
    QFile web(stem + QStringLiteral(".web.svg"));
    ASSERT_TRUE(web.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(web.readAll()).size(), match.captured(3).toInt());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
}

TEST(CommandLineTest, LaunchHooksActOnceAndTheWindowDumpListsTheMainWindow)
{
    // The launched program reads the same standard defaults as this process, so values set here
    // act as hooks for the next launch.
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QStringLiteral("QuillexInjectLaTeX"), QStringLiteral("k^2"));
    defaults.setBool(QStringLiteral("QuillexSelectionProbe"), true);
    // The log is removed so that the lines found below come from this run.
    QFile::remove(WordBridge::logPath());

    // The probe ends the process 1.5 s after start-up, after the window dump at 1.2 s.
    const QuillexRun run = QuillexProcess::run({QStringLiteral("--dump-windows")});
    ASSERT_TRUE(endedCleanly(run));
    static const QRegularExpression windowLine(
        QStringLiteral("\\[windows\\] QMainWindow title=Quillex x=-?\\d+ y=-?\\d+ w=(\\d+) h=(\\d+) id=\\d+"));
    // The pattern has no anchors, because stderr may carry other lines around the window dump.
    // Coordinates may be negative, and only a minimum width is demanded.
    const auto match = windowLine.match(run.err);
    ASSERT_TRUE(match.hasMatch()) << run.err.toStdString();
    EXPECT_GE(match.captured(1).toInt(), 1180);

    QFile log(WordBridge::logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // No FakeWord is set up in this test, so both queries are expected to fail. The failures go to
    // the log and do not change the exit code.
    EXPECT_TRUE(text.contains(QStringLiteral("文档探针失败：")));
    EXPECT_TRUE(text.contains(QStringLiteral("读取公式图片失败：")));
    // The program removes the probe flag when it acts on it; otherwise every later launch would
    // end itself as well. The injected formula is not consumed, so the test has to remove that key
    // itself.
    EXPECT_FALSE(defaults.contains(QStringLiteral("QuillexSelectionProbe")));
    EXPECT_EQ(defaults.string(QStringLiteral("QuillexInjectLaTeX")), QStringLiteral("k^2"));
    defaults.remove(QStringLiteral("QuillexInjectLaTeX"));
}

TEST(CommandLineTest, WordHooksDriveWordWithTheirFilesInThePrivateFolder)
{
    FakeWord word; // the child inherits its folder and private runtime folder
    QProcessEnvironment env = QuillexProcess::environment();
    // Scripts meant for osascript go to the fake program instead, which records its arguments for
    // the checks below.
    env.insert(QStringLiteral("QUILLEX_OSASCRIPT"), FakeWord::program());
    const QString privateDir = word.runtimeDir() + QStringLiteral("/Quillex-Word");
    const QString source = TestEnvironment::root() + QStringLiteral("/Quillex.dotm");
    TestFiles::write(source, "macro document");
    UserDefaults& defaults = UserDefaults::standard();
    QFile::remove(WordBridge::logPath());

    // Recompiling copies the template next to the insert packages, then quits.
    defaults.setString(QStringLiteral("QuillexRecompileDotm"), source);
    word.answer("saved: quillex-recompiled.docm\n", {}, 0, 1);
    ASSERT_TRUE(endedCleanly(QuillexProcess::run({}, 60000, env)));
    const QString target = privateDir + QStringLiteral("/quillex-recompiled.docm");
    EXPECT_EQ(TestFiles::read(target), "macro document");
    ASSERT_EQ(word.calls(), 1);
    // The script text is the argument at index 1. It must name the copy in the private folder,
    // which shows that Word is not given the source template itself.
    EXPECT_EQ(word.argv(1).at(1), WordScripts::recompileMacroDocument(target).text.toUtf8());

    // The document probe saves its copy there too; the selection probe then quits.
    defaults.setBool(QStringLiteral("QuillexWordProbe"), true);
    defaults.setBool(QStringLiteral("QuillexSelectionProbe"), true);
    word.answer("Doc1\n");
    ASSERT_TRUE(endedCleanly(QuillexProcess::run({}, 60000, env)));
    // The count runs on across launches: one call for the recompile and three for the probes make
    // 4. None of the three is a second recompile, so the first launch used up that request.
    ASSERT_EQ(word.calls(), 4);
    // The order of the probe calls is left open, so they are collected and searched. Three
    // different scripts found in three calls means each was sent once.
    QList<QByteArray> scripts;
    for (int n = 2; n <= 4; ++n)
        scripts << word.argv(n).at(1);
    EXPECT_TRUE(scripts.contains(
        WordScripts::saveActiveDocumentCopy(privateDir + QStringLiteral("/word-probe.docx")).text.toUtf8()));
    EXPECT_TRUE(scripts.contains(WordScripts::probeSelection().text.toUtf8()));
    EXPECT_TRUE(scripts.contains(WordScripts::selectedFormulaLatex().text.toUtf8()));

    const QString log = QString::fromUtf8(TestFiles::read(WordBridge::logPath()));
    // The log was cleared only before the first launch, so it holds the lines of both.
    EXPECT_TRUE(log.contains(QStringLiteral("Word 已重新保存宏文档：") + target + QLatin1Char('\n')));
    EXPECT_TRUE(log.contains(QStringLiteral("另存副本 → ") + privateDir + QStringLiteral("/word-probe.docx：成功（原文档 Doc1）")));
    EXPECT_TRUE(log.contains(QStringLiteral("文档探针：Doc1")));
}

// Two links are passed in one launch and both must be handled: the first shows up as a dialog in
// the window dump, the second as lines in the log.
TEST(CommandLineTest, WordTabRequestsArriveAsLinks)
{
    UserDefaults& defaults = UserDefaults::standard();
    QFile::remove(WordBridge::logPath());
    // The selection probe ends the process 1.5 s after start-up, after the window dump.
    defaults.setBool(QStringLiteral("QuillexSelectionProbe"), true);
    const QuillexRun run = QuillexProcess::run({QStringLiteral("--language"), QStringLiteral("zh-Hans"),
                                                QStringLiteral("--url"), QStringLiteral("quillex://word/numbering"),
                                                QStringLiteral("--url"), QStringLiteral("quillex://word/to-tex"),
                                                QStringLiteral("--dump-windows")});
    ASSERT_TRUE(endedCleanly(run));
    // The title is matched in Chinese, which is why the launch sets the language itself. The
    // dialog must measure exactly 470 by 448, while its position is left open.
    static const QRegularExpression panelLine(
        QStringLiteral("\\[windows\\] QDialog title=修改公式编号格式 x=-?\\d+ y=-?\\d+ w=470 h=448 id=\\d+"));
    EXPECT_TRUE(panelLine.match(run.err).hasMatch()) << run.err.toStdString();

    const QString log = QString::fromUtf8(TestFiles::read(WordBridge::logPath()));
    EXPECT_TRUE(log.contains(QStringLiteral("编号面板：已显示 frame=(")));
    EXPECT_TRUE(log.contains(QStringLiteral("Word 选项卡请求：quillex://word/to-tex\n")));
    // The request is logged on arrival and then again with its outcome. With no convert.xml to
    // work on, the conversion gives up and the process still ends with exit code 0.
    EXPECT_TRUE(log.contains(QStringLiteral("转换：没找到 convert.xml\n")));
}
