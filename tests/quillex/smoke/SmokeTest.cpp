// What a new user does with the program, for real: build/bin/quillex on the test display,
// driven by X input. Each test starts from empty state and settings folders; a failing
// test leaves a screenshot in build/tests/smoke-shots. Add a step as a new test with the
// driver (QuillexDriver.h).

#include "SmokeFixture.h"
#include "TestEnvironment.h"
#include "TestModels.h"

#include "core/UserDefaults.h"
#include "l10n/L10n.h"
#include "shell/LaunchSelfTests.h"
#include "ui/ShortcutText.h"
#include "MissingTool.h"
#include "XInput.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {

using SmokeTest = SmokeFixture;

} // namespace

TEST_F(SmokeTest, TypedEditSurvivesQuitAndStartingAgain)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("x^2+k")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("x^2+k")); }, shownWithinMs));
    // At once, within the save delay: quitting keeps the edit.
    ASSERT_TRUE(driver.quit()) << driver.errors().toStdString();
    ASSERT_FALSE(QuillexDriver::history().isEmpty());
    EXPECT_EQ(QuillexDriver::history().first().toObject().value(QStringLiteral("latex")).toString(), QStringLiteral("x^2+k"));

    ASSERT_TRUE(start());
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("x^2+k")); }, shownWithinMs));
    EXPECT_TRUE(driver.quit());
}

// Ctrl+N while the library's search field has the keys: what is typed next is the new
// note's, not the search's.
TEST_F(SmokeTest, NewNoteTakesTheKeysFromTheSearchField)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("x^2")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("x^2")); }, shownWithinMs));
    ASSERT_TRUE(driver.clickNamed(L(QStringLiteral("搜公式，如 面积 / 勾股"))));
    ASSERT_TRUE(driver.type(QStringLiteral("sq")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("sq")); }, shownWithinMs))
        << "the search field took no keys";

    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(driver.type(QStringLiteral("z^3")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("z^3")); }, shownWithinMs))
        << "the keys went elsewhere";
    EXPECT_FALSE(driver.shows(QStringLiteral("sqz^3")));
    EXPECT_TRUE(driver.quit()) << driver.errors().toStdString();
    const QJsonArray history = QuillexDriver::history();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.first().toObject().value(QStringLiteral("latex")).toString(), QStringLiteral("z^3"));
    EXPECT_EQ(history.last().toObject().value(QStringLiteral("latex")).toString(), QStringLiteral("x^2"));
}

TEST_F(SmokeTest, PastingAnEmptyClipboardChangesNothing)
{
    ASSERT_TRUE(start());
    QGuiApplication::clipboard()->clear(); // nobody owns the clipboard now
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+v")));
    // Keys after the paste arrive: the program went on.
    ASSERT_TRUE(driver.type(QStringLiteral("ok")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("ok")) || !driver.isRunning(); }, shownWithinMs));
    EXPECT_TRUE(driver.isRunning()) << "ended after Ctrl+V";
    EXPECT_TRUE(driver.quit());
}

TEST_F(SmokeTest, LargePictureOpenedFromTheDialogIsRecognised)
{
    installModel();
    const QString path = TestEnvironment::root() + QStringLiteral("/large formula.png");
    QImage large(6000, 6000, QImage::Format_RGB32);
    large.fill(Qt::white);
    QPainter painter(&large);
    painter.drawImage(QRect(0, 2000, 6000, 1500), LaunchSelfTests::demoPicture());
    painter.end();
    ASSERT_TRUE(large.save(path));

    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    const QStringList before = driver.otherWindows();
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+o")));
    const QString dialog = driver.waitForNewWindow(before, QSize(300, 200));
    ASSERT_FALSE(dialog.isEmpty()) << "no open dialog";
    ASSERT_TRUE(driver.focus(dialog));
    // The dialog's file name field has the keyboard.
    ASSERT_TRUE(driver.type(path));
    ASSERT_TRUE(driver.key(QStringLiteral("Return")));

    const auto recognised = [] {
        const QJsonArray entries = QuillexDriver::history();
        return !entries.isEmpty() && entries.first().toObject().contains(QStringLiteral("imageFile"));
    };
    ASSERT_TRUE(QuillexDriver::waitFor(recognised, 180000)) << "the picture was not recognised";
    const QJsonObject entry = QuillexDriver::history().first().toObject();
    EXPECT_FALSE(entry.value(QStringLiteral("latex")).toString().isEmpty());
    const QSize stored = QImageReader(TestEnvironment::stateDir() + QStringLiteral("/images/")
                                      + entry.value(QStringLiteral("imageFile")).toString())
                             .size();
    EXPECT_EQ(stored, QSize(4096, 4096));
    EXPECT_TRUE(driver.quit());
}

TEST_F(SmokeTest, EngineChosenInTheTrayIsStored)
{
    // The tray of scripts/test may still be starting on a loaded machine.
    if (!QuillexDriver::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, shownWithinMs))
        SKIP_WITHOUT_TOOL() << "no tray on this display";
    const QString ai = L(QStringLiteral("AI 高精度"));
    ASSERT_TRUE(start());
    QString icon;
    ASSERT_TRUE(QuillexDriver::waitFor(
        [&] {
            for (const QString& window : driver.otherWindows()) {
                const QRect frame = driver.geometry(window);
                // The program's small window that the tray has taken in; clickWindow then
                // waits until the tray has put it in its place.
                if (!frame.isEmpty() && frame.width() <= 64 && frame.height() <= 64 && driver.isDocked(window))
                    icon = window;
            }
            return !icon.isEmpty();
        },
        shownWithinMs))
        << "no tray icon";
    // Only the program's own windows count: the tray's small windows would pass for an icon.
    for (const QString& window : driver.otherWindows())
        EXPECT_EQ(XInput::windowProcess(window.toUInt()), driver.pid()) << "window " << window.toStdString();

    // Twice: choosing the engine, then choosing it again while it is the current one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QStringList before = driver.otherWindows();
        ASSERT_TRUE(driver.clickWindow(icon, 8, 8));
        ASSERT_FALSE(driver.waitForNewWindow(before, QSize(60, 60)).isEmpty()) << "no menu";
        ASSERT_TRUE(driver.clickMenuItems({L(QStringLiteral("识别引擎")), ai})) << "no engine item in the tray menu";
        EXPECT_TRUE(QuillexDriver::waitFor(
            [&] { return QuillexDriver::defaults().value(QStringLiteral("engineKind")).toString() == QStringLiteral("ai"); }, shownWithinMs));
        // The program is still there to show the choice.
        EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(ai) || !driver.isRunning(); }, shownWithinMs));
        ASSERT_TRUE(driver.isRunning()) << "ended after choosing an engine";
    }
    EXPECT_TRUE(driver.quit());
}

TEST_F(SmokeTest, EngineChosenInTheStatusBarIsStored)
{
    // The status bar's menu is made as it opens: clicked as the user does, it lists the engines.
    const QString fast = L(QStringLiteral("快速识别"));
    const QString ai = L(QStringLiteral("AI 高精度"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(driver.clickNamed(fast)) << "no engine button in the status bar";
    ASSERT_TRUE(driver.clickMenuItems({ai})) << "no engine in the status bar's menu";
    EXPECT_TRUE(QuillexDriver::waitFor(
        [&] { return QuillexDriver::defaults().value(QStringLiteral("engineKind")).toString() == QStringLiteral("ai"); }, shownWithinMs));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(ai) || !driver.isRunning(); }, shownWithinMs));
    ASSERT_TRUE(driver.isRunning()) << "ended after choosing an engine";
    EXPECT_TRUE(driver.quit());
}

TEST_F(SmokeTest, DemoLaunchedBesideTheRunningProgramLeavesItsHistoryAlone)
{
    installModel();
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("a+b")));
    ASSERT_TRUE(QuillexDriver::waitFor([] { return !QuillexDriver::history().isEmpty(); }, shownWithinMs));
    const QJsonArray before = QuillexDriver::history();

    const QuillexRun demo = driver.run({QStringLiteral("--demo")});
    ASSERT_TRUE(demo.finished) << "a second program started";
    EXPECT_NE(demo.exitCode, 0);
    EXPECT_TRUE(driver.isRunning());
    EXPECT_EQ(QuillexDriver::history(), before);
    EXPECT_TRUE(driver.quit());
    EXPECT_EQ(QuillexDriver::history(), before);
}

// The download address of the test refuses every connection.
TEST_F(SmokeTest, WithoutNetworkOrModelTheDownloadFailureIsShown)
{
    const QString announcement = L(QStringLiteral("快速识别模型尚未下载，正在后台自动获取（约 80MB）…"));
    const QString failure = L(QStringLiteral("下载失败：x")).chopped(1);
    ASSERT_TRUE(start());
    EXPECT_TRUE(driver.statusShownStartingWith(failure, 60000)) << "statuses: " << driver.statusesShown().join(u'|').toStdString();
    // The failure replaced the announcement: it does not stay shown as progress.
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.showsTextStartingWith(failure); }, shownWithinMs));
    EXPECT_FALSE(driver.shows(announcement));
    EXPECT_TRUE(driver.quit());
}

// The settings sheet opens from the keyboard and from the history column's gear, and
// closes again with Escape and with its Done button (the default button).
TEST_F(SmokeTest, SettingsSheetOpensFromTheKeyboardAndTheGear)
{
    const QString done = L(QStringLiteral("完成"));
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(done); }, shownWithinMs)) << "no settings sheet";
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(L(QStringLiteral("识别引擎"))); }, shownWithinMs));
    ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(done); }, shownWithinMs)) << "Escape left it open";

    ASSERT_TRUE(driver.clickNamed(ShortcutText::native(L(QStringLiteral("设置（⌘,）")))));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(done); }, shownWithinMs)) << "the gear opened nothing";
    ASSERT_TRUE(driver.key(QStringLiteral("Return")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(done); }, shownWithinMs)) << "Done left it open";
    EXPECT_TRUE(driver.quit());
}

// A palette cell and a library row each put their formula in at the caret.
TEST_F(SmokeTest, PaletteSymbolAndLibraryFormulaGoInAtTheCaret)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("x")));
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+alt+e")));
    ASSERT_TRUE(driver.clickNamed(L(QStringLiteral("分式")))) << "no fraction in the palette";
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("x\\frac{}{}")); }, shownWithinMs));

    ASSERT_TRUE(driver.key(QStringLiteral("End")));
    ASSERT_TRUE(driver.clickNamed(L(QStringLiteral("完全平方和")))) << "no library row";
    EXPECT_TRUE(QuillexDriver::waitFor(
        [&] { return driver.shows(QStringLiteral("x\\frac{}{}(a+b)^2 = a^2+2ab+b^2")); }, shownWithinMs));
    EXPECT_TRUE(driver.quit());
}

// A click on a history row loads that record into the editor.
TEST_F(SmokeTest, HistoryRecordClickedLoadsIt)
{
    const auto characters = [](int n) { return L(QString::number(n) + QStringLiteral(" 字符")); };
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("a+b")));
    ASSERT_TRUE(QuillexDriver::waitFor([] { return QuillexDriver::history().size() == 1; }, shownWithinMs));
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+n")));
    ASSERT_TRUE(driver.type(QStringLiteral("c+d+e")));
    ASSERT_TRUE(QuillexDriver::waitFor([] { return QuillexDriver::history().size() == 2; }, shownWithinMs));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(characters(5)); }, shownWithinMs));

    driver.beginStep();
    ASSERT_TRUE(driver.clickNamed(QStringLiteral("a+b"))) << "no history row";
    EXPECT_TRUE(driver.statusShown(L(QStringLiteral("已载入这条公式"))));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(characters(3)) && !driver.shows(characters(5)); }, shownWithinMs));
    EXPECT_EQ(QuillexDriver::history().size(), 2);
    EXPECT_TRUE(driver.quit());
}

// Without Word the formula goes to the clipboard, and the status and the alert say why.
TEST_F(SmokeTest, WordInsertWithoutWordCopiesTheLaTeX)
{
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("x^2")));
    const QStringList before = driver.otherWindows();
    driver.beginStep();
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+shift+w")));
    const QString failed = L(QStringLiteral("插入没成功，LaTeX 已复制（x）")).chopped(2);
    EXPECT_TRUE(driver.statusShownStartingWith(failed));
    EXPECT_TRUE(QuillexDriver::waitFor([] { return QGuiApplication::clipboard()->text() == QStringLiteral("x^2"); }, shownWithinMs));
    const QString alert = driver.waitForNewWindow(before, QSize(150, 60));
    ASSERT_FALSE(alert.isEmpty()) << "no alert";
    ASSERT_TRUE(driver.focus(alert));
    ASSERT_TRUE(driver.key(QStringLiteral("Return")));
    EXPECT_TRUE(driver.quit());
}

// The preview's export menu copies the formula's SVG.
TEST_F(SmokeTest, ExportMenuCopiesTheSVG)
{
    const QString copied = L(QStringLiteral("SVG 源码已复制（1 字节，可直接粘进 HTML）")).section(u'1', 0, 0);
    const QString timedOut = L(QStringLiteral("这条公式渲染不出 SVG"));
    const QString gotIt = L(QStringLiteral("知道了"));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(start());
    ASSERT_TRUE(clickEditor());
    ASSERT_TRUE(driver.type(QStringLiteral("x^2")));
    // The render has 4 s; with every core busy the renderer's first one can miss that, and
    // the program says so. A user tries again, as the test does, a few times at most.
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(driver.clickNamed(L(QStringLiteral("导出")))) << "no export button";
        driver.beginStep();
        ASSERT_TRUE(driver.clickMenuItems({L(QStringLiteral("复制 SVG 源码"))})) << "no export menu";
        ASSERT_TRUE(QuillexDriver::waitFor(
            [&] {
                const QStringList statuses = driver.statusesShown();
                done = std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) { return s.startsWith(copied); });
                return done || driver.shows(timedOut);
            },
            shownWithinMs))
            << "neither copied nor an error";
        if (!done) {
            ASSERT_TRUE(driver.clickNamed(gotIt)) << "no button on the alert";
        }
    }
    EXPECT_TRUE(done) << "the SVG was never copied";
    EXPECT_TRUE(QuillexDriver::waitFor([] { return QGuiApplication::clipboard()->text().startsWith(QStringLiteral("<svg")); },
                                       shownWithinMs));
    EXPECT_TRUE(driver.quit());
}

