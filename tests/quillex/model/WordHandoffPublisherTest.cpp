// The model's prebuilt insert for the add-in and the write-back of a formula opened from
// Word, on the model's fixture with Word, the desktop and the clock played by the test.

#include "AddinHarness.h"
#include "ModelFixture.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include "core/Log.h"
#include "model/NoteSession.h"
#include "model/WordHandoffPublisher.h"
#include "model/WordInsertion.h"

#include <QPromise>
#include <QSignalSpy>

#include <tuple>

namespace {

using namespace std::chrono_literals;
using Rendering = std::optional<FormulaImage::Rendered>;


// These tests drive the model's Word publisher through formula, style and setting changes and
// check the files, stamps and log it leaves for the add-in. A publication waits out a quiet time
// on the test's clock, may ask the replaced renderer for a picture, and ends with a signal that
// the spy counts. Advancing the clock starts a build but does not finish it, so tests also wait on
// the event loop before reading files. The publisher's signature decides whether a later request
// builds again, and the write-back tests check how an edited formula is handed over from the
// current package. A model has to be made before the spy or the renderer log can be used.
class WordHandoffPublisherTest : public ModelFixture
{
protected:
    WordHandoffPublisherTest()
    {
        // Starts each test without an old log, so a message found by logText() was written during
        // that test.
        QFile::remove(WordBridge::logPath());
        settings.setWordInsertFormat(WordInsertFormat::native);
    }

    // A model whose renderings the test answers: at once with `rendering`, or later through
    // the promises in `pendingRenders` when `holdRenders` is set.
    AppModel& makePublishingModel()
    {
        // The fixture's other services stay as they are; just the renderer is replaced, and this
        // must happen before the model receives the services.
        AppModel::Services s = services();
        s.renderSVG = [this](const QString& latex, double timeout, const QString& typed) {
            // Recorded before the hold check, so held requests appear in the list as well.
            renders.append({latex, timeout, typed});
            // The value is copied into the future at the time of the call. A test that changes
            // `rendering` later affects the following requests, not those already answered.
            if (!holdRenders)
                return QtFuture::makeReadyFuture(rendering);
            // QPromise cannot be copied, so the list shares it by pointer. Keeping it there also
            // holds the future open: a promise destroyed before finish() cancels its future.
            auto promise = std::make_shared<QPromise<Rendering>>();
            promise->start();
            pendingRenders.append(promise);
            return promise->future();
        };
        AppModel& m = makeModel(std::move(s));
        // The spy counts from here on, so it is attached before a test schedules anything. Counts
        // passed to publishAfterQuiet() are therefore totals since the model was made, not builds
        // since the last wait.
        builds = std::make_unique<QSignalSpy>(&m.wordHandoff(), &WordHandoffPublisher::buildFinished);
        return m;
    }

    // Lets the debounce run out and waits for the build it starts.
    void publishAfterQuiet(int expectedBuilds = 1)
    {
        clock.advance(WordHandoffPublisher::debounce);
        // Comparing the total works even if the signal came before the wait began. A failed
        // assertion leaves just this helper, so the calling test carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return builds->count() == expectedBuilds; }, 10000)) << builds->count();
    }

    static void finishRender(const std::shared_ptr<QPromise<Rendering>>& promise, const Rendering& value)
    {
        // The result has to come before finish(), since a finished future takes no more results.
        // An empty optional is still a result and stands for a failed rendering.
        promise->addResult(value);
        promise->finish();
    }

    // A formula opened from Word, to be written back; `returned` counts the main window closing.
    AppModel& makeWriteBackModel(int& returned)
    {
        trust.trusted = true;
        AppModel& m = makePublishingModel();
        // The callback keeps a reference to the caller's local counter, so it must not run after
        // the test body has returned.
        m.wordHandoff().setOnReturnToWord([&returned] { ++returned; });
        m.setLatex(QStringLiteral("x"));
        m.setEditingFromWord(true);
        return m;
    }

    static QString logText() { return QString::fromUtf8(TestFiles::read(WordBridge::logPath())); }

    AddinHarness addin;
    // The answer to requests that are not held; std::nullopt plays a renderer that fails.
    Rendering rendering = sampleRendering();
    bool holdRenders = false;
    QList<std::tuple<QString, double, QString>> renders; // text, time limit, text as typed
    QList<std::shared_ptr<QPromise<Rendering>>> pendingRenders;
    std::unique_ptr<QSignalSpy> builds;
};

} // namespace

TEST_F(WordHandoffPublisherTest, QuietEditsPublishOnceAndTheSelectionAloneNothing)
{
    const HistoryItem twin = history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makePublishingModel();

    // Requests fall at 0, 100 and 200 ms and the loop ends at 300 ms. A timer that did not restart
    // would have fired by then.
    for (int i = 0; i < 3; ++i) {
        m.wordHandoff().scheduleWordHandoff();
        clock.advance(100ms);
    }
    EXPECT_FALSE(m.wordHandoff().isBuilding()); // 50 ms of quiet still to go
    // This makes 249 ms since the last request at 200 ms; the next millisecond completes the 250
    // ms and starts the build.
    clock.advance(149ms);
    EXPECT_FALSE(m.wordHandoff().isBuilding());
    clock.advance(1ms);
    EXPECT_TRUE(m.wordHandoff().isBuilding());
    // wait() notices just signals emitted after it is called, so the build has to report through
    // the event loop and not during clock.advance().
    ASSERT_TRUE(builds->wait(10000));
    EXPECT_EQ(builds->count(), 1);
    // A native equation leaves point at 0 and color empty, and latex carries the length of the
    // formula: 1 for "a".
    EXPECT_TRUE(addin.stampText().startsWith("format=omml\ndisplay=0\nlayout=0\npoint=0\ncolor=\nlatex=1\n"))
        << addin.stampText().data();
    EXPECT_FALSE(addin.currentDocx().isEmpty());

    // The other entry with the same formula: nothing to rebuild.
    m.noteSession().selectHistory(twin);
    clock.advance(WordHandoffPublisher::debounce);
    EXPECT_FALSE(m.wordHandoff().isBuilding());
    EXPECT_EQ(builds->count(), 1);
    // The selection leaves no timer behind that could start a build later.
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(WordHandoffPublisherTest, EmptyEditorRemovesTheExchangeFilesAndTheSignature)
{
    history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makePublishingModel();
    m.wordHandoff().scheduleWordHandoff();
    publishAfterQuiet();
    // Files of an unfinished write-back are planted beside the package: they must go with it,
    // while lang.txt, which does not depend on the formula, must stay.
    addin.write(QStringLiteral("pending.docx"), "pending");
    addin.write(QStringLiteral("pending.token"), "T\n");
    addin.write(QStringLiteral("lang.txt"), "zh\n");
    m.wordHandoff().scheduleWordHandoff(); // a publication waiting: the emptied editor outdates it

    m.setLatex(QString());
    m.noteSession().saveCurrentNote();
    // Checked without advancing the clock: the removal does not wait for the quiet time.
    EXPECT_EQ(addin.files(), QStringList{QStringLiteral("lang.txt")});
    // The next formula is "a" again. With the old signature kept it would count as already
    // published and its package would stay missing.
    EXPECT_TRUE(m.wordHandoff().handoffSignature().isEmpty());
    clock.advance(WordHandoffPublisher::debounce);
    EXPECT_FALSE(m.wordHandoff().isBuilding());

    // The next formula goes out right after its quiet time.
    m.setLatex(QStringLiteral("a"));
    m.noteSession().saveCurrentNote();
    publishAfterQuiet(2);
    EXPECT_TRUE(addin.exists(QStringLiteral("current.docx")));
}

TEST_F(WordHandoffPublisherTest, PicturesCarryTheirStyleAndUnrepresentableEquationsBecomeSVG)
{
    history.add(QStringLiteral("\\cancel{x}"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makePublishingModel();
    m.wordHandoff().scheduleWordHandoff();
    publishAfterQuiet();
    QHash<QString, QString> stamp = addin.stamp();
    EXPECT_EQ(stamp.value(QStringLiteral("format")), QStringLiteral("svg"));
    EXPECT_EQ(stamp.value(QStringLiteral("point")), QStringLiteral("22"));
    EXPECT_EQ(stamp.value(QStringLiteral("color")), QStringLiteral("#1C1C1E"));
    // The ten characters of \cancel{x}: seven for the command and three for the braced x.
    EXPECT_EQ(stamp.value(QStringLiteral("latex")), QStringLiteral("10"));
    EXPECT_TRUE(logText().contains(QStringLiteral("公式含 OMML 无法表达的命令，预置文件降级为 SVG：\\cancel{x}")));
    ASSERT_EQ(renders.size(), 1);
    EXPECT_EQ(renders.first(), std::make_tuple(QStringLiteral("\\cancel{x}"), WordInsertion::renderTimeout,
                                               QStringLiteral("\\cancel{x}")));

    // A new colour and size: a new picture.
    PreviewStyle style = m.previewStyle();
    style.colorHex = QStringLiteral("#FF0000");
    // The requested 4 is raised to 6 in the stamp.
    style.fontSize = 4; // below the smallest picture size
    m.setPreviewStyle(style);
    publishAfterQuiet(2);
    stamp = addin.stamp();
    EXPECT_EQ(stamp.value(QStringLiteral("color")), QStringLiteral("#FF0000"));
    EXPECT_EQ(stamp.value(QStringLiteral("point")), QStringLiteral("6"));

    // An equation's signature holds the colour too, its stamp no colour.
    m.setLatex(QStringLiteral("x^2"));
    m.noteSession().flushPendingSave();
    publishAfterQuiet(3);
    const QString before = m.wordHandoff().handoffSignature();
    style.colorHex = QStringLiteral("#00FF00");
    m.setPreviewStyle(style);
    // The fourth build shows that a colour change alone is enough to rebuild an equation.
    publishAfterQuiet(4);
    EXPECT_NE(m.wordHandoff().handoffSignature(), before);
    EXPECT_EQ(addin.stamp().value(QStringLiteral("format")), QStringLiteral("omml"));
    EXPECT_EQ(addin.stamp().value(QStringLiteral("color")), QString());
}

// Without the add-in nobody takes the package: no picture is typeset for it (the preview
// shares the renderer), and the first publication after an installation builds.
TEST_F(WordHandoffPublisherTest, WithoutTheAddinNothingIsBuiltUntilItIsInstalled)
{
    WordBridge::AddinState::setInstalled(false);
    // A picture format is chosen so that a needless build would show up as a render request.
    settings.setWordInsertFormat(WordInsertFormat::svg);
    history.add(QStringLiteral("x^2"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makePublishingModel();
    m.wordHandoff().scheduleWordHandoff();
    clock.advance(WordHandoffPublisher::debounce);
    EXPECT_FALSE(m.wordHandoff().isBuilding());
    EXPECT_TRUE(renders.isEmpty());
    // The signature must stay empty, or the same formula would be taken as published once the
    // add-in is there.
    EXPECT_TRUE(m.wordHandoff().handoffSignature().isEmpty());

    WordBridge::AddinState::setInstalled(true);
    m.wordHandoff().scheduleWordHandoff();
    // The expected total is still 1, so the request made without the add-in reported no finished
    // build.
    publishAfterQuiet();
    EXPECT_EQ(renders.size(), 1);
    EXPECT_EQ(addin.stamp().value(QStringLiteral("format")), QStringLiteral("svg"));
}

TEST_F(WordHandoffPublisherTest, SignatureNamesWhatShapesThePackage)
{
    PreviewStyle style;
    style.fontSize = 22;
    // The fields are format, display flag, hash of the text, size with one decimal, colour, four
    // style flags and layout; "-" fills the colour's place when none is set. The hash is computed
    // here because Qt does not promise a fixed value for it.
    EXPECT_EQ(WordHandoffPublisher::signature(WordInsertFormat::png, true, QStringLiteral("x"), style,
                                              WordInsertLayout::numberLeft),
              QStringLiteral("png|true|") + QString::number(qHash(QStringLiteral("x")))
                  + QStringLiteral("|22.0|-|true|false|false|false|numberLeft"));
    style.fontSize = 22.5;
    style.colorHex = QStringLiteral("#102030");
    style.digitsBold = true;
    EXPECT_TRUE(WordHandoffPublisher::signature(WordInsertFormat::svg, false, QStringLiteral("x"), style,
                                                WordInsertLayout::inlineText)
                    .endsWith(QStringLiteral("|22.5|#102030|true|false|false|true|inline")));
    // Just the native format falls back to SVG for a command it cannot express; a picture format
    // chosen by the user is kept.
    EXPECT_EQ(WordHandoffPublisher::formatInUse(WordInsertFormat::native, QStringLiteral("\\ce{H2O}")), WordInsertFormat::svg);
    EXPECT_EQ(WordHandoffPublisher::formatInUse(WordInsertFormat::native, QStringLiteral("x")), WordInsertFormat::native);
    EXPECT_EQ(WordHandoffPublisher::formatInUse(WordInsertFormat::png, QStringLiteral("\\ce{H2O}")), WordInsertFormat::png);
}

TEST_F(WordHandoffPublisherTest, FailedBuildWithdrawsTheOlderPackageAndForgetsTheSignature)
{
    history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makePublishingModel();
    m.wordHandoff().scheduleWordHandoff();
    publishAfterQuiet();
    ASSERT_TRUE(addin.exists(QStringLiteral("current.docx")));

    // The picture of the next formula cannot be rendered: the tab must not insert "a".
    rendering = std::nullopt;
    settings.setWordInsertFormat(WordInsertFormat::png);
    // The settings change schedules the publication by itself, through the event loop. Advancing
    // the clock before the timer exists would start nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pending() > 0; }, 2000));
    // A failed build also emits buildFinished, so it counts as the second.
    publishAfterQuiet(2);
    EXPECT_FALSE(addin.exists(QStringLiteral("current.docx")));
    EXPECT_FALSE(addin.exists(QStringLiteral("current.stamp")));
    EXPECT_TRUE(m.wordHandoff().handoffSignature().isEmpty());
    EXPECT_TRUE(logText().contains(QStringLiteral("预置 Word 文件：SVG 渲染失败")));

    m.setEditingFromWord(true);
    // The empty signature makes the write-back build first instead of using what is on disk. That
    // build fails too, so nothing is handed over and the formula stays marked as opened from Word.
    m.wordHandoff().saveEditedFormulaToWord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return builds->count() == 3; }, 10000)); // tried again, failed again
    EXPECT_EQ(m.statusMessage(), QStringLiteral("还没有可回写的公式"));
    EXPECT_FALSE(addin.exists(QStringLiteral("pending.docx")));
    EXPECT_TRUE(m.editingFromWord());
}

TEST_F(WordHandoffPublisherTest, OvertakenBuildNeverOverwritesTheNewerFormula)
{
    settings.setWordInsertFormat(WordInsertFormat::svg);
    history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    holdRenders = true;
    AppModel& m = makePublishingModel();
    m.wordHandoff().scheduleWordHandoff();
    clock.advance(WordHandoffPublisher::debounce);
    ASSERT_EQ(pendingRenders.size(), 1);

    m.setLatex(QStringLiteral("bb"));
    m.noteSession().saveCurrentNote();
    clock.advance(WordHandoffPublisher::debounce);
    // The second build asks for its picture while the first still waits for its own, so a running
    // build does not hold back a newer one.
    ASSERT_EQ(pendingRenders.size(), 2);

    finishRender(pendingRenders[0], sampleRendering()); // "a", late
    ASSERT_TRUE(builds->wait(10000));
    // The build for "a" has ended and been counted, yet wrote no file because "bb" had been
    // requested since.
    EXPECT_FALSE(addin.exists(QStringLiteral("current.docx")));
    finishRender(pendingRenders[1], sampleRendering());
    ASSERT_TRUE(QTest::qWaitFor([&] { return builds->count() == 2; }, 10000));
    EXPECT_EQ(addin.stamp().value(QStringLiteral("latex")), QStringLiteral("2"));
}

TEST_F(WordHandoffPublisherTest, WriteBackHandsThePackageBackAndNudgesWordTwice)
{
    int returned = 0;
    AppModel& m = makeWriteBackModel(returned);
    m.wordHandoff().saveEditedFormulaToWord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage() == QStringLiteral("已交回 Word"); }, 10000));
    EXPECT_FALSE(m.editingFromWord());
    EXPECT_EQ(returned, 1);
    // The file handed back is byte for byte the current package.
    EXPECT_EQ(addin.pendingDocx(), addin.currentDocx());
    EXPECT_EQ(addin.pendingToken().size(), 37);
    ASSERT_EQ(wordHost.activations.size(), 1);
    const auto activated = wordHost.activations.first();
    EXPECT_TRUE(keys.events.isEmpty());

    clock.advance(349ms);
    EXPECT_TRUE(keys.events.isEmpty());
    // The clock now stands 1349 ms past the hand-over, beyond both nudges at 350 and 1050 ms; the
    // eight events belong to the two together.
    clock.advance(1s);
    ASSERT_EQ(keys.events.size(), 8);
    EXPECT_EQ(keys.nudgeTimes(), (QList<std::chrono::milliseconds>{activated + 350ms, activated + 1050ms}));
}

TEST_F(WordHandoffPublisherTest, WriteBackWithoutTheAddinOnlySaysSo)
{
    WordBridge::AddinState::setInstalled(false);
    int returned = 0;
    AppModel& m = makeWriteBackModel(returned);
    m.wordHandoff().saveEditedFormulaToWord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage() == QStringLiteral("还没有可回写的公式"); }, 10000));
    EXPECT_TRUE(m.editingFromWord());
    EXPECT_EQ(returned, 0);
    EXPECT_TRUE(addin.files().isEmpty());
    // Two seconds pass the later nudge time of 1050 ms, so a nudge scheduled by mistake would have
    // shown.
    clock.advance(2s);
    EXPECT_TRUE(wordHost.activations.isEmpty());
    EXPECT_TRUE(keys.events.isEmpty());
}

TEST_F(WordHandoffPublisherTest, WriteBackRefusesAPackageOfAnotherFormula)
{
    history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makePublishingModel();
    m.wordHandoff().scheduleWordHandoff();
    publishAfterQuiet();

    // Word quits; "b" is built but cannot be handed over, and "a" must not stay behind.
    wordHost.running = false;
    m.setLatex(QStringLiteral("b"));
    m.noteSession().saveCurrentNote();
    publishAfterQuiet(2);
    EXPECT_FALSE(addin.exists(QStringLiteral("current.docx")));
    // Unlike a failed rendering, a package that could not be delivered keeps its signature.
    EXPECT_FALSE(m.wordHandoff().handoffSignature().isEmpty()); // nothing to retry until something changes

    wordHost.running = true;
    // The signature still fits "b" while the file does not, so the write-back has to check the
    // package itself and not rely on the signature.
    addin.write(QStringLiteral("current.docx"), "a package of some other formula");
    m.setEditingFromWord(true);
    m.wordHandoff().saveEditedFormulaToWord();
    // Read without waiting: with a matching signature there is no build first, and the refusal
    // comes at once.
    EXPECT_EQ(m.statusMessage(), QStringLiteral("还没有可回写的公式"));
    EXPECT_FALSE(addin.exists(QStringLiteral("pending.docx")));
    EXPECT_TRUE(wordHost.activations.isEmpty());

    // Word coming to the front republishes; then the write-back goes through.
    m.wordHandoff().setHandoffSignature(QString());
    // With the signature cleared, the same call builds "b" anew, replaces the foreign file and
    // then hands it over, hence the wait.
    m.wordHandoff().saveEditedFormulaToWord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.statusMessage() == QStringLiteral("已交回 Word"); }, 10000));
    EXPECT_EQ(addin.stamp().value(QStringLiteral("latex")), QStringLiteral("1"));
    EXPECT_EQ(addin.pendingDocx(), addin.currentDocx());
}
