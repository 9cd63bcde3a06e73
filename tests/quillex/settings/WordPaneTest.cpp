/*
 * Drives the Word pane of the settings sheet through its own widgets and checks what it shows,
 * what it stores and what it asks of the desktop. The fixture supplies the sheet, the model, the
 * settings and the switchable states of Word, trust and watcher; WordPaneTest adds a clean add-in
 * state and control over which program handles quillex links. A test arranges the state, opens the
 * pane, clicks, and then reads labels, stored values or the links a FakeOpener collected. Texts
 * are compared with the Chinese wording unless a test chooses another language.
 */
#include "SettingsFixture.h"

#include "core/WordInsertOptions.h"
#include "formats/RoundTrip.h"
#include "MissingTool.h"
#include "model/NoteSession.h"
#include "platform/DesktopIntegration.h"
#include "settings/LineLimitedLabel.h"
#include "settings/SwitchRow.h"
#include "settings/WordPane.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ui/ActionButton.h"
#include "ui/SegmentedControl.h"
#include "ui/StatusDot.h"
#include "ui/Style.h"
#include "ui/Switch.h"
#include "word/AddinState.h"
#include "word/WordRibbonInstaller.h"

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

using Pane = SettingsView::Pane;
namespace State = WordBridge::AddinState;

namespace {

class WordPaneTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        // Clears the stored add-in state, the Library tree under the home folder and the link
        // handler, so a test that installs or registers something does not decide the outcome of
        // the next.
        QFile::remove(State::fileLocation());
        QDir(QDir::homePath() + QStringLiteral("/Library")).removeRecursively();
        setSchemeHandler(QString());
    }
    // Runs also after a failed ASSERT in a test, so a registered handler does not stay behind.
    void TearDown() override { setSchemeHandler(QString()); }

    WordPane* openPane()
    {
        SettingsView* view = openSheet();
        // The pane must be the selected one: isVisible() on its labels is true only while all
        // their parents are shown as well.
        view->setSelectedPane(Pane::word);
        return view->wordPane();
    }

    // Makes (or, with an empty name, removes) the desktop's handler of quillex: links in
    // the test's own XDG folders, through the real xdg-mime.
    static void setSchemeHandler(const QString& desktopFile)
    {
        const QString list = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/mimeapps.list");
        // Removing the list is what unregisters the handler; a desktop entry written by an earlier
        // call stays on disk.
        QFile::remove(list);
        if (desktopFile.isEmpty())
            return;
        // The entry runs /bin/true, so a link that did reach the desktop would start a program
        // that does nothing.
        TestFiles::write(DesktopIntegration::applicationsDirectory() + QLatin1Char('/') + desktopFile,
                         DesktopIntegration::desktopEntry(QStringLiteral("/bin/true %U")).toUtf8());
        QProcess xdgMime;
        xdgMime.start(QStringLiteral("xdg-mime"),
                      {QStringLiteral("default"), desktopFile, QString::fromLatin1(DesktopIntegration::schemeMimeType)});
        // A failed ASSERT leaves only this helper, not the test that called it; that test carries
        // on with its own checks.
        ASSERT_TRUE(xdgMime.waitForFinished(20000));
        ASSERT_EQ(xdgMime.exitCode(), 0);
    }

    static bool hasXdgMime() { return !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(); }
};

} // namespace

TEST_F(WordPaneTest, InstallWithoutTheTemplateFailsAndTheStateStays)
{
    WordPane* pane = openPane();
    EXPECT_EQ(pane->ribbonStateLabel()->text(), QStringLiteral("Word 功能区里还没有 Quillex 选项卡"));
    // With no template to be found, the click must change neither the pane's view nor the stored
    // state; only the note tells of it.
    pane->ribbonButton()->click();
    EXPECT_FALSE(pane->ribbonInstalled());
    EXPECT_FALSE(State::installed());
    EXPECT_EQ(pane->ribbonNote(), QStringLiteral("安装失败：找不到 Quillex.dotm（先跑 Scripts/build-word-addin.sh）"));
    EXPECT_TRUE(pane->ribbonNoteLabel()->isVisible());
    EXPECT_EQ(pane->ribbonButton()->text(), QStringLiteral("安装选项卡"));

    // The note stays in the pane: it reads in a language chosen after it came.
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->ribbonNoteLabel()->text(),
              QStringLiteral("Installation failed: Quillex.dotm not found (run Scripts/build-word-addin.sh first)"));
    // This failure happens while English is already chosen, so the note is made in that language,
    // not just shown in it.
    pane->ribbonButton()->click();
    EXPECT_EQ(pane->ribbonNote(), QStringLiteral("Installation failed: Quillex.dotm not found (run Scripts/build-word-addin.sh first)"));
}

TEST_F(WordPaneTest, RemovingRewritesTheStateAtOnce)
{
    // Being installed has two halves here, the file in Word's folder and the stored flag. Both are
    // set before the pane opens, which reads them then.
    TestFiles::write(WordRibbonInstaller::installedPath(), "template");
    State::setInstalled(true);
    WordPane* pane = openPane();
    ASSERT_TRUE(pane->ribbonInstalled());
    EXPECT_EQ(pane->ribbonDot()->color(), Style::green());
    pane->ribbonButton()->click();
    EXPECT_FALSE(pane->ribbonInstalled());
    EXPECT_FALSE(State::installed());
    // The click has to undo both halves: the flag is checked above, the file here.
    EXPECT_FALSE(QFileInfo::exists(WordRibbonInstaller::installedPath()));
    EXPECT_EQ(pane->ribbonNote(), QStringLiteral("已卸载。完全退出 Word（⌘Q）再重开，选项卡消失。"));
    EXPECT_EQ(pane->ribbonStateLabel()->text(), QStringLiteral("Word 功能区里还没有 Quillex 选项卡"));
    EXPECT_EQ(pane->ribbonButton()->text(), QStringLiteral("安装选项卡"));
}

TEST_F(WordPaneTest, TheTestButtonsNeedAFormulaAndInsertionNeedsWord)
{
    // Insertion needs a formula and an installed Word; the round trip needs only the formula.
    // Whether Word runs changes the state text alone: the last two rows differ in nothing else.
    struct Case
    {
        bool formula;
        bool installed;
        bool running;
        bool insertEnabled;
        bool roundTripEnabled;
        const char* wordState;
    };
    const Case cases[] = {
        {false, false, false, false, false, "没有找到 Microsoft Word"},
        {true, false, false, false, true, "没有找到 Microsoft Word"},
        {false, true, false, false, false, "Word 已安装，当前未运行"},
        {true, true, false, true, true, "Word 已安装，当前未运行"},
        {true, true, true, true, true, "Word 已安装并正在运行"},
    };
    WordPane* pane = openPane();
    for (const Case& c : cases) {
        word.installed = c.installed;
        word.running = c.running;
        model->setLatex(c.formula ? QStringLiteral("x^2") : QString());
        // word.installed and word.running are plain fields that announce no change, so the pane is
        // made to read them again.
        pane->refresh();
        EXPECT_EQ(pane->insertTestButton()->isEnabled(), c.insertEnabled) << c.wordState << c.formula;
        EXPECT_EQ(pane->roundTripTestButton()->isEnabled(), c.roundTripEnabled) << c.wordState << c.formula;
        EXPECT_EQ(pane->wordStateLabel()->text(), QString::fromUtf8(c.wordState));
    }
    // Belongs to the last row, which is still in force: installed and running.
    EXPECT_EQ(pane->wordDot()->color(), Style::green());
}

TEST_F(WordPaneTest, AFormulaTooLongForTheLinkOpensNothing)
{
    // Collects links in `opened` while it lives, so it must exist before the click.
    FakeOpener opener;
    WordPane* pane = openPane();
    model->setLatex(QStringLiteral("x").repeated(2000));
    pane->roundTripTestButton()->click();
    // Read directly after the click, without a wait: the length is judged before the desktop is
    // asked for a handler.
    EXPECT_EQ(pane->roundTripCheck(), QStringLiteral("这条公式太长，回环链接放不下"));
    EXPECT_TRUE(pane->roundTripNote()->isVisible());
    EXPECT_EQ(pane->roundTripNote()->text(), QStringLiteral("这条公式太长，回环链接放不下"));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(WordPaneTest, RoundTripTestAsksTheDesktopForAHandlerFirst)
{
    if (!hasXdgMime())
        SKIP_WITHOUT_TOOL() << "needs xdg-mime";
    FakeOpener opener;
    WordPane* pane = openPane();
    model->setLatex(QStringLiteral("\\frac{a}{b}"));
    // Saved now, not at some point of the waits below: the save labels a typed note as edited.
    model->noteSession().flushPendingSave();
    model->setLastEngineName(QStringLiteral("快速识别"));

    pane->roundTripTestButton()->click();
    // The desktop's answer comes later than the click; the check has no value until then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->roundTripCheck().has_value(); }, 20000));
    EXPECT_EQ(pane->roundTripCheck(), QStringLiteral("quillex:// 还没登记，重启一次本应用再试"));
    EXPECT_TRUE(opener.opened.isEmpty());

    setSchemeHandler(QString::fromLatin1(DesktopIntegration::desktopFileName));
    pane->roundTripTestButton()->click();
    // Waits for the opened link, not for the check's text, which may still hold the answer to the
    // first click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 20000));
    EXPECT_EQ(pane->roundTripCheck(), QStringLiteral("已发出回环请求，窗口应该会带着这条公式回来"));
    ASSERT_EQ(opener.opened.size(), 1);
    const QUrl link = opener.opened[0];
    EXPECT_TRUE(link.toString().startsWith(QStringLiteral("quillex://edit?d="))) << link.toString().toStdString();
    // Reads the link back the way the program does when it is opened, so the test covers what
    // arrives and not just how the link looks.
    const std::optional<RoundTrip> carried = RoundTrip::parse(link);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->latex, QStringLiteral("\\frac{a}{b}"));
    EXPECT_FALSE(carried->display);
    EXPECT_EQ(carried->engine, QStringLiteral("快速识别"));
}

TEST_F(WordPaneTest, PickersAndSwitchesWriteThrough)
{
    WordPane* pane = openPane();
    EXPECT_EQ(pane->formatPicker()->segments(),
              (QStringList{QStringLiteral("SVG 图片"), QStringLiteral("PNG 图片"), QStringLiteral("Word 原生公式")}));
    EXPECT_EQ(pane->layoutPicker()->count(), 4);

    // The round-trip explanation follows the format; the switch keeps its value.
    const QString pictureNote = QStringLiteral("图片模式不需要：回跳由「双击图片」开关控制。");
    EXPECT_EQ(pane->roundTripSwitch()->explanationLabel()->text(), pictureNote);
    const bool roundTrip = settings.wordRoundTrip();
    // Segments count from 0, so 2 is the third one, the native equation. The click goes to the
    // centre of its rectangle, as a user's would.
    QTest::mouseClick(pane->formatPicker(), Qt::LeftButton, {}, pane->formatPicker()->segmentRect(2).center());
    EXPECT_EQ(settings.wordInsertFormat(), WordInsertFormat::native);
    // The stored text is checked as well as the setting, since it is what a later start reads.
    EXPECT_EQ(defaults.string(QStringLiteral("wordInsertFormat")), QStringLiteral("native"));
    EXPECT_EQ(pane->formatDetail()->text(), WordInsertFormats::detail(WordInsertFormat::native));
    EXPECT_EQ(pane->roundTripSwitch()->explanationLabel()->text(),
              QStringLiteral("插入时给公式挂 quillex:// 链接，点它就带着原 LaTeX 跳回本应用。"));
    // Choosing another format changes the explanation only; the switch's own setting must come
    // through untouched.
    EXPECT_EQ(settings.wordRoundTrip(), roundTrip);

    QTest::mouseClick(pane->layoutPicker(), Qt::LeftButton, {}, pane->layoutPicker()->segmentRect(2).center());
    EXPECT_EQ(settings.wordInsertLayout(), WordInsertLayout::numberRight);
    EXPECT_EQ(pane->layoutDetail()->text(), WordInsertLayouts::detail(WordInsertLayout::numberRight));

    pane->roundTripSwitch()->toggle()->click();
    EXPECT_EQ(settings.wordRoundTrip(), !roundTrip);

    // The double-click choice goes to the watcher, which keeps it under its own key and
    // asks the desktop for its trust when switched on.
    EXPECT_FALSE(pane->doubleClickEnabled());
    pane->doubleClickSwitch()->toggle()->click();
    EXPECT_TRUE(pane->doubleClickEnabled());
    EXPECT_EQ(defaults.boolean(QStringLiteral("QuillexDoubleClick")), true);
    EXPECT_EQ(trust.requests, 1);
    EXPECT_TRUE(pane->doubleClickSwitch()->toggle()->isChecked()) << "on, also without the trust";
    EXPECT_TRUE(pane->doubleClickSwitch()->explanationLabel()->text().startsWith(QStringLiteral("需「辅助功能」授权")));
    pane->doubleClickSwitch()->toggle()->click();
    EXPECT_EQ(defaults.boolean(QStringLiteral("QuillexDoubleClick")), false);
    EXPECT_FALSE(watcher.isRunning());
}
