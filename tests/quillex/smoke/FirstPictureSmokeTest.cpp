// A new user's first picture, with the fast engine chosen and its model not yet there: the
// program says so in an alert, alone, and that alert takes a click; then the settings open
// where the model is downloaded, and take clicks too; once both are gone the keys reach the
// editor again.

#include "LoopbackHttpServer.h"
#include "SmokeFixture.h"
#include "TestEnvironment.h"

#include "l10n/L10n.h"
#include "shell/LaunchSelfTests.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

class FirstPictureSmokeTest : public SmokeFixture
{
protected:
    // Starts the program in English on a first picture, which no model is there to read.
    bool startOnFirstPicture()
    {
        const QString path = TestEnvironment::root() + QStringLiteral("/first formula.png");
        return LaunchSelfTests::demoPicture().save(path)
            && driver.start({QStringLiteral("--language"), QStringLiteral("en"), QStringLiteral("--open"), path});
    }

    // Once the dialogs are gone: typing reaches the editor, and the note is kept.
    void typingReachesTheEditor()
    {
        ASSERT_TRUE(driver.type(QStringLiteral("k^2")));
        EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("k^2")); }, shownWithinMs))
            << "the keys went nowhere after the dialogs";
        EXPECT_TRUE(driver.quit()) << driver.errors().toStdString();
        const QJsonArray history = QuillexDriver::history();
        ASSERT_FALSE(history.isEmpty());
        EXPECT_EQ(history.first().toObject().value(QStringLiteral("latex")).toString(), QStringLiteral("k^2"));
    }

    // Looked up once the test has set the language.
    static QString alertTitle() { return L(QStringLiteral("出错了")); }
    static QString done() { return L(QStringLiteral("完成")); }
    static QString download() { return L(QStringLiteral("下载模型")); }
};

} // namespace

TEST_F(FirstPictureSmokeTest, OneDialogAtATimeAndEachTakesClicks)
{
    const QString alertTitle = FirstPictureSmokeTest::alertTitle();
    const QString gotIt = L(QStringLiteral("知道了"));
    const QString done = FirstPictureSmokeTest::done();
    const QString download = FirstPictureSmokeTest::download();

    ASSERT_TRUE(startOnFirstPicture());
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(alertTitle); }, shownWithinMs)) << "no alert";
    // The sheet waits behind the alert rather than opening over it.
    EXPECT_FALSE(driver.shows(done)) << "two dialogs at once";

    ASSERT_TRUE(driver.clickNamed(gotIt));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(alertTitle); }, shownWithinMs)) << "the alert took no click";

    // Then the settings, on the fast model's pane with its download button.
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(done); }, shownWithinMs)) << "no settings sheet";
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(download); }, shownWithinMs)) << "not on the model's pane";
    ASSERT_TRUE(driver.clickNamed(done));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(done); }, shownWithinMs)) << "the sheet took no click";

    // The window has the keys again, with no click to bring them back, also when the sheet
    // opened and closed from the keyboard.
    ASSERT_TRUE(driver.key(QStringLiteral("ctrl+comma")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(done); }, shownWithinMs)) << "no sheet from the keyboard";
    ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(done); }, shownWithinMs)) << "Escape left the sheet open";
    typingReachesTheEditor();
}

// The same first run by a user of the keyboard alone, with no click: each dialog has the
// keys as it shows, Enter on the focused "Download Model" downloads (the sheet's Done does
// not take it), Escape closes the sheet, and typing reaches the editor.
TEST_F(FirstPictureSmokeTest, FirstRunByKeyboardAlone)
{
    const QString alertTitle = FirstPictureSmokeTest::alertTitle();
    const QString done = FirstPictureSmokeTest::done();
    const QString download = FirstPictureSmokeTest::download();
    // The models' server, on loopback: every file is missing, so each download is one
    // request that fails at once.
    LoopbackHttpServer models;
    driver.environment().insert(QStringLiteral("QUILLEX_MODEL_BASE_URL"), models.baseUrl());

    ASSERT_TRUE(startOnFirstPicture());
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(alertTitle); }, shownWithinMs)) << "no alert";
    ASSERT_TRUE(driver.waitForDialogKeys()) << "the alert has no keys";
    ASSERT_TRUE(driver.key(QStringLiteral("Return")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(alertTitle); }, shownWithinMs)) << "Return left the alert";

    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(done) && driver.shows(download); }, shownWithinMs))
        << "no sheet on the model's pane";
    ASSERT_TRUE(driver.waitForDialogKeys()) << "the sheet has no keys";
    // The download the program starts by itself shortly after launch has come and failed, and
    // the pane has settled on it: Download is back on screen in Cancel's place (a failure
    // that comes at once is held on screen as a run for a moment, Cancel and all). A request
    // seen on the server alone is not enough, nor the status line's failure: Enter would land
    // on a run still shown. Each is a reading of its own, the failure first: what is read after
    // it is no older.
    const QString failure = L(QStringLiteral("下载失败：x")).chopped(1);
    const QString cancel = L(QStringLiteral("取消"));
    ASSERT_TRUE(QuillexDriver::waitFor(
        [&] {
            return !models.requests().isEmpty() && driver.showsTextStartingWith(failure) && driver.shows(download)
                && !driver.shows(cancel);
        },
        shownWithinMs))
        << "the launch's own download never came";
    const qsizetype asked = models.requests().size();
    ASSERT_TRUE(driver.key(QStringLiteral("Return")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return models.requests().size() > asked; }, shownWithinMs))
        << "Enter on Download started no download";
    EXPECT_TRUE(models.requests().last().path().endsWith(".onnx")) << models.requests().last().target.toStdString();
    EXPECT_TRUE(driver.shows(done)) << "Enter closed the sheet";

    ASSERT_TRUE(driver.key(QStringLiteral("Escape")));
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return !driver.shows(done); }, shownWithinMs)) << "Escape left the sheet open";
    ASSERT_TRUE(QuillexDriver::waitFor([&] { return driver.keyboardWindow() == driver.mainWindow(); }, shownWithinMs))
        << "the keys did not come back to the window";
    typingReachesTheEditor();
}
