// Putting the model's formula into Word through the real bridge, with the scripting tool and
// Word played by the fake tool.

#include "FakeWord.h"
#include "FormatsTestSupport.h"
#include "L10nTestSupport.h"
#include "ModelFixture.h"

#include "core/Log.h"
#include "formats/RoundTrip.h"
#include "model/WordInsertion.h"
#include "word/WordBridge.h"
#include "word/WordScripts.h"

#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>

#include <csignal>
#include <tuple>

namespace {

using namespace std::chrono_literals;


// Expected for two different causes: Word reporting error -1712, and the runner cutting off a
// script that does not return.
const QString blockedText = QStringLiteral("Word 正被一个对话框挡着（授权、保存或转换提示），先把它点掉再插一次。");
const QString permissionText =
    QStringLiteral("没有获得控制 Word 的权限。到「系统设置 → 隐私与安全性 → 自动化」里勾选 Quillex 的 Microsoft Word，然后再试一次。");

// Runs the model's insertion against a real WordFacade whose script runner is the fake tool. A
// test chooses the fake's answer and the rendering, calls insert() and then compares the status,
// the clipboard, the log and the package that Word was handed. Rendering is replaced by a function
// that records its arguments and returns the rendering member.
class WordInsertionTest : public ModelFixture
{
protected:
    WordInsertionTest() { QFile::remove(WordBridge::logPath()); }

    // Without a runner the fake's own is used; tests pass one to shorten the time limit or to name
    // a tool that cannot run. Tests with several cases build a new model for each, while settings,
    // history and the fake carry over. insert() works through the fixture's model pointer, not
    // through the reference returned here.
    AppModel& makeInsertingModel(std::shared_ptr<const ScriptRunner> runner = nullptr)
    {
        AppModel::Services s = services();
        // The add-in hand-off's delayed publication waits for the test's clock: on a slow machine
        // it would otherwise render beside the insertion.
        WordFacade::Desktop desktop;
        desktop.scheduler = &clock;
        s.word = std::make_shared<WordFacade>(runner ? std::move(runner) : fake.runner(), nullptr, desktop);
        // The rendering member is read when the function is called, so a test can change the
        // result between insertions. The future is already finished, so rendering adds no wait of
        // its own.
        s.renderSVG = [this](const QString& latex, double timeout, const QString& typed) {
            renders.append({latex, timeout, typed});
            return QtFuture::makeReadyFuture(rendering);
        };
        return makeModel(std::move(s));
    }

    // Inserts and waits for the outcome.
    void insert(std::optional<bool> display = std::nullopt, std::optional<bool> roundTrip = std::nullopt)
    {
        // The spy has to exist before the request, or a signal sent early would be missed and the
        // wait would run into its limit.
        QSignalSpy done(&model->wordInsertion(), &WordInsertion::finished);
        // An empty argument leaves that choice to the settings.
        model->wordInsertion().insertIntoWord(display, roundTrip);
        ASSERT_TRUE(done.wait(20000));
    }

    // Lists the formula packages still lying in the inbox. Tests expect none after success and
    // after failure alike, since a package is needed only while Word reads it.
    static QStringList leftoverPackages()
    {
        return QDir(WordBridge::inboxDirectory()).entryList({QStringLiteral("formula-*.docx")}, QDir::Files);
    }

    static QString logText() { return QString::fromUtf8(TestFiles::read(WordBridge::logPath())); }

    // The part of the package Word was given in call n.
    QString documentXml(int n) const
    {
        // A missing part reads as an empty string, so a check for some markup fails instead of
        // crashing.
        return QString::fromUtf8(FormatsTest::part(fake.inserted(n), QStringLiteral("word/document.xml")).value_or(QByteArray()));
    }

    // The round-trip link anywhere in call n's package (the parts are stored uncompressed).
    std::optional<RoundTrip> linkIn(int n) const
    {
        // The pattern takes the URL-safe base64 alphabet and stops at the first other character,
        // such as the quote closing an attribute. Reading the package as Latin-1 turns each byte
        // into one character, so the binary data around the link cannot damage it.
        static const QRegularExpression link(QStringLiteral("quillex://edit\\?d=[A-Za-z0-9_-]+"));
        const auto match = link.match(QString::fromLatin1(fake.inserted(n)));
        return match.hasMatch() ? RoundTrip::parse(QUrl(match.captured())) : std::nullopt;
    }

    FakeWord fake;
    // Set to std::nullopt, this stands for a renderer that failed.
    std::optional<FormulaImage::Rendered> rendering = sampleRendering();
    QList<std::tuple<QString, double, QString>> renders; // text, time limit, text as typed
};

TEST_F(WordInsertionTest, EquationStatusCountsWarningsAndNamesATooLongLink)
{
    settings.setWordInsertFormat(WordInsertFormat::native);
    AppModel& m = makeInsertingModel();
    // The answer is the number of documents Word had open. The space and the line break around it
    // must not stop it from being read as 2; a count of 0 would give the status for a new
    // document.
    fake.answer(" 2\n");
    // Five commands the converter does not know. The status counts all five and names the first
    // three.
    QString latex = QStringLiteral("\\foo+\\zork+\\blah+\\qux+\\quux+");
    // Adds 1600 characters to the 28 before them; with the closing 1 the formula is 1629
    // characters long, too much for a round-trip link.
    for (int i = 0; i < 800; ++i)
        latex += QStringLiteral("x+");
    latex += QStringLiteral("1");
    m.setLatex(latex);
    insert();

    EXPECT_EQ(m.statusMessage(), QStringLiteral("已插入 Word，双击公式可继续编辑（5 处命令没能转换：\\foo、\\zork、\\blah；"
                                                "这条公式太长，回环链接放不下）"));
    EXPECT_FALSE(m.errorMessage());
    ASSERT_EQ(fake.calls(), 1);
    const QList<QByteArray> argv = fake.argv(1);
    // The tool is given the script itself after -e, not the path of a script file.
    ASSERT_EQ(argv.size(), 2);
    EXPECT_EQ(argv[0], "-e");
    static const QRegularExpression package(QStringLiteral("file name \"(.*/formula-[0-9A-F]{8}\\.docx)\" confirm"));
    const auto match = package.match(QString::fromUtf8(argv[1]));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(QFileInfo(match.captured(1)).path(), WordBridge::inboxDirectory());
    // The path is taken out of the script that was sent, and the script is built again from it.
    // The two must agree byte for byte, so nothing else can have slipped into the text.
    EXPECT_EQ(argv[1], WordScripts::insert(match.captured(1)).text.toUtf8());
    EXPECT_TRUE(documentXml(1).contains(QStringLiteral("<m:oMath")));
    EXPECT_FALSE(linkIn(1));
    EXPECT_TRUE(leftoverPackages().isEmpty());
    // A formula that goes in as an equation needs no rendering.
    EXPECT_TRUE(renders.isEmpty());
}

TEST_F(WordInsertionTest, EquationLinkAndLineFollowArgumentsAndSettings)
{
    struct Case
    {
        const char* name;
        WordInsertLayout layout;
        bool roundTripSetting;
        // Empty means that the setting decides; a value overrides it for this one insertion.
        std::optional<bool> display;
        std::optional<bool> roundTrip;
        QByteArray documents;
        bool linked;
        // Checked twice: as the display flag inside the link and as the oMathPara element in the
        // document, so the two cannot drift apart.
        bool onOwnLine;
        QString status;
    };
    const QString linkedHint = QStringLiteral("已插入 Word，点一下公式就回到这里改");
    // In "arguments win" the settings ask for inline text with a link, but display is true and
    // roundTrip is false, so the formula stands on its own line without a link. The status follows
    // the link: a linked formula is opened by one click, an unlinked one by a double click.
    const Case cases[] = {
        {"settings decide: inline, linked", WordInsertLayout::inlineText, true, {}, {}, "1", true, false, linkedHint},
        {"a numbered layout is a line of its own", WordInsertLayout::numberLeft, true, {}, {}, "1", true, true, linkedHint},
        {"arguments win", WordInsertLayout::inlineText, true, true, false, "1", false, true,
         QStringLiteral("已插入 Word，双击公式可继续编辑")},
        {"no link when the setting says so", WordInsertLayout::display, false, {}, {}, "1", false, true,
         QStringLiteral("已插入 Word，双击公式可继续编辑")},
        {"Word had no document", WordInsertLayout::inlineText, true, {}, {}, "0\n", true, false,
         QStringLiteral("Word 里原来没有打开的文档，已新建一个并插入，点一下公式就回到这里改")},
    };
    settings.setWordInsertFormat(WordInsertFormat::native);
    int call = 0;
    for (const Case& c : cases) {
        settings.setWordInsertLayout(c.layout);
        settings.setWordRoundTrip(c.roundTripSetting);
        AppModel& m = makeInsertingModel();
        m.setLatex(QStringLiteral("E=mc^2"));
        // The answer is registered for the run about to start. The same number later picks that
        // run's package, so the two must advance together.
        fake.answer(c.documents, {}, 0, ++call);
        insert(c.display, c.roundTrip);
        EXPECT_EQ(m.statusMessage(), c.status) << c.name;
        const std::optional<RoundTrip> link = linkIn(call);
        ASSERT_EQ(link.has_value(), c.linked) << c.name;
        if (link) {
            EXPECT_EQ(link->latex, QStringLiteral("E=mc^2")) << c.name;
            EXPECT_EQ(link->display, c.onOwnLine) << c.name;
            EXPECT_EQ(link->engine, m.lastEngineName()) << c.name;
        }
        EXPECT_EQ(documentXml(call).contains(QStringLiteral("<m:oMathPara")), c.onOwnLine) << c.name;
    }
}

TEST_F(WordInsertionTest, PicturesAtTheirScaleWithTheirParts)
{
    struct Case
    {
        WordInsertFormat format;
        double fontSize;
        QByteArray documents;
        // The expected size of the bitmap, which an SVG insertion carries as well. At 22 points it
        // is 275 pixels wide for PNG and 110 beside an SVG. A size of 4 is raised to 6, which
        // gives 110 * 6 / 22 = 30 pixels.
        QSize pixels;
        bool svgPart;
        QString status;
    };
    const Case cases[] = {
        {WordInsertFormat::png, 22, "3", {275, 132}, false, QStringLiteral("已插入 Word（PNG 图片 · 22 pt）：双击公式就能回到这里改")},
        {WordInsertFormat::svg, 22, "3", {110, 53}, true, QStringLiteral("已插入 Word（SVG 图片 · 22 pt）：双击公式就能回到这里改")},
        // Never below 6 points; no double-click hint in a document Word had to make.
        {WordInsertFormat::svg, 4, "0", {30, 14}, true, QStringLiteral("Word 里原来没有打开的文档，已新建并插入（SVG 图片 · 6 pt）")},
    };
    int call = 0;
    for (const Case& c : cases) {
        settings.setWordInsertFormat(c.format);
        AppModel& m = makeInsertingModel();
        PreviewStyle style;
        style.fontSize = c.fontSize;
        // Makes the styled text differ from the typed one, so the checks below can tell which of
        // them went where.
        style.lettersBold = true;
        m.setPreviewStyle(style);
        m.setLatex(QStringLiteral("x^2"));
        // Forgets renders asked for earlier, so that the single one expected below belongs to this
        // insertion.
        renders.clear();
        fake.answer(c.documents, {}, 0, ++call);
        insert();
        EXPECT_EQ(m.statusMessage(), c.status);
        ASSERT_EQ(renders.size(), 1);
        EXPECT_EQ(renders[0], std::make_tuple(style.styled(QStringLiteral("x^2")), 4.0, QStringLiteral("x^2")));
        const QByteArray package = fake.inserted(call);
        // A missing part gives a null image of size 0 x 0, which fails the size check.
        const QImage png = QImage::fromData(FormatsTest::part(package, QStringLiteral("word/media/math1.png")).value_or(QByteArray()));
        EXPECT_EQ(png.size(), c.pixels) << c.status.toStdString();
        // The SVG part comes in addition to the PNG, which is present in both formats.
        EXPECT_EQ(FormatsTest::part(package, QStringLiteral("word/media/math1.svg")).has_value(), c.svgPart);
        // The picture's alternative text carries the formula as typed, not as styled.
        EXPECT_TRUE(documentXml(call).contains(QStringLiteral("descr=\"Quillex:x^2\"")));
    }
    EXPECT_TRUE(leftoverPackages().isEmpty());
}

TEST_F(WordInsertionTest, PictureSizeIsRoundedHalfAwayFromZero)
{
    // 22.5 is the telling value: rounding halves to even would give 22, here it must be 23. 5.9
    // becomes 6. The first element spells out the pair type and the others take it over.
    for (const auto& [size, shown] : {std::pair{22.4, "22"}, {22.5, "23"}, {5.9, "6"}, {47.5, "48"}}) {
        PreviewStyle style;
        style.fontSize = size;
        EXPECT_EQ(WordInsertion::pictureStatus(1, WordInsertFormat::png, WordInsertion::pointSize(style)),
                  QStringLiteral("已插入 Word（PNG 图片 · ") + QLatin1String(shown) + QStringLiteral(" pt）：双击公式就能回到这里改"));
    }
}

TEST_F(WordInsertionTest, FormulaAnEquationCannotHoldGoesInAsSvgPicture)
{
    // An equation is asked for, but \cancel has no counterpart in one. Unknown commands, as in the
    // first test, are left out with a warning and the equation stays; here the whole formula
    // changes to a picture.
    settings.setWordInsertFormat(WordInsertFormat::native);
    AppModel& m = makeInsertingModel();
    fake.answer("1");
    m.setLatex(QStringLiteral("\\cancel{x}+1"));
    insert();
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已插入 Word（SVG 图片 · 22 pt）：双击公式就能回到这里改"
                                                "；这条公式含 Word 公式表达不了的结构，已改为图片"));
    EXPECT_TRUE(FormatsTest::part(fake.inserted(1), QStringLiteral("word/media/math1.svg")).has_value());
    // The log names the formula in full, up to the line break.
    EXPECT_TRUE(logText().contains(QStringLiteral("公式含 OMML 无法表达的命令，插入格式降级为 SVG：\\cancel{x}+1\n")));
}

TEST_F(WordInsertionTest, PictureFallsBackToTheEquationOnlyBeforeWordIsAsked)
{
    struct Case
    {
        const char* name;
        std::optional<FormulaImage::Rendered> rendering;
        QString log;
    };
    FormulaImage::Rendered broken = sampleRendering();
    // There is a rendering this time, but its SVG is cut short. That moves the failure one step
    // on, from rendering to making the bitmap.
    broken.svg = QStringLiteral("<svg");
    const Case cases[] = {
        {"no rendering", std::nullopt, QStringLiteral("SVG 渲染失败，回退到原生公式")},
        {"no bitmap", broken, QStringLiteral("公式 PNG 光栅化失败")},
    };
    // The insert format is left at its default in this test. It has to be a picture, since an
    // equation would not reach the rendering step at all.
    int call = 0;
    for (const Case& c : cases) {
        rendering = c.rendering;
        AppModel& m = makeInsertingModel();
        m.setLatex(QStringLiteral("a+b"));
        fake.answer("1", {}, 0, ++call);
        insert();
        // One script for each insertion: the change to an equation was made before Word was asked,
        // so the picture was not tried there first.
        EXPECT_EQ(fake.calls(), call) << c.name;
        EXPECT_TRUE(documentXml(call).contains(QStringLiteral("<m:oMath"))) << c.name;
        EXPECT_EQ(m.statusMessage(), QStringLiteral("已插入 Word，点一下公式就回到这里改")) << c.name;
        EXPECT_TRUE(logText().contains(c.log)) << c.name;
    }

    // Word itself refused the picture: no second script that could insert it twice.
    QFile::remove(WordBridge::logPath());
    // With a good rendering again, Word's refusal is the one failure left.
    rendering = sampleRendering();
    AppModel& m = makeInsertingModel();
    m.setLatex(QStringLiteral("a+b"));
    // The arguments are the output, the error text, the exit code and the number of the run. Error
    // -1743 is the one that leads to the text about permission.
    fake.answer("", "execution error: Not authorized to send Apple events to Microsoft Word. (-1743)", 1, ++call);
    insert();
    EXPECT_EQ(fake.calls(), call);
    EXPECT_EQ(m.errorMessage(), permissionText);
    // A refusal has a status of its own, because the ribbon tab offers a way that needs no
    // permission. Other failures repeat the error message in the status.
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已复制 LaTeX；也可以直接在 Word 的 Quillex 选项卡里点「插入」，那条路不需要授权"));
    EXPECT_EQ(clipboardText(), QStringLiteral("a+b"));
    EXPECT_FALSE(logText().contains(QStringLiteral("图片插入失败，回退到原生公式")));
    EXPECT_TRUE(leftoverPackages().isEmpty());
}

TEST_F(WordInsertionTest, FailuresCopyTheFormulaAndLeaveNothingBehind)
{
    struct Case
    {
        QByteArray err;
        QString message;
    };
    // The timeout -1712 is turned into advice about a dialog. Other errors are passed on as Word
    // worded them, so an empty error leaves nothing after the colon.
    const Case cases[] = {
        {"execution error: Microsoft Word got an error: AppleEvent timed out. (-1712)", blockedText},
        {"", QStringLiteral("插入 Word 失败：")},
        {"execution error: Microsoft Word got an error: -50", QStringLiteral("插入 Word 失败：execution error: Microsoft Word got an error: -50")},
    };
    settings.setWordInsertFormat(WordInsertFormat::native);
    // The loop sets no formula: each new model starts on this entry. That is why the editor, the
    // selection and the clipboard are compared with it.
    const HistoryItem entry = history.add(QStringLiteral("\\int_0^1 x\\,dx"), QString(), QStringLiteral("手动编辑"));
    int call = 0;
    for (const Case& c : cases) {
        AppModel& m = makeInsertingModel();
        // Otherwise the copy made in the previous case could satisfy the clipboard check of this
        // one.
        QGuiApplication::clipboard()->clear();
        fake.answer("", c.err, 1, ++call);
        insert();
        EXPECT_EQ(m.errorMessage(), c.message);
        EXPECT_EQ(m.statusMessage(), QStringLiteral("插入没成功，LaTeX 已复制（") + c.message + QStringLiteral("）"));
        EXPECT_EQ(clipboardText(), entry.latex);
        EXPECT_EQ(m.latex(), entry.latex);
        EXPECT_EQ(m.selectedHistoryID(), entry.id);
        EXPECT_EQ(history.items().size(), 1);
        // The line break at the end makes sure that nothing follows the message in the log.
        EXPECT_TRUE(logText().contains(QStringLiteral("插入失败分支：") + c.message + QLatin1Char('\n')));
        EXPECT_TRUE(leftoverPackages().isEmpty());
    }
}

TEST_F(WordInsertionTest, WithoutWordNothingIsStartedAndTheFormulaIsCopied)
{
    // Present but not executable: nothing may run it.
    const QString copy = TestEnvironment::root() + QStringLiteral("/osascript-not-executable");
    // QFile::copy does not overwrite, so a copy left by an earlier run would make it fail.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(FakeWord::program(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
    // A picture may fall back to an equation before Word is asked. Running both formats shows that
    // neither way starts the tool when it cannot run.
    for (const WordInsertFormat format : {WordInsertFormat::svg, WordInsertFormat::native}) {
        settings.setWordInsertFormat(format);
        AppModel& m = makeInsertingModel(std::make_shared<const ScriptRunner>(copy));
        m.setLatex(QStringLiteral("\\sqrt{2}"));
        insert();
        const QString message = QStringLiteral("没有找到 Microsoft Word，无法直接插入");
        EXPECT_EQ(m.errorMessage(), message);
        EXPECT_EQ(m.statusMessage(), QStringLiteral("插入没成功，LaTeX 已复制（") + message + QStringLiteral("）"));
        EXPECT_EQ(clipboardText(), QStringLiteral("\\sqrt{2}"));
        EXPECT_TRUE(leftoverPackages().isEmpty());
    }
    EXPECT_EQ(fake.calls(), 0);
    // The line that marks the start of an insertion is absent too: the missing tool is noticed
    // before that point.
    EXPECT_FALSE(logText().contains(QStringLiteral("insert 开始")));
}

TEST_F(WordInsertionTest, HungWordIsCutOffWhileTheWindowStaysResponsive)
{
    settings.setWordInsertFormat(WordInsertFormat::native);
    // A short limit, so that the test does not have to sit out the hang set on the next line.
    AppModel& m = makeInsertingModel(fake.runner(500ms));
    fake.hang(60);
    m.setLatex(QStringLiteral("a^2+b^2=c^2"));
    // insert() would return only once all is over. The test has to act while the script runs, so
    // it uses a spy and a request of its own.
    QSignalSpy done(&m.wordInsertion(), &WordInsertion::finished);
    m.wordInsertion().insertIntoWord();
    ASSERT_TRUE(m.wordInsertion().isInserting());

    // The event loop keeps running while Word does not answer.
    bool ranWhileInserting = false;
    // A timer of zero length fires on the next turn of the event loop. It can see isInserting() as
    // true only if that loop is not blocked by the wait for Word.
    QTimer::singleShot(0, &m, [&] { ranWhileInserting = m.wordInsertion().isInserting(); });
    QTRY_VERIFY_WITH_TIMEOUT(ranWhileInserting, 5000);
    // Waits until the script has really started, so that the change of text below falls in the
    // middle of the insertion.
    QTRY_VERIFY_WITH_TIMEOUT(fake.calls() == 1, 5000);

    // The editor may move on while Word is asked.
    m.setLatex(QStringLiteral("changed"));

    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.size(), 1);
    EXPECT_FALSE(m.wordInsertion().isInserting());
    EXPECT_EQ(fake.calls(), 1);
    EXPECT_EQ(m.errorMessage(), blockedText);
    EXPECT_EQ(m.statusMessage(), QStringLiteral("插入没成功，LaTeX 已复制（") + blockedText + QStringLiteral("）"));
    // The failed formula is taken from the request, not from the editor, which holds "changed" by
    // now.
    EXPECT_EQ(clipboardText(), QStringLiteral("a^2+b^2=c^2")); // the formula that failed
    // Signal 0 delivers nothing and only asks whether the process exists. The result -1 shows that
    // the hung tool was ended and also reaped, as a zombie would still be found.
    EXPECT_EQ(::kill(pid_t(fake.pid(1)), 0), -1);
    EXPECT_TRUE(leftoverPackages().isEmpty());
}

TEST_F(WordInsertionTest, ARequestWhileOneRunsGoesInAfterItWithItsOwnFormula)
{
    settings.setWordInsertFormat(WordInsertFormat::native);
    settings.setWordRoundTrip(false);
    AppModel& m = makeInsertingModel();
    // Given without a run number, this answer serves both insertions.
    fake.answer("1");
    QSignalSpy done(&m.wordInsertion(), &WordInsertion::finished);
    QList<bool> inserting;
    // Records each change of the flag in order, so a brief drop to false between the two
    // insertions would show.
    QObject::connect(&m.wordInsertion(), &WordInsertion::isInsertingChanged,
                     [&] { inserting << m.wordInsertion().isInserting(); });

    // No event loop turns between these calls, so the first insertion cannot finish in between.
    // The formula is fixed at the moment of each request: the packages hold a and b, although the
    // editor already shows c.
    m.setLatex(QStringLiteral("a"));
    m.wordInsertion().insertIntoWord();
    m.setLatex(QStringLiteral("b"));
    m.wordInsertion().insertIntoWord(); // the first is still with Word
    m.setLatex(QStringLiteral("c"));
    ASSERT_TRUE(m.wordInsertion().isInserting());

    // Each request ends with its own finished signal, the queued one included.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 2; }, 20000));
    EXPECT_EQ(fake.calls(), 2);
    EXPECT_TRUE(documentXml(1).contains(QStringLiteral("<m:t>a</m:t>"))) << documentXml(1).toStdString();
    EXPECT_TRUE(documentXml(2).contains(QStringLiteral("<m:t>b</m:t>"))) << documentXml(2).toStdString();
    EXPECT_EQ(m.statusMessage(), QStringLiteral("已插入 Word，双击公式可继续编辑"));
    // One span of inserting from the first request to the end of the last.
    EXPECT_EQ(inserting, (QList<bool>{true, false}));
    EXPECT_TRUE(logText().contains(QStringLiteral("上一次插入还没结束，这次排在它后面")));
    EXPECT_TRUE(leftoverPackages().isEmpty());
}

} // namespace

// Every outcome of an insertion reads wholly in English in the English interface: the notes,
// their separators and the brackets around them too.
TEST(WordInsertionStatus, EnglishStatusOfEveryOutcomeHasNoChinese)
{
    // Has to come before the table: the status texts are translated at the moment they are built.
    const LanguageScope english(ResolvedLanguage::en);
    const QString wordMissing = L(QStringLiteral("没有找到 Microsoft Word，无法直接插入"));
    const QString tooLong = QStringLiteral("This formula is too long to fit in a round-trip link");
    // equationStatus takes the document count, whether the formula is linked, the commands left
    // out and whether the link was too long. With 0, false, four commands and true, the text tells
    // of a new document, then in one pair of brackets counts 4, names \a, \b and \c, and adds the
    // note on length after a semicolon.
    const struct { const char* outcome; QString status; QString expected; } cases[] = {
        {"equation with its link", WordInsertion::equationStatus(1, true, {}, false),
         QStringLiteral("Inserted into Word, Click the formula to come back here and edit")},
        {"equation in a new document", WordInsertion::equationStatus(0, false, {}, false),
         QStringLiteral("No document was open in Word; created one and inserted. Double-click a formula to keep editing")},
        {"commands left out", WordInsertion::equationStatus(1, true, {QStringLiteral("\\aaa"), QStringLiteral("\\bbb")}, false),
         QStringLiteral("Inserted into Word, Click the formula to come back here and edit (2 commands could not be "
                        "converted: \\aaa, \\bbb)")},
        {"link too long", WordInsertion::equationStatus(1, false, {}, true),
         QStringLiteral("Inserted into Word, Double-click a formula to keep editing (") + tooLong + u')'},
        {"both notes, three of four commands named",
         WordInsertion::equationStatus(0, false, {QStringLiteral("\\a"), QStringLiteral("\\b"), QStringLiteral("\\c"), QStringLiteral("\\d")}, true),
         QStringLiteral("No document was open in Word; created one and inserted. Double-click a formula to keep editing "
                        "(4 commands could not be converted: \\a, \\b, \\c; ")
             + tooLong + u')'},
        {"SVG picture", WordInsertion::pictureStatus(1, WordInsertFormat::svg, 22),
         QStringLiteral("Inserted into Word (SVG image · 22 pt): double-click the formula to come back and edit")},
        {"PNG picture in a new document", WordInsertion::pictureStatus(0, WordInsertFormat::png, 6),
         QStringLiteral("No document was open in Word; created one and inserted (PNG image · 6 pt)")},
        {"picture for an equation Word cannot hold", WordInsertion::pictureStatus(1, WordInsertFormat::svg, 22, true),
         QStringLiteral("Inserted into Word (SVG image · 22 pt): double-click the formula to come back and edit; this formula "
                        "has structures a Word equation cannot express, so it was inserted as a picture")},
        {"failure", WordInsertion::failureStatus(wordMissing, false),
         QStringLiteral("Insertion failed; LaTeX copied to clipboard (") + wordMissing + u')'},
        {"no permission", WordInsertion::failureStatus(wordMissing, true), L(QStringLiteral(
             "已复制 LaTeX；也可以直接在 Word 的 Quillex 选项卡里点「插入」，那条路不需要授权"))},
    };
    // Covers CJK punctuation, the common ideographs and the full-width forms, so a full-width
    // bracket or semicolon left between English words is caught as well. The middle dot in the
    // picture texts lies outside these ranges.
    static const QRegularExpression chinese(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, c.expected) << c.outcome;
        // Not covered by the comparison above: the last case builds its expected text with L()
        // too, so a missing translation would be equal on both sides and show up only here.
        EXPECT_FALSE(c.status.contains(chinese)) << c.outcome << ": " << c.status.toStdString();
    }
}
