// The Word tab's requests, sent by the add-in harness: conversions of convert.xml, formulas
// read back from pictures (dblclick.tex, else Word), the fixed command table, and the two
// hooks of start-up (Word activation, the double-click callback).

#include "AddinHarness.h"
#include "FakeWord.h"
#include "ModelFixture.h"
#include "TestEnvironment.h"

#include "core/Log.h"
#include "l10n/L10n.h"
#include "model/NoteSession.h"
#include "model/WordHandoffPublisher.h"
#include "shell/WordTabRequests.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using Command = WordTabRequests::Command;

// One run holding a single x, so a successful conversion shows as the clipboard text "x" and as a
// count of one character in the log.
const QByteArray oneEquation = R"(<w:document xmlns:w="w" xmlns:m="m"><w:body><w:p>
<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath></w:p></w:body></w:document>)";

// Owns the harness, the fake Word and the requests under test. A test seeds settings or history
// first if it needs them, then calls makeRequests(), and only after that sends commands. The
// members' order matters: finished and requests are declared last and so are destroyed first,
// while the fakes and the base fixture's model that they work with are still alive.
class WordTabRequestsTest : public ModelFixture
{
protected:
    // logText() searches the whole file, so lines left by an earlier test would satisfy, or spoil,
    // the checks of this one.
    WordTabRequestsTest() { QFile::remove(WordBridge::logPath()); }

    // The requests over a model; Word's read-back answered by the fake scripting tool.
    WordTabRequests& makeRequests()
    {
        // The facade is handed the addresses of the fixture's own fakes, and its scripts go to
        // fakeWord's runner, so a test decides what Word answers and whether it counts as running.
        word = std::make_shared<WordFacade>(fakeWord.runner(), &wordHost,
                                            WordFacade::Desktop{&trust, &keys, &mouse, &clock, &defaults});
        AppModel& m = makeModel();
        // The two shell hooks only count their calls: no window is raised and no capture begins,
        // and tests compare the counters instead.
        requests = std::make_unique<WordTabRequests>(m, word,
                                                     WordTabRequests::Shell{[this] { ++windowShown; }, [this] { ++captures; }});
        // The spy is attached before any request can be sent, so its count covers every result
        // from the first one on.
        finished = std::make_unique<QSignalSpy>(requests.get(), &WordTabRequests::requestFinished);
        return *requests;
    }

    // Sends a request whose work goes off the main thread, and waits for its result.
    void sendAndWait(const QString& command)
    {
        // Taken before sending, so a result that arrives while send() is still running counts too,
        // and one test can call this repeatedly. The assertion below ends only this helper on a
        // timeout; the calling test goes on to its own checks.
        const int before = finished->count();
        addin.send(*requests, command);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished->count() > before; }, 20000)) << command.toStdString();
    }

    // Reads the file anew at each call, so a check sees the lines written up to that moment.
    static QString logText() { return QString::fromUtf8(TestFiles::read(WordBridge::logPath())); }

    AddinHarness addin;
    FakeWord fakeWord;
    std::unique_ptr<WordTabRequests> requests;
    std::unique_ptr<QSignalSpy> finished;
    int windowShown = 0;
    int captures = 0;
};

} // namespace

TEST_F(WordTabRequestsTest, ToTeXConvertsTheSelectionOnceThenReportsItMissing)
{
    makeRequests();
    addin.writeConvert(oneEquation);
    sendAndWait(QStringLiteral("to-tex"));
    EXPECT_EQ(clipboardText(), QStringLiteral("x"));
    // The request consumes its input file. That is why the second to-tex below, sent without a new
    // selection, must report a missing selection instead of converting the old one again.
    EXPECT_FALSE(addin.exists(QStringLiteral("convert.xml")));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("已把选中公式转成 LaTeX，放在剪贴板里了")));
    EXPECT_TRUE(logText().contains(QStringLiteral("转换 LaTeX 成功（1 字）")));

    sendAndWait(QStringLiteral("to-tex"));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("没读到 Word 的选区：先在 Word 里选中一个公式，再点转换")));
    EXPECT_TRUE(logText().contains(QStringLiteral("转换：没找到 convert.xml")));

    // XML without math: consumed all the same, the clipboard untouched.
    addin.writeConvert("<w:document><w:p>text</w:p></w:document>");
    // The failure is logged with the size of what was read: 12 + 5 bytes of opening tags, 4 of
    // text and 6 + 13 of closing tags make the 40 expected below.
    sendAndWait(QStringLiteral("to-tex"));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("没能从选区里解析出公式，选一个 Word 原生公式再试")));
    EXPECT_FALSE(addin.exists(QStringLiteral("convert.xml")));
    EXPECT_EQ(clipboardText(), QStringLiteral("x"));
    EXPECT_TRUE(logText().contains(QStringLiteral("转换 LaTeX 失败（OMML 40 字节）")));

    // A selection file that is no regular file is not waited on: it reads as missing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(addin.path(QStringLiteral("convert.xml"))).constData(), 0600), 0);
    // Nobody opens this pipe for writing, so an ordinary blocking open would never return and the
    // wait would run into its 20 seconds.
    sendAndWait(QStringLiteral("to-tex"));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("没读到 Word 的选区：先在 Word 里选中一个公式，再点转换")));
}

TEST_F(WordTabRequestsTest, ARequestFileThatIsALinkOrTooLargeIsRemovedUnread)
{
    makeRequests();
    // A known clipboard text, so that a conversion that should not have happened shows up as a
    // changed value.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    // Outside the exchange folder: never read through a link, never removed.
    const QString outside = TestEnvironment::root() + QStringLiteral("/outside-secret.xml");
    // The link's target is a valid equation on purpose: if the link were followed, the conversion
    // would succeed and put "x" on the clipboard, which the "kept" check would catch.
    TestFiles::write(outside, oneEquation);
    // The links are made directly with QFile::link, which does not create the folder they are to
    // stand in.
    QDir().mkpath(addin.folder());
    const QString notRead = L(QStringLiteral("没读到 Word 的选区：先在 Word 里选中一个公式，再点转换"));
    const QString tooLarge = L(QStringLiteral("Word 的选区太大（超过 16 MB），没有转换；少选一些再试"));

    // One unacceptable file: how to plant it, and the status and log line it must lead to. The
    // name only labels failure messages.
    struct Case
    {
        const char* name;
        std::function<void()> plant;
        QString status;
        QString log;
    };
    // The files are planted by functions, not up front, because all cases use the same path and
    // each request removes what the one before it needs gone. The last case is a valid equation
    // followed by 16,777,216 blanks: it exceeds the bound by the equation's own length, and blanks
    // after the root element are legal XML, so only its size can be the reason for refusing it.
    const Case cases[] = {
        {"link", [&] { ASSERT_TRUE(QFile::link(outside, addin.path(QStringLiteral("convert.xml")))); }, notRead,
         QStringLiteral("转换：convert.xml 是符号链接，不跟随，已删除链接")},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(outside + QStringLiteral(".gone"), addin.path(QStringLiteral("convert.xml")))); },
         notRead, QStringLiteral("转换：convert.xml 是符号链接，不跟随，已删除链接")},
        {"over 16 MiB", [&] { addin.writeConvert(oneEquation + QByteArray(16 * 1024 * 1024, ' ')); }, tooLarge,
         QStringLiteral("转换：convert.xml 超过 16 MB，不读，已删除")},
    };
    for (const Case& c : cases) {
        // The two link cases expect the same log line, so without a fresh log the second would
        // pass on the line of the first.
        QFile::remove(WordBridge::logPath());
        c.plant();
        sendAndWait(QStringLiteral("to-tex"));
        EXPECT_EQ(model->statusMessage(), c.status) << c.name;
        // The newline added to the expected text pins the end of the log line, so a message with
        // something after it does not match.
        EXPECT_TRUE(logText().contains(c.log + QLatin1Char('\n'))) << c.name;
        // A link shares its status message with a missing file, so the log is what tells the two
        // apart.
        EXPECT_FALSE(logText().contains(QStringLiteral("没找到"))) << c.name;
        EXPECT_FALSE(QFileInfo(addin.path(QStringLiteral("convert.xml"))).exists()) << c.name;
        // exists() looks through a link and is false for a dangling one even while the link is
        // still there; only isSymLink() proves that the link itself is gone.
        EXPECT_FALSE(QFileInfo(addin.path(QStringLiteral("convert.xml"))).isSymLink()) << c.name;
        EXPECT_EQ(clipboardText(), QStringLiteral("kept")) << c.name;
    }

    // The next selection within the bound converts as ever.
    addin.writeConvert(oneEquation);
    sendAndWait(QStringLiteral("to-tex"));
    EXPECT_EQ(clipboardText(), QStringLiteral("x"));

    // A double-clicked formula behind a link: the link goes and Word is asked instead.
    TestFiles::write(outside, "\\secret");
    ASSERT_TRUE(QFile::link(outside, addin.path(QStringLiteral("dblclick.tex"))));
    // The trailing newline is part of Word's answer and must not reach the clipboard, which is
    // expected to hold just "w".
    fakeWord.answer("w\n");
    sendAndWait(QStringLiteral("copy-latex"));
    EXPECT_EQ(clipboardText(), QStringLiteral("w"));
    // One call over the whole test: none of the to-tex requests above turned to Word.
    EXPECT_EQ(fakeWord.calls(), 1);
    EXPECT_FALSE(QFileInfo(addin.path(QStringLiteral("dblclick.tex"))).isSymLink());
    EXPECT_TRUE(logText().contains(QStringLiteral("读回：dblclick.tex 是符号链接，不跟随，已删除，改问 Word")));
    // Removing the link must leave its target alone, content included.
    EXPECT_EQ(TestFiles::read(outside), "\\secret");
}

TEST_F(WordTabRequestsTest, ToMathMLSaysWordsStylesheetIsMissing)
{
    makeRequests();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    addin.writeConvert(QStringLiteral("<m>abc</m>数学").toUtf8()); // ten ASCII and two Chinese characters
    sendAndWait(QStringLiteral("to-mathml"));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("MathML 转换失败：没找到 Word 自带的转换样式表")));
    // The size is counted in UTF-8 bytes, not characters: 10 ASCII characters plus 2 Chinese ones
    // of 3 bytes each give 16, where a character count would give 12.
    EXPECT_TRUE(logText().contains(QStringLiteral("转换 MathML 失败（OMML 16 字节）")));
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    // The selection is consumed even though the conversion failed, as with to-tex.
    EXPECT_FALSE(addin.exists(QStringLiteral("convert.xml")));
}

TEST_F(WordTabRequestsTest, OnlyTheFixedCommandsAreTakenAndNothingElseOfTheURL)
{
    // The query and the fragment are ignored, while the path must match exactly: upper case, a
    // trailing or doubled slash, dot segments and an encoded blank each make it unknown rather
    // than being tidied into a valid command.
    const QList<std::pair<const char*, std::optional<Command>>> cases = {
        {"quillex://word/capture", Command::capture},
        {"quillex://word/capture?path=/etc/passwd", Command::capture},
        {"quillex://word/to-tex#x", Command::toTeX},
        {"quillex://word/numbering", Command::numbering},
        {"quillex://word/Capture", std::nullopt},
        {"quillex://word/capture/", std::nullopt},
        {"quillex://word/a/../to-tex", std::nullopt},
        {"quillex://word//edit", std::nullopt},
        {"quillex://word/edit-latex%20", std::nullopt},
        {"quillex://word", std::nullopt},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(WordTabRequests::command(QUrl(QString::fromLatin1(url))), expected) << url;

    WordTabRequests& r = makeRequests();
    r.handleWordRibbonURL(QUrl(QStringLiteral("quillex://word/Capture")));
    EXPECT_EQ(captures, 0);
    // The refused URL appears twice in the log in all; one of the two is the refusal checked next.
    EXPECT_EQ(logText().count(QStringLiteral("quillex://word/Capture")), 2);
    EXPECT_TRUE(logText().contains(QStringLiteral("未知的 Word 选项卡请求：quillex://word/Capture")));
    r.handleWordRibbonURL(QUrl(QStringLiteral("quillex://word/capture?x=1")));
    // Checked with no waiting in between: the capture hook has run by the time the handler
    // returns.
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(windowShown, 0);

    // What a request works on comes from the add-in's file, never from the link.
    addin.writeDoubleClick("a^2");
    // The same wait as in sendAndWait(), written out because the harness sends a bare command and
    // this request needs a query.
    const int before = finished->count();
    r.handleWordRibbonURL(QUrl(QStringLiteral("quillex://word/copy-latex?latex=evil")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished->count() > before; }, 5000));
    EXPECT_EQ(clipboardText(), QStringLiteral("a^2"));
}

TEST_F(WordTabRequestsTest, EditLatexLoadsTheTrimmedFormulaAsItsOwnHistoryEntry)
{
    // Added before the model is made, so that the model starts with this entry selected; the
    // assertion below makes sure of it, since the test is about that entry not being overwritten.
    const HistoryItem selected = history.add(QStringLiteral("kept"), QStringLiteral("kept"), QStringLiteral("快速识别"));
    makeRequests();
    ASSERT_EQ(model->selectedHistoryID(), selected.id);
    // Leftovers of an earlier write-back. Starting a new edit from Word must clear both the
    // document and its token.
    addin.write(QStringLiteral("pending.docx"), "earlier write-back");
    addin.write(QStringLiteral("pending.token"), "T\n");
    // The leading blanks and the final newline must be gone when the formula reaches the editor.
    addin.writeDoubleClick("   \\frac{a}{b}\n");

    sendAndWait(QStringLiteral("edit-latex"));
    EXPECT_EQ(model->latex(), QStringLiteral("\\frac{a}{b}"));
    EXPECT_TRUE(model->editingFromWord());
    EXPECT_EQ(windowShown, 1);
    EXPECT_FALSE(addin.exists(QStringLiteral("dblclick.tex")));
    EXPECT_FALSE(addin.exists(QStringLiteral("pending.docx")));
    EXPECT_FALSE(addin.exists(QStringLiteral("pending.token")));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("已从 Word 读回公式，改完再点「插入当前公式」放回去")));
    // Two entries, the kept one and the one from Word, with the newest first: the order that
    // first() relies on in the next checks.
    ASSERT_EQ(history.items().size(), 2);
    EXPECT_EQ(model->selectedHistoryID(), history.items().first().id);
    EXPECT_EQ(history.items().first().engine, L(QStringLiteral("来自 Word")));

    // The entry that was selected keeps its formula, on disk too, after any save.
    model->noteSession().saveCurrentNote();
    // A second store over the same folder reads what was really saved, not what the running model
    // holds in memory. If the editor were still tied to the earlier entry, the save above would
    // have put the fraction into it.
    HistoryStore reread(stateDir.path() + QStringLiteral("/state"), defaults, HistoryRepairs{});
    const auto kept = std::find_if(reread.items().begin(), reread.items().end(),
                                   [&](const HistoryItem& item) { return item.id == selected.id; });
    // Asserted rather than expected, because the next line dereferences the iterator.
    ASSERT_NE(kept, reread.items().end());
    EXPECT_EQ(kept->latex, QStringLiteral("kept"));

    // The same formula again is found, not stored twice.
    model->noteSession().newNote();
    addin.writeDoubleClick("\\frac{a}{b}");
    sendAndWait(QStringLiteral("edit-latex"));
    // Still two entries, although the editor shows the formula again: it was matched with the
    // stored one.
    EXPECT_EQ(history.items().size(), 2);
    EXPECT_EQ(model->latex(), QStringLiteral("\\frac{a}{b}"));
}

TEST_F(WordTabRequestsTest, ReadBackFallsBackToWordAndSaysSoWhenNothingComes)
{
    makeRequests();
    // Blanks only: the file goes, and Word is asked instead (off the main thread).
    addin.writeDoubleClick("  \n ");
    fakeWord.answer("y_1\n");
    sendAndWait(QStringLiteral("copy-latex"));
    EXPECT_EQ(clipboardText(), QStringLiteral("y_1"));
    EXPECT_FALSE(addin.exists(QStringLiteral("dblclick.tex")));
    EXPECT_EQ(fakeWord.calls(), 1);
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("已复制公式图片对应的 LaTeX")));

    // Word has nothing either: the hint, the editor untouched, the editing mark set anyway.
    fakeWord.answer("");
    // Taken before the request, so the check holds whatever the editor happens to contain.
    const QString before = model->latex();
    sendAndWait(QStringLiteral("edit-latex"));
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("在 Word 里点一下公式图片、或把光标停在它旁边，再点这个按钮")));
    EXPECT_EQ(model->latex(), before);
    EXPECT_TRUE(model->editingFromWord());
    // The counter runs over the whole test: two after one copy-latex and one edit-latex, the
    // second of which found no formula.
    EXPECT_EQ(windowShown, 2);
}

TEST_F(WordTabRequestsTest, RequestsAreHandledOneAtATimeInTheOrderTheyCame)
{
    makeRequests();
    // Word answers the first request; the conversion sent right after it waits its turn, so
    // its file is untouched until the first result is applied, and its result comes last.
    fakeWord.answer("w");
    QStringList seen;
    // Takes a snapshot at the moment each result is reported: the clipboard text, with " +xml"
    // added while the selection file is still there.
    QObject::connect(requests.get(), &WordTabRequests::requestFinished, [&] {
        seen << clipboardText() + (addin.exists(QStringLiteral("convert.xml")) ? QStringLiteral(" +xml") : QString());
    });
    addin.send(*requests, QStringLiteral("copy-latex"));
    addin.writeConvert(oneEquation);
    addin.send(*requests, QStringLiteral("to-tex"));
    addin.send(*requests, QStringLiteral("to-mathml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished->count() == 3; }, 20000));
    // "w +xml" shows the first result applied before the conversion touched its file; "x" is the
    // conversion, which consumed it; the last "x" is the third request, which found no file and
    // left the clipboard as it was.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("w +xml"), QStringLiteral("x"), QStringLiteral("x")}));
    // The third found the file consumed by the second.
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("没读到 Word 的选区：先在 Word 里选中一个公式，再点转换")));
    const QString log = logText();
    EXPECT_LT(log.indexOf(QStringLiteral("转换 LaTeX 成功（1 字）")), log.indexOf(QStringLiteral("转换：没找到 convert.xml")));
    // Only copy-latex asks Word; the two conversions work from the file alone.
    EXPECT_EQ(fakeWord.calls(), 1);
}

TEST_F(WordTabRequestsTest, ResultsArrivingAfterTheRequestsAreGoneAreDropped)
{
    makeRequests();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    fakeWord.answer("w");
    addin.writeConvert(oneEquation);
    addin.send(*requests, QStringLiteral("copy-latex"));
    addin.send(*requests, QStringLiteral("to-tex"));
    // Read after sending but before the event loop runs again, so this is the text that late
    // results must leave in place.
    const QString status = model->statusMessage();
    finished.reset();
    // Destroyed while the work of the first request may still be running on the thread pool and
    // the second is still waiting its turn.
    requests.reset();
    // Waiting for the pool and then delivering the posted events gives a late result every chance
    // to arrive. Without both steps the checks below could pass merely because nothing had come
    // back yet.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    EXPECT_EQ(model->statusMessage(), status);
}

TEST_F(WordTabRequestsTest, WordComingForwardRepublishesOnlyWithTheAddinAndWordRunning)
{
    settings.setWordInsertFormat(WordInsertFormat::native);
    history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    WordTabRequests& r = makeRequests();
    r.observeWordActivation();
    QSignalSpy builds(&model->wordHandoff(), &WordHandoffPublisher::buildFinished);
    model->wordHandoff().scheduleWordHandoff();
    // The clock is a fake: advancing it by the debounce time lets the scheduled build start
    // without a real delay. The build itself still finishes later, hence the wait.
    clock.advance(WordHandoffPublisher::debounce);
    ASSERT_TRUE(builds.wait(10000));

    // Nothing changed, yet the package is written again.
    QFile::remove(addin.path(QStringLiteral("current.docx")));
    emit wordHost.activated();
    // The activation empties the signature of the last package; with nothing to compare against,
    // the unchanged formula is built and written again.
    EXPECT_TRUE(model->wordHandoff().handoffSignature().isEmpty());
    clock.advance(WordHandoffPublisher::debounce);
    ASSERT_TRUE(builds.wait(10000));
    EXPECT_TRUE(addin.exists(QStringLiteral("current.docx")));

    // Each of the next two activations breaks one condition only: first Word is not running, then
    // it runs but the add-in is not installed.
    wordHost.running = false;
    emit wordHost.activated();
    WordBridge::AddinState::setInstalled(false);
    wordHost.running = true;
    emit wordHost.activated();
    // A signature that is still set and a clock with nothing pending show that neither activation
    // started a new build.
    EXPECT_FALSE(model->wordHandoff().handoffSignature().isEmpty());
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(WordTabRequestsTest, DoubleClickedFormulaComesIntoTheEditorAsItsOwnEntry)
{
    const HistoryItem selected = history.add(QStringLiteral("kept"), QStringLiteral("kept"), QStringLiteral("快速识别"));
    WordTabRequests& r = makeRequests();
    // The formula is handed over as an argument, not through a file, and the checks follow without
    // waiting: the editor is filled before the call returns.
    r.formulaDoubleClicked(QStringLiteral("z^2"));
    EXPECT_EQ(windowShown, 1);
    EXPECT_EQ(model->latex(), QStringLiteral("z^2"));
    EXPECT_NE(model->selectedHistoryID(), selected.id);
    // The new entry goes to the front, so the earlier one is now last and must still hold its own
    // formula.
    EXPECT_EQ(history.items().last().latex, QStringLiteral("kept"));
    // Unlike the edit-latex request, a double-click does not set the editing mark, though both
    // show the same status message.
    EXPECT_FALSE(model->editingFromWord());
    EXPECT_EQ(model->statusMessage(), L(QStringLiteral("已从 Word 读回公式，改完再点「插入当前公式」放回去")));
    EXPECT_TRUE(logText().contains(QStringLiteral("双击命中公式图片，已回到编辑器（latex=3 字）")));
}
