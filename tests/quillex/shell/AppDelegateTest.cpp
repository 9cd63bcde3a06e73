// The application delegate in this process: start-up, menus, tray, links and the main window.

#include "platform/SingleInstance.h"
#include "shell/AppDelegate.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "engines/TexoModelInstaller.h"
#include "engines/TexoModelLocation.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "MissingTool.h"
#include "model/NoteSession.h"
#include "model/PictureReader.h"
#include "platform/Tray.h"
#include "render/PreviewStylePanel.h"
#include "shell/LaunchSelfTests.h"
#include "shell/MainWindowController.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "stores/L10nSettings.h"
#include "TestEnvironment.h"
#include "TestModels.h"
#include "ui/Popover.h"
#include "views/ContentView.h"
#include "views/PreviewPane.h"
#include "views/SourceStrip.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QThread>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace {

// A round-trip link that carries `latex` and leaves the other fields at their defaults. The result
// of urlString is used without a check, so callers have to pass a formula short enough for a link.
QUrl link(const QString& latex)
{
    RoundTrip rt;
    rt.latex = latex;
    return QUrl(*rt.urlString());
}

// Searches depth first and compares the exact text, including any & in it. An action is compared
// before its submenu is entered, so the title of a submenu can be found too. Gives nullptr when
// nothing matches.
QAction* findAction(const QList<QAction*>& actions, const QString& text)
{
    for (QAction* action : actions) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* found = findAction(action->menu()->actions(), text))
                return found;
    }
    return nullptr;
}

// A log that is not there reads as empty, so a test looking for a line fails on that check.
QString readLog()
{
    QFile f(WordBridge::logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One started application for the whole suite: start-up is slow (web engine, desktop entry).
class AppDelegateTest : public ::testing::Test
{
protected:
    // The main window's editor, once the window is active and no alert left open by an
    // earlier step holds the keyboard.
    QPlainTextEdit* editorTakingKeys()
    {
        auto* editor = delegate->mainWindow()->window()->findChild<QPlainTextEdit*>(QStringLiteral("latexEditor"));
        // A finished reading puts its formula into the editor, so it is waited out; otherwise its
        // result could land between the keys of a test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate->model()->pictureReader().isReading(); }, 10000));
        // Lets alerts that are already queued open first, so that the loop below finds and closes
        // them.
        QApplication::processEvents();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(window))
                window->close();
        delegate->showMainWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(delegate->mainWindow()->window()));
        return editor;
    }

    static void SetUpTestSuite()
    {
        // Set before the delegate exists, so a model download started during launch already goes
        // to this local address.
        qputenv("QUILLEX_MODEL_BASE_URL", "http://127.0.0.1:9");
        // A synthetic Texo model that reads every picture as x^2+a=b.
        TestModels::texoPair(TestEnvironment::modelDir() + QStringLiteral("/texo"), {9, 13, 10, 11, 7, 12, 8, 2});
        QFile::remove(TestEnvironment::stateDir() + QStringLiteral("/history.json"));
        // Tests close the main window and show it again; with Qt's default, closing the last
        // window would ask the application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        QFile::remove(WordBridge::logPath());
        delegate = new AppDelegate;
        // Arrived before start-up: kept, then handled once after the switches' own.
        delegate->openURLs({link(QStringLiteral("a_{early}"))});
        // Two names go in and one is queued: the argument that looks like a switch is dropped,
        // while the picture is kept although no such file exists. Together with the link the queue
        // holds two entries.
        delegate->openFiles({QStringLiteral("--psn_0_1"), TestEnvironment::root() + QStringLiteral("/early-missing.png")});
        // Copied now, because start-up empties the queue.
        earlyQueue = delegate->pendingURLs();
        // Connected before start-up, so the signal cannot be missed. It records whether the window
        // was already exposed at that moment, which the tests could no longer find out afterwards.
        QObject::connect(delegate, &AppDelegate::desktopServicesReady, [] {
            const QWindow* shown = delegate->mainWindow()->window()->windowHandle();
            servicesAfterPaint = shown && shown->isExposed();
        });
        // Both --url and --latex are given. The link wins: the first test finds b_{switch} in the
        // editor's model, not the text of --latex.
        delegate->applicationDidFinishLaunching({QStringLiteral("quillex"), QStringLiteral("--url"), link(QStringLiteral("b_{switch}")).toString(),
                                                 QStringLiteral("--latex"), QStringLiteral("ignored")});
        // Tray, hot key and the desktop's registration follow the window's first paint.
        (void)QTest::qWaitFor([] { return delegate->desktopServicesStarted(); }, 5000);
    }
    static void TearDownTestSuite()
    {
        delete delegate;
        delegate = nullptr;
    }

    // Shared by the tests of the suite, so history, language, engine and messages carry over from
    // one test to the next. A test that depends on one of them sets it first or compares with a
    // value taken at its start.
    static AppDelegate* delegate;
    static QList<QUrl> earlyQueue;
    static bool servicesAfterPaint;
};

AppDelegate* AppDelegateTest::delegate = nullptr;
QList<QUrl> AppDelegateTest::earlyQueue;
bool AppDelegateTest::servicesAfterPaint = false;

} // namespace

TEST_F(AppDelegateTest, StartUpHandlesEarlyLinksOnceAfterTheSwitches)
{
    ASSERT_NE(delegate->model(), nullptr);
    ASSERT_NE(delegate->mainWindow(), nullptr);
    EXPECT_EQ(earlyQueue.size(), 2); // the link and the early file
    EXPECT_TRUE(earlyQueue.at(1).isLocalFile());
    EXPECT_TRUE(delegate->pendingURLs().isEmpty());

    const QList<HistoryItem>& items = delegate->model()->history().items();
    ASSERT_GE(items.size(), 2);
    // Newest first: the early link was handled before the one the switch queued.
    EXPECT_EQ(items.at(0).latex, QStringLiteral("b_{switch}"));
    EXPECT_EQ(items.at(1).latex, QStringLiteral("a_{early}"));
    EXPECT_EQ(delegate->model()->latex(), QStringLiteral("b_{switch}"));
    EXPECT_TRUE(delegate->mainWindow()->window()->isVisible());
    // The window painted first; its icon, the tray and the hot key came after.
    EXPECT_TRUE(delegate->desktopServicesStarted());
    EXPECT_TRUE(servicesAfterPaint);
    EXPECT_FALSE(delegate->mainWindow()->window()->windowIcon().isNull());
    // The whole queue went out in one dispatch, in arrival order.
    EXPECT_TRUE(readLog().contains(QStringLiteral("收到 URL：") + earlyQueue.at(0).toString() + QStringLiteral(" | ")
                                   + earlyQueue.at(1).toString() + QStringLiteral(" | ")
                                   + link(QStringLiteral("b_{switch}")).toString()));
    // Clears any message left from start-up, where a missing picture was among the things opened,
    // so that it does not reach later tests.
    delegate->model()->setErrorMessage(std::nullopt);
}

TEST_F(AppDelegateTest, MainWindowHasItsDefaultSizeAndSurvivesClosing)
{
    QMainWindow* window = delegate->mainWindow()->window();
    EXPECT_EQ(window->minimumSize(), QSize(1180, 640));
    EXPECT_GE(window->width(), 1180);
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Closing has only hidden the window. Reopening must bring back the same object, so pointers
    // to the window and its editor stay good.
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate->mainWindow()->window(), window);
}

TEST_F(AppDelegateTest, MenusCarryTheirShortcuts)
{
    const QList<QAction*> top = delegate->mainMenu()->actions();
    ASSERT_EQ(top.size(), 4);
    struct Case
    {
        // The Chinese wording, which L() turns into the current language, so the table holds
        // whatever language the suite runs in.
        const char* title;
        QKeySequence key;
    };
    const Case cases[] = {
        {"设置…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"截图识别", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2)},
        {"粘贴图片并识别", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
        {"复制 SVG 源码", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
        {"插入到 Word", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        {"插入到 Word（独立成行）", QKeySequence()},
        {"导出 PNG…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {"重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"公式面板", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E)},
        {"最小化", QKeySequence(Qt::CTRL | Qt::Key_M)},
    };
    for (const Case& c : cases) {
        // A single & in a menu text marks the mnemonic, so a real one is stored doubled: "Capture
        // & Recognize" is found as "Capture && Recognize".
        QAction* action = findAction(top, L(QString::fromUtf8(c.title)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        ASSERT_NE(action, nullptr) << c.title;
        EXPECT_EQ(action->shortcut(), c.key) << c.title;
    }

    // The palette item toggles the model's flag.
    const bool before = delegate->model()->showFormulaPalette();
    findAction(top, L(QStringLiteral("公式面板")))->trigger();
    EXPECT_NE(delegate->model()->showFormulaPalette(), before);
}

TEST_F(AppDelegateTest, MenusOpenFromTheKeyboardAndTheEditorTypesNothing)
{
    QPlainTextEdit* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(editor = editorTakingKeys());
    // The helper reports its own trouble with EXPECT, which does not stop a test, so a missing
    // editor has to be caught here.
    ASSERT_NE(editor, nullptr);
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        SCOPED_TRACE(int(language));
        L10nSettings::shared().overrideForLaunch(language);
        // Fetched inside the loop, after the language is set: the change rebuilds the menus, and
        // actions kept from the round before would no longer be theirs.
        const QList<QAction*> top = delegate->mainMenu()->actions();
        ASSERT_EQ(top.size(), 4);
        const struct
        {
            // The letters are the same in both languages. The Chinese titles carry them in
            // brackets, as in 文件(&F), which gives Alt+F.
            Qt::Key key;
            int menu;
        } keys[] = {{Qt::Key_Q, 0}, {Qt::Key_F, 1}, {Qt::Key_E, 2}, {Qt::Key_W, 3}};
        for (const auto& k : keys) {
            EXPECT_EQ(QKeySequence::mnemonic(top.at(k.menu)->text()), QKeySequence(Qt::ALT | k.key))
                << top.at(k.menu)->text().toStdString();
        }
        // Keys through the window, as the window system delivers them: shortcuts first.
        QWindow* window = delegate->mainWindow()->window()->windowHandle();
        const auto closeMenus = [] {
            // Asks again after each close, because another popup may become the active one when
            // the top one goes.
            while (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        };
        editor->setFocus();
        const QString before = editor->toPlainText();
        // Alt+F must open the second menu and leave the editor's text alone, although the editor
        // has the focus.
        QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == top.at(1)->menu(); }, 5000));
        EXPECT_EQ(editor->toPlainText().toStdString(), before.toStdString());
        closeMenus();

        editor->setFocus();
        // F10 opens the first menu, whatever its mnemonic is.
        QTest::keyClick(window, Qt::Key_F10);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == top.at(0)->menu(); }, 5000));
        closeMenus();
    }
    // Ends the forced language, so later tests do not run in the last one of the loop.
    L10nSettings::shared().overrideForLaunch(AppLanguage::system);
}

// Both of this desktop's redo keys redo in the editor, arriving through the window as
// typed keys do; the menu shows the first.
TEST_F(AppDelegateTest, CtrlYRedoesAsCtrlShiftZDoes)
{
    QPlainTextEdit* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(editor = editorTakingKeys());
    ASSERT_NE(editor, nullptr);
    QWindow* window = delegate->mainWindow()->window()->windowHandle();
    editor->setFocus();
    // At the end of the text, so that the typed q is simply appended and the expected text is
    // `before` plus q.
    editor->moveCursor(QTextCursor::End);
    const QString before = editor->toPlainText();
    // Nothing typed yet: the texts the start put in are no undo step.
    EXPECT_FALSE(editor->document()->isUndoAvailable());
    QTest::keyClick(window, Qt::Key_Q);
    ASSERT_EQ(editor->toPlainText(), before + u'q');
    // First Ctrl+Shift+Z, then Ctrl+Y. Each round undoes the q and redoes it, so the second starts
    // from the same text as the first.
    for (const Qt::KeyboardModifiers redo : {Qt::ControlModifier | Qt::ShiftModifier, Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        const Qt::Key key = redo & Qt::ShiftModifier ? Qt::Key_Z : Qt::Key_Y;
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->toPlainText(), before);
        QTest::keyClick(window, key, redo);
        EXPECT_EQ(editor->toPlainText(), before + u'q') << QKeySequence(redo | key).toString().toStdString();
    }
    QAction* item = findAction(delegate->mainMenu()->actions(), L(QStringLiteral("重做")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));
}

// Hiding the program hides its windows, not the tray icon that leads back to them.
TEST_F(AppDelegateTest, HidingKeepsTheTrayIcon)
{
    if (!Tray::isAvailable())
        SKIP_WITHOUT_TOOL() << "no tray on this display";
    delegate->showMainWindow();
    QMainWindow* window = delegate->mainWindow()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Qt shows a tray icon in a top-level widget of its own.
    const auto trayWidgets = [window] {
        QList<QWidget*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != window && widget->isVisible() && widget->windowType() != Qt::Popup && widget->width() <= 64
                && widget->height() <= 64)
                shown.append(widget);
        return shown;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trayWidgets().isEmpty(); }, 5000)) << "no tray icon shown";
    // Taken before hiding, so the check below follows these very widgets and is not satisfied by a
    // new icon shown in their place.
    const QList<QWidget*> icons = trayWidgets();

    findAction(delegate->mainMenu()->actions(), L(QStringLiteral("隐藏 Quillex")))->trigger();
    EXPECT_FALSE(window->isVisible());
    for (QWidget* icon : icons)
        EXPECT_TRUE(icon->isVisible()) << icon->metaObject()->className();

    // Brings the window back, as a click on the tray icon would need to, and leaves it on screen
    // for the tests that follow.
    delegate->applicationShouldHandleReopen();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppDelegateTest, EngineChoiceFromTheTrayMovesTheMark)
{
    if (!Tray::isAvailable())
        SKIP_WITHOUT_TOOL() << "no tray on this display";
    ASSERT_NE(delegate->statusMenu(), nullptr);
    // The engines sit in a submenu; findAction enters it, so the search can start from the top of
    // the tray's menu.
    QAction* ai = findAction(delegate->statusMenu()->actions(), EngineKinds::title(EngineKind::ai));
    ASSERT_NE(ai, nullptr);
    // Chosen in the open submenu, as a user does: the menus it rebuilds must outlive the
    // key press that is still being handled in them.
    QPointer<QMenu> engines = findAction(delegate->statusMenu()->actions(), L(QStringLiteral("识别引擎")))->menu();
    ASSERT_NE(engines, nullptr);
    QPointer<QMenu> status = delegate->statusMenu();
    engines->popup(QPoint(40, 40));
    // Keys are sent to the menu itself, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(engines));
    engines->setActiveAction(ai);
    QTest::keyClick(engines, Qt::Key_Return);
    EXPECT_TRUE(engines && status) << "a menu went away under its own key press";
    // Carries out the deletions that were put off with deleteLater. Before this call both old
    // menus must still live, after it both must be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!engines && !status) << "the replaced menus stay";
    EXPECT_EQ(delegate->model()->settings().engine(), EngineKind::ai);
    EXPECT_EQ(delegate->model()->lastEngineName(), EngineKinds::title(EngineKind::ai));
    // The menu was rebuilt with the mark on the new choice.
    EXPECT_TRUE(findAction(delegate->statusMenu()->actions(), EngineKinds::title(EngineKind::ai))->isChecked());
    EXPECT_FALSE(findAction(delegate->statusMenu()->actions(), EngineKinds::title(EngineKind::texo))->isChecked());

    // Anything but an exact raw value is ignored.
    delegate->selectEngine(QStringLiteral("Texo"));
    delegate->selectEngine(42);
    EXPECT_EQ(delegate->model()->settings().engine(), EngineKind::ai);
    // The exact value is accepted. It also returns the suite to the engine whose synthetic model
    // reads the pictures of later tests.
    delegate->selectEngine(QStringLiteral("texo"));
    EXPECT_EQ(delegate->model()->settings().engine(), EngineKind::texo);
}

TEST_F(AppDelegateTest, QuittingKeepsAnEditTypedJustBefore)
{
    auto* editor = delegate->mainWindow()->window()->findChild<QPlainTextEdit*>(QStringLiteral("latexEditor"));
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // Worked out before the keys are sent, so it does not depend on what typing does to the
    // editor.
    const QString typed = editor->toPlainText() + QStringLiteral("+k");
    QTest::keyClicks(editor, QStringLiteral("+k"));
    EXPECT_EQ(delegate->model()->latex(), typed);
    // Writes the pending edit to the history without ending the process, so the shared delegate
    // can be used further.
    delegate->applicationWillTerminate(); // within the save delay
    const QList<HistoryItem>& items = delegate->model()->history().items();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const HistoryItem& item) { return item.latex == typed; }));
}

// The download address of the suite refuses every connection at once. A model that is
// there but is not the model is named in the announcement, with what is wrong with it.
TEST_F(AppDelegateTest, FailedModelDownloadReplacesItsAnnouncement)
{
    const QString texo = TestEnvironment::modelDir() + QStringLiteral("/texo");
    const QString aside = TestEnvironment::modelDir() + QStringLiteral("/texo-aside");
    struct Case
    {
        // Names the file that is copied in place of encoder_model.onnx. The decoder is a proper
        // model file but has no pixel_values input; tokenizer.json is no model file at all. The
        // two lead to different announcements.
        const char* encoderFrom; // nullptr: no model at all
        QString announcement;
    };
    const Case cases[] = {
        {nullptr, L(QStringLiteral("快速识别模型尚未下载，正在后台自动获取（约 80MB）…"))},
        {"decoder_model_merged.onnx",
         L(QStringLiteral("encoder_model.onnx 不是快速识别的模型（") + L(QStringLiteral("没有输入 pixel_values"))
           + QStringLiteral("），正在后台重新下载（约 80MB）…"))},
        {"tokenizer.json", L(QStringLiteral("encoder_model.onnx 不是有效的模型文件，正在后台重新下载（约 80MB）…"))},
    };
    // Moves the working model out of the way. It serves as the source for the copies below and is
    // put back at the end, since other tests read pictures with it.
    ASSERT_TRUE(QDir().rename(texo, aside));
    AppModel& model = *delegate->model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoderFrom ? c.encoderFrom : "no model");
        QDir(texo).removeRecursively();
        if (c.encoderFrom) {
            ASSERT_TRUE(QDir().mkpath(texo));
            for (const QString& name : TexoModelLocation::requiredFiles()) {
                const QString from = name == QLatin1String("encoder_model.onnx") ? QLatin1String(c.encoderFrom) : name;
                ASSERT_TRUE(QFile::copy(aside + QLatin1Char('/') + from, texo + QLatin1Char('/') + name));
            }
        }
        // Resets the line between cases, so that the text waited for next cannot be left over from
        // the case before.
        model.setStatusMessage(QStringLiteral("就绪"));
        delegate->autoFetchTexoModelIfNeeded();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.statusMessage() == c.announcement; }, 10000))
            << model.statusMessage().toStdString();
        // The refused download must replace the announcement; the text that follows has to be the
        // installer's own error.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.statusMessage() != c.announcement; }, 30000));
        ASSERT_TRUE(TexoModelInstaller::shared().errorMessage().has_value());
        EXPECT_EQ(model.statusMessage(), *TexoModelInstaller::shared().errorMessage());
        // The next case deletes the folder and starts another download, so this one has to be over
        // by then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !TexoModelInstaller::shared().isDownloading(); }, 30000));
    }
    // Needed before the rename, which does not succeed while a filled folder already has that
    // name.
    QDir(texo).removeRecursively();
    ASSERT_TRUE(QDir().rename(aside, texo));
}

// A log that cannot be written (here a link in its place) is told in the status line when
// a line is lost, from whatever thread wrote it; the next lost line says nothing more.
TEST_F(AppDelegateTest, ALogThatCannotBeWrittenIsToldInTheStatusLine)
{
    AppModel& model = *delegate->model();
    model.setStatusMessage(QStringLiteral("就绪"));
    const QString target = TestEnvironment::root() + QStringLiteral("/log-elsewhere.txt");
    QFile::remove(WordBridge::logPath());
    // The link points to a file that does not exist. The logger must not write through it, so the
    // target has to be still missing at the end.
    ASSERT_TRUE(QFile::link(target, WordBridge::logPath()));
    // The line is lost on another thread, while the status line belongs to the model on this one.
    // After wait() the loss has happened, but the message arrives only once events are processed
    // here, hence the waiting check below.
    std::unique_ptr<QThread> writer(QThread::create([] { WordBridge::log(QStringLiteral("lost")); }));
    writer->start();
    writer->wait();
    // The reason is translated on its own and set between the two parts of the sentence; the path
    // follows at the end.
    const QString told = L(QStringLiteral("诊断日志写不进去（") + L(QStringLiteral("它是一个链接"))
                           + QStringLiteral("），之后的记录会丢失：") + WordBridge::logPath());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.statusMessage() == told; }, 10000)) << model.statusMessage().toStdString();
    EXPECT_EQ(model.statusTone(), AppModel::StatusTone::failure);

    // Puts a known text in the line, so a second report would be noticed.
    model.setStatusMessage(QStringLiteral("就绪"));
    WordBridge::log(QStringLiteral("lost too"));
    // Gives a queued report time to arrive; without running events the check would pass even if
    // one had been sent.
    QTest::qWait(50);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("就绪"));
    EXPECT_FALSE(QFile::exists(target));
    // With the link gone, the next line can be written, and a successful write clears the failure.
    // The log works again for the tests that follow.
    QFile::remove(WordBridge::logPath());
    WordBridge::log(QStringLiteral("written again"));
    EXPECT_FALSE(WordBridge::failure().has_value());
}

TEST_F(AppDelegateTest, LanguageChangeRebuildsMenusAndSaysSo)
{
    L10nSettings::shared().overrideForLaunch(AppLanguage::zhHans);
    EXPECT_EQ(delegate->mainMenu()->actions().at(1)->text(), QStringLiteral("文件(&F)"));
    // The status line is already in the new language when it reports the change; the same is
    // checked for English below.
    EXPECT_EQ(delegate->model()->statusMessage(), QStringLiteral("界面语言已切换"));

    L10nSettings::shared().overrideForLaunch(AppLanguage::en);
    EXPECT_EQ(delegate->mainMenu()->actions().at(1)->text(), QStringLiteral("&File"));
    // Looked up in the rebuilt menu, since the actions of the Chinese one have been replaced. The
    // doubled & is how the text is stored.
    QAction* capture = findAction(delegate->mainMenu()->actions(), QStringLiteral("Capture && Recognize"));
    ASSERT_NE(capture, nullptr);
    // The keys stay what they were.
    EXPECT_EQ(capture->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    EXPECT_EQ(delegate->model()->statusMessage(), L(QStringLiteral("界面语言已切换")));
    // The engine's name is a translated title, so it has to be made again in the new language.
    EXPECT_EQ(delegate->model()->lastEngineName(), EngineKinds::title(delegate->model()->settings().engine()));
    // Without a tray on the display there is no status item, and these checks are left out while
    // the rest of the test still counts.
    if (delegate->statusItem()) {
        EXPECT_EQ(delegate->statusItem()->toolTip(), QStringLiteral("Quillex — Capture a formula with Ctrl+Shift+2"));
        EXPECT_NE(findAction(delegate->statusMenu()->actions(), QStringLiteral("Quit Quillex")), nullptr);
    }
    L10nSettings::shared().overrideForLaunch(AppLanguage::system);
}

TEST_F(AppDelegateTest, LinksAreDispatchedByKind)
{
    // Starts the log afresh, so that the lines looked for below can only come from this test.
    QFile::remove(WordBridge::logPath());
    // A known formula is matched, not stored twice.
    const qsizetype count = delegate->model()->history().items().size();
    delegate->openURLs({link(QStringLiteral("a_{early}"))});
    // The link's formula came in during start-up, so its entry is found and selected and the
    // number of entries stays the same.
    EXPECT_EQ(delegate->model()->history().items().size(), count);
    EXPECT_EQ(delegate->model()->latex(), QStringLiteral("a_{early}"));
    EXPECT_TRUE(readLog().contains(QStringLiteral("（按 LaTeX 内容匹配）")));

    // Unknown Word tab commands are logged as such, the request line included.
    delegate->openURLs({QUrl(QStringLiteral("quillex://word/Capture"))});
    const QString log = readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Word 选项卡请求：quillex://word/Capture")));
    EXPECT_TRUE(log.contains(QStringLiteral("未知的 Word 选项卡请求：quillex://word/Capture")));

    // An edit link cut short says so.
    delegate->openURLs({QUrl(QStringLiteral("quillex://edit?d=eyJ2Ij"))});
    EXPECT_EQ(delegate->model()->errorMessage(), L(QStringLiteral("这个链接里没有可用的公式，可能被 Word 截断了")));
    // Cleared so that the message expected further down cannot be this one.
    delegate->model()->setErrorMessage(std::nullopt);

    // Other schemes do nothing but the log line.
    const QString latex = delegate->model()->latex();
    delegate->openURLs({QUrl(QStringLiteral("https://example.com/x.png"))});
    EXPECT_EQ(delegate->model()->latex(), latex);

    // A link too long to open says why nothing opened; the rest of the delivery opens, and
    // the log keeps only the start of each link.
    QFile::remove(WordBridge::logPath());
    // The 17 characters in front of the As put the link over the limit whatever the value of
    // maxURLBytes is.
    const QUrl huge(QStringLiteral("quillex://edit?d=") + QString(SingleInstance::maxURLBytes, u'A'));
    delegate->openURLs({huge, link(QStringLiteral("c_{beside}"))});
    EXPECT_EQ(delegate->model()->latex(), QStringLiteral("c_{beside}"));
    EXPECT_EQ(delegate->model()->errorMessage(), L(QStringLiteral("链接超过 16 KB，没有打开")));
    // Two whole links would take far more than 2000 characters, as the long one alone passes 16
    // KB.
    EXPECT_LT(readLog().size(), 2000);
    delegate->model()->setErrorMessage(std::nullopt);
}

// Runs without the shared application: isPasteKey judges the key event alone. The keypad modifier
// does not spoil the match, any of Shift, Alt and Meta does, and a repeat from a held key does not
// count again.
TEST(MainWindowPasteKeyTest, OnlyPlainCtrlVCounts)
{
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        bool repeat;
        bool counts;
    };
    const Case cases[] = {
        {Qt::ControlModifier, false, true},
        {Qt::ControlModifier | Qt::KeypadModifier, false, true},
        {Qt::ControlModifier, true, false},
        {Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {Qt::ControlModifier | Qt::AltModifier, false, false},
        {Qt::ControlModifier | Qt::MetaModifier, false, false},
        {Qt::NoModifier, false, false},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_V, c.modifiers, QStringLiteral("v"), c.repeat);
        EXPECT_EQ(MainWindowController::isPasteKey(&event), c.counts) << int(c.modifiers) << c.repeat;
    }
    // With Ctrl but another letter, this shows that the key itself is checked and not only its
    // modifiers.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(MainWindowController::isPasteKey(&other));
}

TEST_F(AppDelegateTest, OpenedPictureEndsInTheEditorTheHistoryAndTheClipboard)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/opened.png");
    ASSERT_TRUE(LaunchSelfTests::demoPicture().save(path));
    // Emptied first, so that the text waited for at the end must come from this reading.
    QGuiApplication::clipboard()->clear();
    const qsizetype before = delegate->model()->history().items().size();

    delegate->openURLs({QUrl::fromLocalFile(path)});
    // The reading runs in the background; a new entry in the history marks its end. The count is
    // compared because earlier tests have left entries of their own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->model()->history().items().size() == before + 1; }, 60000));
    // A copy, not a reference, so later changes to the list do not alter what the checks compare
    // with.
    const HistoryItem entry = delegate->model()->history().items().first();
    EXPECT_TRUE(entry.imageFile.has_value());
    EXPECT_FALSE(entry.latex.isEmpty());
    EXPECT_EQ(delegate->model()->latex(), entry.latex);
    auto* view = qobject_cast<ContentView*>(delegate->mainWindow()->window()->centralWidget());
    ASSERT_NE(view, nullptr);
    auto* editor = view->findChild<QPlainTextEdit*>(QStringLiteral("latexEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), entry.latex);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == entry.latex; }, 5000));
    // isHidden() looks at the strip's own state, so the answer does not depend on whether the
    // window around it is on screen.
    EXPECT_FALSE(view->sourceStrip()->isHidden()) << "the picture's strip shows";
}

TEST_F(AppDelegateTest, StylePanelOfThePreviewEditsTheModelsStyleBothWays)
{
    auto* view = qobject_cast<ContentView*>(delegate->mainWindow()->window()->centralWidget());
    ASSERT_NE(view, nullptr);
    // The panel is reached through the popover, so that has to be open before its content is asked
    // for.
    view->previewPane()->toggleStylePopover();
    ASSERT_NE(view->previewPane()->stylePopover(), nullptr);
    auto* panel = qobject_cast<PreviewStylePanel*>(view->previewPane()->stylePopover()->content());
    ASSERT_NE(panel, nullptr);
    const PreviewStyle before = delegate->model()->previewStyle();

    PreviewStyle edited = before;
    edited.fontSize = 30;
    edited.colorHex = QStringLiteral("#D32F2F");
    emit panel->styleChanged(edited); // what a control of the panel does
    EXPECT_EQ(delegate->model()->previewStyle(), edited);

    PreviewStyle fromModel = before;
    fromModel.fontSize = 18;
    // The other direction: the panel is open and must take over a style it did not send itself.
    delegate->model()->setPreviewStyle(fromModel);
    EXPECT_EQ(panel->style(), fromModel);
    // Restores the style the suite had, as the model is shared.
    delegate->model()->setPreviewStyle(before);
    view->previewPane()->stylePopover()->hide();
}

// `quillex --latex X` over a restored entry with its picture: X is a note of its own; the
// entry keeps its LaTeX under its picture.
TEST_F(AppDelegateTest, LatexSwitchOpensANewNoteBesideTheRestoredEntry)
{
    AppModel& model = *delegate->model();
    QImage picture(8, 6, QImage::Format_RGB32);
    // A QImage made from a size alone has undefined pixels, so it is filled before it is stored.
    picture.fill(Qt::red);
    const HistoryItem restored = model.history().add(QStringLiteral("y_{kept}"), QStringLiteral("y_{kept}"),
                                                     QStringLiteral("快速识别"), picture);
    model.noteSession().selectHistory(restored);
    // The entry's picture is loaded after the selection returns. Without this wait the later check
    // for an empty image could pass merely because nothing had been loaded yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.image().isNull(); }, 10000));

    delegate->handleLaunchArguments({QStringLiteral("quillex"), QStringLiteral("--latex"), QStringLiteral("z_{preset}")});
    EXPECT_EQ(model.latex(), QStringLiteral("z_{preset}"));
    EXPECT_TRUE(model.image().isNull());
    // Saves the new note now instead of after the delay, so that the history can be read at once.
    model.noteSession().flushPendingSave();

    const QList<HistoryItem>& items = model.history().items();
    // Looked up by id, because the new note now stands first and has moved the restored entry
    // down.
    const auto kept = std::find_if(items.begin(), items.end(), [&](const HistoryItem& i) { return i.id == restored.id; });
    ASSERT_NE(kept, items.end());
    EXPECT_EQ(kept->latex, QStringLiteral("y_{kept}"));
    EXPECT_EQ(items.first().latex, QStringLiteral("z_{preset}"));
    EXPECT_NE(items.first().id, restored.id);
}
