/*
 * Checks that the status bar, the error alert and the settings sheet each follow one application
 * model. The status bar tests change the model or the settings and read the bar's widgets straight
 * back, waiting only where a recognition has to end. The other group puts an alert host and a
 * sheet host over the same model and window, where the error message brings up the alert and the
 * settings flag brings up the sheet. Closing either dialog must clear its state in the model, and
 * changing that state elsewhere must close the dialog.
 */
#include "ModelFixture.h"

#include "l10n/L10n.h"
#include "ui/DialogFocus.h"
#include "ui/ElidedLabel.h"
#include "ui/MenuButton.h"
#include "ui/StatusDot.h"
#include "ui/Style.h"
#include "views/ErrorAlertHost.h"
#include "views/SettingsSheetHost.h"
#include "views/StatusBar.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

class StatusBarTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        // Comes first, as the bar is built on the model it creates.
        makeModel();
        bar = std::make_unique<StatusBar>(*model);
        // At 700 pixels the 300-character line of a later test cannot fit, so that test is sure to
        // see it cut.
        bar->resize(700, bar->sizeHint().height());
        bar->show();
    }

    // From the menu as the user opens it: it is made as it opens.
    QAction* engineItem(EngineKind kind)
    {
        // Null stands for a missing button, a menu that did not open or a title not found, so a
        // test asserts on the result before relying on it.
        auto* button = bar->findChild<MenuButton*>(QStringLiteral("engineMenuButton"));
        if (!button)
            return nullptr;
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        if (!bar->engineMenu()->isVisible())
            return nullptr;
        // Hiding keeps the actions, which are read next, and leaves no popup open to get in the
        // way of the next call.
        bar->engineMenu()->hide();
        // The action belongs to the menu as last opened. Use it at once instead of keeping it
        // across another call, which opens the menu again.
        for (QAction* item : bar->engineMenu()->actions())
            if (item->text() == EngineKinds::title(kind))
                return item;
        return nullptr;
    }

    std::unique_ptr<StatusBar> bar;
};

} // namespace

TEST_F(StatusBarTest, CountsUserPerceivedCharacters)
{
    // The count is of what a reader sees as one character, not of UTF-16 units: the accented e is
    // two units and counts 1, the emoji with x is three units and counts 2. The fraction is 5 for
    // the command and 3 for each braced letter, 11 in all.
    struct Case
    {
        QString latex;
        // Kept as UTF-8 bytes so that it can also be streamed as the failure message.
        const char* count;
    };
    const Case cases[] = {
        {QString(), "0 字符"},
        {QStringLiteral("e\u0301"), "1 字符"}, // a letter and a combining accent
        {QStringLiteral("\\frac{a}{b}"), "11 字符"},
        {QStringLiteral("😀x"), "2 字符"},
    };
    for (const Case& c : cases) {
        model->setLatex(c.latex);
        EXPECT_EQ(bar->countLabel()->text(), L(QString::fromUtf8(c.count))) << c.count;
    }
}

TEST_F(StatusBarTest, DotIsOrangeWhileRecognisingAndTheLineIsTheModelsOwn)
{
    EXPECT_EQ(bar->dot()->color(), Style::green(0.75));
    startRun();
    EXPECT_EQ(bar->dot()->color(), Style::orange());
    engines.succeed(0, output(QStringLiteral("y")));
    // The result is taken in by the event loop, not by succeed() itself. Asserted, since the
    // checks after it mean nothing while the run is still going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRecognizing(); }, 2000));
    EXPECT_EQ(bar->dot()->color(), Style::green(0.75));

    const QString longLine = QString(300, QChar(u'长'));
    model->setStatusMessage(longLine);
    // text() keeps the whole message while shownText() gives what fits, so the cut loses nothing
    // for other readers of the label.
    EXPECT_EQ(bar->statusLabel()->text(), longLine);
    EXPECT_NE(bar->statusLabel()->shownText(), longLine) << "cut to one line";
    EXPECT_EQ(bar->engineButton()->width(), bar->engineButton()->sizeHint().width()) << "the menu keeps its natural size";
}

// A failure is not shown beside the green dot of all being well; the next status is.
TEST_F(StatusBarTest, DotIsRedBesideAFailure)
{
    model->setStatusMessage(QStringLiteral("下载失败：x"), AppModel::StatusTone::failure);
    EXPECT_EQ(bar->dot()->color(), Style::red());
    // A run under way outranks the failure before it: the dot goes from red to orange, and back to
    // red only because this run fails too.
    startRun();
    EXPECT_EQ(bar->dot()->color(), Style::orange());
    engines.fail(0, RecognitionError::network(QStringLiteral("断了")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRecognizing(); }, 2000));
    EXPECT_EQ(bar->statusLabel()->text(), L(QStringLiteral("识别失败")));
    EXPECT_EQ(bar->dot()->color(), Style::red());
    // Set without a tone, so the message does not count as a failure and the dot returns to green.
    model->setStatusMessage(QStringLiteral("就绪"));
    EXPECT_EQ(bar->dot()->color(), Style::green(0.75));
}

TEST_F(StatusBarTest, EngineMenuStoresTheChoiceAndNamesItWithoutRecognisingAgain)
{
    settings.setEngine(EngineKind::texo);
    model->setImage(picture(), LocalText::of(QStringLiteral("测试")), false);
    // Written by hand so that choosing the current engine below has a label to replace.
    model->setLastEngineName(QStringLiteral("Texo 本地"));
    EXPECT_EQ(bar->engineButton()->text(), EngineKinds::title(EngineKind::texo));
    EXPECT_EQ(bar->engineButton()->toolTip(), EngineKinds::subtitle(EngineKind::texo));
    for (const EngineKind kind : EngineKinds::allCases())
        ASSERT_NE(engineItem(kind), nullptr) << "the opened menu lists every engine";
    EXPECT_FALSE(engineItem(EngineKind::texo)->icon().isNull()) << "the current engine is checked";
    EXPECT_TRUE(engineItem(EngineKind::ai)->icon().isNull());

    // The engine already chosen still writes the label again.
    engineItem(EngineKind::texo)->trigger();
    EXPECT_EQ(model->lastEngineName(), EngineKinds::title(EngineKind::texo));

    engineItem(EngineKind::ai)->trigger();
    EXPECT_EQ(settings.engine(), EngineKind::ai);
    // Read from the raw defaults as well, which pins the key and the spelling that a later launch
    // will look for.
    EXPECT_EQ(defaults.string(QStringLiteral("engineKind")), QStringLiteral("ai"));
    EXPECT_EQ(model->lastEngineName(), EngineKinds::title(EngineKind::ai));
    EXPECT_EQ(bar->engineButton()->text(), EngineKinds::title(EngineKind::ai));
    EXPECT_EQ(bar->engineButton()->toolTip(), EngineKinds::subtitle(EngineKind::ai));
    EXPECT_FALSE(engineItem(EngineKind::ai)->icon().isNull());
    // Counts the runs of the whole test, so neither setting the picture nor either choice in the
    // menu started one.
    EXPECT_EQ(engines.count(), 0) << "the picture is not recognised again";
    EXPECT_FALSE(model->image().isNull());
}

namespace {

class AlertAndSheetTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        makeModel();
        window.resize(800, 500);
        window.show();
        // Both hosts exist before a test touches the model, so errors and the settings flag reach
        // them as changes rather than as a state found at the start.
        alert = new ErrorAlertHost(*model, &window, &window);
        sheet = new SettingsSheetHost(*model, &window, &window);
    }

    // The box may not exist yet, so each poll asks the host again. A function that returns a value
    // cannot use ASSERT, so a timeout is only recorded here and the caller must check the pointer
    // for null.
    QMessageBox* shownAlert()
    {
        QMessageBox* box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = alert->alert()) && box->isVisible(); }, 2000));
        return box;
    }

    // The order is the message box's own, so the test with two buttons checks the number and the
    // membership, not the sequence.
    QStringList buttonTexts(QMessageBox* box)
    {
        QStringList texts;
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        return texts;
    }

    QWidget window;
    ErrorAlertHost* alert = nullptr;
    SettingsSheetHost* sheet = nullptr;
};

} // namespace

TEST_F(AlertAndSheetTest, LocalEnginesOfferOnlyGotIt)
{
    settings.setEngine(EngineKind::texo);
    model->setErrorMessage(QStringLiteral("无法读取图片：x.txt"));
    QMessageBox* box = shownAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), L(QStringLiteral("出错了")));
    EXPECT_EQ(box->informativeText(), QStringLiteral("无法读取图片：x.txt")) << "shown as it is";
    // Comparing the whole list also proves that no button for the settings is there.
    EXPECT_EQ(buttonTexts(box), QStringList{L(QStringLiteral("知道了"))});
    // Dismissing must clear the error in the model, not just hide the box.
    box->buttons().first()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->errorMessage().has_value(); }, 2000));
    EXPECT_FALSE(model->showSettings());
}

TEST_F(AlertAndSheetTest, WithTheAIEngineOpenSettingsClosesTheAlertAndOpensTheSheet)
{
    settings.setEngine(EngineKind::ai);
    model->setErrorMessage(QStringLiteral("服务返回错误（HTTP 401）"));
    QMessageBox* box = shownAlert();
    ASSERT_TRUE(box);
    ASSERT_TRUE(alert->openSettingsButton());
    EXPECT_EQ(buttonTexts(box).size(), 2);
    EXPECT_TRUE(buttonTexts(box).contains(L(QStringLiteral("打开设置"))));
    alert->openSettingsButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->showSettings(); }, 2000));
    // Checked without a wait: by the time the flag is up, the same click must already have cleared
    // the error.
    EXPECT_FALSE(model->errorMessage().has_value());

    // The sheet shows while the flag holds, and closing it lowers the flag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->sheet() && sheet->sheet()->isVisible(); }, 2000));
    sheet->sheet()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->showSettings(); }, 2000));

    // Lowering the flag elsewhere closes an open sheet.
    model->setShowSettings(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->sheet() && sheet->sheet()->isVisible(); }, 2000));
    model->setShowSettings(false);
    // The host must let go of the sheet, not merely hide it: sheet() has to become null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet->sheet(); }, 2000));
}

TEST_F(AlertAndSheetTest, ANewerErrorReplacesTheTextAndClearingItClosesTheAlert)
{
    model->setErrorMessage(QStringLiteral("第一条"));
    QMessageBox* box = shownAlert();
    ASSERT_TRUE(box);
    model->setErrorMessage(QStringLiteral("第二条"));
    // The same box is still up, so the second error rewrites its text in place and does not stack
    // another alert on top.
    EXPECT_EQ(alert->alert(), box);
    EXPECT_EQ(box->informativeText(), QStringLiteral("第二条"));
    model->setErrorMessage(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alert->alert(); }, 2000));
}

// An alert raised with the sheet (a recognition that finds no model) is shown alone and
// takes its clicks; the sheet follows once it is dismissed.
TEST_F(AlertAndSheetTest, TheSheetWaitsUntilTheAlertIsDismissed)
{
    settings.setEngine(EngineKind::texo);
    // The error and the request for the settings are both raised before the event loop runs again,
    // so the hosts have to settle which dialog goes first.
    model->setErrorMessage(QStringLiteral("快速识别的模型还没下载"));
    model->openSettings(QStringLiteral("texo"));
    QMessageBox* box = shownAlert();
    ASSERT_TRUE(box);
    // Gives pending events one turn, in which a sheet that did not wait would have its chance to
    // appear.
    QTest::qWait(0);
    EXPECT_FALSE(sheet->sheet()) << "two dialogs at once";

    box->buttons().first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->sheet() && sheet->sheet()->isVisible(); }, 2000));
    EXPECT_FALSE(alert->alert());
    // The pane asked for must outlast the wait behind the alert.
    EXPECT_EQ(model->settingsPane(), QStringLiteral("texo"));
    sheet->sheet()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->showSettings(); }, 2000));
    EXPECT_EQ(model->settingsPane(), QString()) << "the next opening starts on the first pane";
}

// An error raised from a dialog over the window (the handwriting pad) is shown over that
// dialog, which it blocks and gives the keys back to; an alert that goes with its dialog
// unanswered comes back over the window.
TEST_F(AlertAndSheetTest, AnAlertOpensOverTheDialogInFrontAndOutlivesIt)
{
    DialogFocus::install();
    settings.setEngine(EngineKind::texo);
    QPointer<QDialog> pad = new QDialog(&window);
    pad->setWindowModality(Qt::WindowModal);
    // open() returns at once, where exec() would hold the test here until the pad closed.
    pad->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pad->isVisible(); }, 2000));

    model->setErrorMessage(QStringLiteral("手写笔迹没画出来，请再写一次"));
    QMessageBox* box = shownAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->parentWidget(), pad.data());

    // Deleting the pad deletes its child, the alert, so box dangles from here on. The lines below
    // ask the host for its current alert instead.
    delete pad.data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert->alert() && alert->alert()->isVisible(); }, 2000))
        << "the error went with the pad";
    EXPECT_EQ(alert->alert()->parentWidget(), &window);
    EXPECT_EQ(alert->alert()->informativeText(), QStringLiteral("手写笔迹没画出来，请再写一次"));
    // Only an answer clears the error. Losing the first box with the pad left the message in the
    // model, which is why it could be shown again.
    alert->alert()->buttons().first()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->errorMessage().has_value(); }, 2000));
}
