/*
 * Drives the handwriting pad as a user would, through the launcher that opens it, while the test
 * itself decides when and how each recognition ends. Ink drawn on the canvas becomes strokes held
 * by the launcher, the pad turns those into a picture for the recogniser, and the answer comes
 * back through a future into the result field, from where it can be inserted into the editor. The
 * strokes outlive a pad, whereas the engine choice, the result and the busy state start afresh
 * with the next one. Answers arrive through the event loop, so a test has to finish a call and
 * then wait before it looks at the pad.
 */
#include "CanvasInput.h"
#include "ScratchStores.h"
#include "editor/FormulaEditorController.h"
#include "editor/FormulaTextView.h"
#include "editor/HandwritingCanvasView.h"
#include "editor/HandwritingPadLauncher.h"
#include "editor/HandwritingPadView.h"
#include "editor/LaTeXTextEditor.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "stores/L10nSettings.h"
#include "ui/CapsuleBadge.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QAbstractButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>

namespace {

// Recognitions that finish when the test says so.
class FakeRecognizer
{
public:
    // One request as the pad made it, kept together with the promise that will answer it.
    struct Call
    {
        QImage image;
        EngineKind kind;
        // QPromise can be moved but not copied, so the shared pointer is what lets a Call sit in a
        // QList. It also keeps the promise alive: one destroyed unfinished would cancel its
        // future.
        std::shared_ptr<QPromise<RecognitionResult>> promise;
    };

    // The returned function captures this object, so the recogniser has to outlive any pad that
    // may still call it.
    HandwritingPadView::Recognizer function()
    {
        return [this](const QImage& image, EngineKind kind) {
            auto promise = std::make_shared<QPromise<RecognitionResult>>();
            // From here the future counts as running, which keeps the pad busy until the test
            // calls finish.
            promise->start();
            calls.append({image, kind, promise});
            return promise->future();
        };
    }
    // The index is the order in which the pad asked, counted from 0, and must belong to a call
    // already made. The result goes in before the promise is finished, because a finished future
    // accepts no more results.
    void finish(int i, const RecognitionResult& result)
    {
        calls[i].promise->addResult(result);
        calls[i].promise->finish();
    }
    void succeed(int i, const QString& latex)
    {
        EngineOutput out;
        out.latex = latex;
        finish(i, RecognitionResult(out));
    }
    void fail(int i, const RecognitionError& error) { finish(i, RecognitionResult(EngineError(error))); }

    QList<Call> calls;
};

// Takes a red value below 128 as ink, so it suits dark strokes on a light, opaque ground; a fully
// transparent pixel reads as red 0 and would count too. A null image has no rows and gives false.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) < 128)
                return true;
    return false;
}

// The settings and the history come from the ScratchStores base, which is constructed before the
// members here and so is ready when their initialisers use it.
class HandwritingPadTest : public ::testing::Test, protected ScratchStores
{
protected:
    HandwritingPadTest()
    {
        // The tests compare texts literally, so the interface language is fixed before a pad
        // exists.
        L10nSettings::shared().overrideForLaunch(AppLanguage::zhHans);
        settings.setEngine(EngineKind::texo);
        settings.setApiKey(QString());
        // The canvas reads the real modifiers when it is shown.
        EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
        pane.resize(800, 600);
        textEditor->resize(600, 400);
        pane.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
    }
    // The language is shared by the whole process. Without this reset, the test that switches to
    // English would leave its language to whatever runs next.
    ~HandwritingPadTest() override { L10nSettings::shared().overrideForLaunch(AppLanguage::zhHans); }

    // Static because it runs as a member initialiser, before the constructor body. Rendering
    // answers at once with no image and capturing does nothing, so neither plays a part in these
    // tests.
    static std::unique_ptr<AppModel> makeModel(AppSettings& settings, HistoryStore& history)
    {
        AppModel::Services services;
        services.renderSVG = [](const QString&, double, const QString&) {
            return QtFuture::makeReadyFuture(std::optional<FormulaImage::Rendered>());
        };
        services.beginCapture = [](std::function<void(const QImage&)>) {};
        return std::make_unique<AppModel>(settings, history, std::move(services));
    }

    // A pad opened the way the editor pane opens it, with the fake recogniser.
    HandwritingPadView& openPad()
    {
        HandwritingPadView* pad = launcher.open();
        EXPECT_TRUE(pad);
        // Set before the pad is handed to the test, so that no recognition can start with another
        // recogniser.
        pad->setRecognizer(recognizer.function());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pad));
        return *pad;
    }

    // Finds a part by its object name. ASSERT macros need a function returning void, so a missing
    // part is only recorded as a failure and null is still returned.
    template <typename T>
    static T* part(HandwritingPadView& pad, const char* name)
    {
        T* widget = pad.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    static QAbstractButton* button(HandwritingPadView& pad, const char* name)
    {
        return part<QAbstractButton>(pad, name);
    }
    // A hidden hint reads as an empty string, so one comparison covers both its text and its
    // visibility. The pad has to be on screen, since a label in a hidden window is not visible
    // either.
    static QString hint(HandwritingPadView& pad)
    {
        QLabel* label = part<QLabel>(pad, "canvasHint");
        return label->isVisible() ? label->text() : QString();
    }
    // Leaves one more finished stroke in the launcher, unlike the separate hover calls, which can
    // leave a stroke under way.
    static void draw(HandwritingPadView& pad, std::initializer_list<QPointF> points)
    {
        CanvasInput::stroke(*pad.canvas(), points);
    }

    // Members are destroyed in reverse order, so the pane and the children it owns go first, while
    // the model and the recogniser still exist.
    std::unique_ptr<AppModel> model = makeModel(settings, history);
    FakeRecognizer recognizer;

    // Stands in for the editor pane: the LaTeX editor with its controller.
    QWidget pane;
    FormulaEditorController* controller = new FormulaEditorController(&pane);
    LaTeXTextEditor* textEditor = new LaTeXTextEditor(*controller, &pane);
    // Comes after the pane, the model and the controller because it is built from references to
    // them.
    HandwritingPadLauncher& launcher = *new HandwritingPadLauncher(pane, *model, *controller);

    QString editorText() const { return controller->textView()->text(); }
};

TEST_F(HandwritingPadTest, OpensWindowModalAtItsFixedSizeWithTheCanvasFullWidth)
{
    HandwritingPadView& pad = openPad();
    EXPECT_EQ(pad.windowModality(), Qt::WindowModal);
    EXPECT_EQ(pad.size(), QSize(684, 452));
    // Equal minimum and maximum sizes are what keep the user from resizing the pad. Of its 684
    // points of width the canvas takes 648, which leaves 36 for the margins.
    EXPECT_EQ(pad.minimumSize(), pad.maximumSize());
    EXPECT_EQ(pad.canvas()->size(), QSize(648, 248));
    EXPECT_EQ(pad.engineChoice(), HandwritingPadView::EngineChoice::automatic);
    EXPECT_EQ(hint(pad), QStringLiteral("在这里写下公式…"));
    // With neither ink nor a result there is nothing to undo, clear, recognise or insert, which
    // leaves only cancel.
    for (const char* name : {"undo", "clear", "recognize", "insert"})
        EXPECT_FALSE(button(pad, name)->isEnabled()) << name;
    EXPECT_TRUE(button(pad, "cancel")->isEnabled());
}

TEST_F(HandwritingPadTest, AutomaticPrefersTheRemoteEngineWhenAKeyIsStored)
{
    using Choice = HandwritingPadView::EngineChoice;
    // An explicit choice wins over both the key and the setting. Automatic gives the remote engine
    // when a key is stored and the engine from the settings otherwise: with "sk-1" stored and texo
    // set it gives ai, without the key texo.
    const struct
    {
        const char* name;
        Choice choice;
        QString key;
        EngineKind setting;
        EngineKind expected;
    } cases[] = {
        {"noKeyTakesTheSetting", Choice::automatic, QString(), EngineKind::ppformula, EngineKind::ppformula},
        {"noKeyFast", Choice::automatic, QString(), EngineKind::texo, EngineKind::texo},
        {"keyStored", Choice::automatic, QStringLiteral("sk-1"), EngineKind::texo, EngineKind::ai},
        // A key of blanks counts as set; the remote engine then reports the missing key.
        {"blankKeyCounts", Choice::automatic, QStringLiteral("   "), EngineKind::ppformula, EngineKind::ai},
        {"chosenFast", Choice::texo, QStringLiteral("sk-1"), EngineKind::ai, EngineKind::texo},
        {"chosenMixed", Choice::ppformula, QString(), EngineKind::texo, EngineKind::ppformula},
        {"chosenRemote", Choice::ai, QString(), EngineKind::texo, EngineKind::ai},
    };
    // One pad and one stroke serve all the cases, since recognising leaves the ink in place.
    HandwritingPadView& pad = openPad();
    draw(pad, {{100, 100}, {140, 120}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Key and setting change while the pad is open, so the engine must be worked out when it
        // is asked for and not once at opening.
        settings.setApiKey(c.key);
        settings.setEngine(c.setting);
        pad.setEngineChoice(c.choice);
        EXPECT_EQ(pad.resolvedEngine(), c.expected);
        pad.recognize();
        ASSERT_FALSE(recognizer.calls.isEmpty());
        EXPECT_EQ(recognizer.calls.last().kind, c.expected);
        // Each case adds one call, so the newest is the last index. It has to be answered and the
        // pad idle again before the next case, because a busy pad ignores recognize.
        recognizer.succeed(int(recognizer.calls.size()) - 1, QStringLiteral("x"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pad.isBusy(); }, 2000));
    }
}

TEST_F(HandwritingPadTest, EngineChoicesAndTheirTitles)
{
    using Choice = HandwritingPadView::EngineChoice;
    QStringList raw;
    for (Choice c : HandwritingPadView::engineChoices())
        raw.append(HandwritingPadView::rawValue(c));
    // Comparing whole lists pins the order of the choices as well as their raw values.
    EXPECT_EQ(raw, QStringList({"auto", "texo", "ppformula", "ai"}));
    EXPECT_EQ(HandwritingPadView::title(Choice::automatic), QStringLiteral("自动（优先 AI）"));
    EXPECT_EQ(HandwritingPadView::title(Choice::ai), EngineKinds::title(EngineKind::ai));
}

TEST_F(HandwritingPadTest, RecognitionSetsTheResultAndEnablesTheButtonsAgain)
{
    HandwritingPadView& pad = openPad();
    draw(pad, {{100, 100}, {140, 120}, {180, 90}});
    EXPECT_EQ(launcher.strokes().size(), 1);
    EXPECT_EQ(hint(pad), QString());

    QTest::mouseClick(button(pad, "recognize"), Qt::LeftButton);
    ASSERT_EQ(recognizer.calls.size(), 1);
    EXPECT_TRUE(pad.isBusy());
    // This reference points into the list of calls, so it must not be used once another
    // recognition has been appended.
    const QImage& picture = recognizer.calls.first().image;
    EXPECT_EQ(picture.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(hasInk(picture));
    for (const char* name : {"undo", "clear", "recognize", "insert"})
        EXPECT_FALSE(button(pad, name)->isEnabled()) << name;
    EXPECT_TRUE(button(pad, "cancel")->isEnabled());
    // The result area has three pages: 0 when there is no result, 1 while a recognition runs and 2
    // once there is a result to edit.
    EXPECT_EQ(part<QStackedWidget>(pad, "resultArea")->currentIndex(), 1);
    // A second start while one runs does nothing.
    pad.recognize();
    EXPECT_EQ(recognizer.calls.size(), 1);

    recognizer.succeed(0, QStringLiteral("\\alpha"));
    // The answer reaches the pad through the event loop, so it is not yet idle when succeed
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad.isBusy(); }, 2000));
    EXPECT_EQ(pad.recognized(), QStringLiteral("\\alpha"));
    EXPECT_EQ(part<QLineEdit>(pad, "result")->text(), QStringLiteral("\\alpha"));
    EXPECT_EQ(part<QStackedWidget>(pad, "resultArea")->currentIndex(), 2);
    for (const char* name : {"undo", "clear", "recognize", "insert"})
        EXPECT_TRUE(button(pad, name)->isEnabled()) << name;

    // Recognising again discards an edited result.
    QLineEdit* field = part<QLineEdit>(pad, "result");
    // Selecting first makes the typed text replace the old result; otherwise the field would hold
    // both.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("\\beta"));
    EXPECT_EQ(pad.recognized(), QStringLiteral("\\beta"));
    pad.recognize();
    // The field is emptied when the recognition starts, before any answer. This second call stays
    // unanswered.
    EXPECT_EQ(pad.recognized(), QString());
}

// The error goes to the model and not into the result field. The ink stays, so the user can try
// again at once, but there is nothing to insert.
TEST_F(HandwritingPadTest, FailureShowsItsDescriptionAndLeavesThePadIdle)
{
    HandwritingPadView& pad = openPad();
    draw(pad, {{100, 100}, {140, 120}});
    pad.recognize();
    recognizer.fail(0, RecognitionError::missingAPIKey());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad.isBusy(); }, 2000));
    EXPECT_EQ(model->errorMessage(), RecognitionError::missingAPIKey().errorDescription());
    EXPECT_EQ(pad.recognized(), QString());
    EXPECT_TRUE(button(pad, "recognize")->isEnabled());
    EXPECT_FALSE(button(pad, "insert")->isEnabled());
    EXPECT_EQ(part<QStackedWidget>(pad, "resultArea")->currentIndex(), 0);
}

TEST_F(HandwritingPadTest, InsertingSpacesTheResultIntoTheEditorAndClosesThePad)
{
    controller->textView()->setText(QStringLiteral("2x"));
    controller->textView()->moveCursor(QTextCursor::End);
    // Holds the focus before the pad opens, so the last check shows that inserting moved the
    // keyboard to the text view and did not merely give it back to where it was.
    auto* elsewhere = new QLineEdit(&pane);
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_EQ(pane.focusWidget(), elsewhere);
    HandwritingPadView& pad = openPad();
    draw(pad, {{100, 100}, {140, 120}});
    // The pad is deleted some time after it closes. The QPointer turns null then, while the plain
    // reference would dangle.
    QPointer<HandwritingPadView> open(&pad);
    // The blanks and the line break around the result are trimmed, then one space separates it
    // from the text before the cursor: "2x" becomes "2x \alpha".
    pad.setRecognized(QStringLiteral("  \\alpha \n"));
    QTest::mouseClick(button(pad, "insert"), Qt::LeftButton);
    EXPECT_EQ(editorText(), QStringLiteral("2x \\alpha"));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("已插入手写公式"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 2000));
    EXPECT_FALSE(launcher.pad());
    EXPECT_EQ(launcher.strokes().size(), 1); // insertion keeps the ink
    // The editor's text view takes the keyboard back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.focusWidget() == controller->textView(); }, 2000));
}

TEST_F(HandwritingPadTest, ResultOfBlanksInsertsNothing)
{
    controller->textView()->setText(QStringLiteral("2x"));
    HandwritingPadView& pad = openPad();
    draw(pad, {{100, 100}, {140, 120}});
    pad.setRecognized(QStringLiteral("   "));
    // The button only asks whether the field holds any text, and blanks are text. It is insert
    // that trims, finds nothing left and returns with the pad still open.
    EXPECT_TRUE(button(pad, "insert")->isEnabled());
    // Remembered so that the check holds whatever the message was before.
    const QString status = model->statusMessage();
    pad.insert();
    EXPECT_EQ(editorText(), QStringLiteral("2x"));
    EXPECT_TRUE(pad.isVisible());
    EXPECT_EQ(model->statusMessage(), status);
}

TEST_F(HandwritingPadTest, UndoAndClearChangeTheInkAndEmptyTheResult)
{
    HandwritingPadView& pad = openPad();
    draw(pad, {{100, 100}, {140, 120}});
    draw(pad, {{200, 100}, {240, 120}});
    draw(pad, {{300, 100}, {340, 120}});
    ASSERT_EQ(launcher.strokes().size(), 3);
    // Gives the field something to lose, as the result no longer matches the ink once a stroke is
    // taken away.
    pad.setRecognized(QStringLiteral("abc"));

    QTest::mouseClick(button(pad, "undo"), Qt::LeftButton);
    EXPECT_EQ(launcher.strokes().size(), 2);
    // The canvas shows the strokes and the launcher keeps them, so a change made by a button has
    // to reach both.
    EXPECT_EQ(pad.canvas()->strokes(), launcher.strokes());
    EXPECT_EQ(pad.recognized(), QString());

    pad.setRecognized(QStringLiteral("ab"));
    QTest::mouseClick(button(pad, "clear"), Qt::LeftButton);
    EXPECT_TRUE(launcher.strokes().isEmpty());
    EXPECT_TRUE(pad.canvas()->strokes().isEmpty());
    EXPECT_EQ(pad.recognized(), QString());

    // Undoing the only stroke disables undo, clear and recognise and shows the hint again.
    draw(pad, {{100, 100}, {140, 120}});
    EXPECT_EQ(hint(pad), QString());
    QTest::mouseClick(button(pad, "undo"), Qt::LeftButton);
    for (const char* name : {"undo", "clear", "recognize"})
        EXPECT_FALSE(button(pad, name)->isEnabled()) << name;
    EXPECT_EQ(hint(pad), QStringLiteral("在这里写下公式…"));
}

TEST_F(HandwritingPadTest, ReturnRecognisesAndEscapeCloses)
{
    // Return is the recognise button's key, which a disabled button ignores.
    HandwritingPadView& pad = openPad();
    draw(pad, {{100, 100}, {140, 120}});
    pad.activateWindow();
    // The key goes to the pad and not to the button, as it does when the user has just been
    // drawing.
    QTest::keyClick(&pad, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recognizer.calls.size() == 1; }, 2000));

    // The call made by Return is still unanswered here, so the pad is busy when Escape arrives.
    QPointer<HandwritingPadView> open(&pad);
    QTest::keyClick(&pad, Qt::Key_Escape); // also while busy
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 2000));
    EXPECT_EQ(launcher.strokes().size(), 1);
}

TEST_F(HandwritingPadTest, CtrlHeldStrokeInProgressIsEndedAndRecognised)
{
    HandwritingPadView& pad = openPad();
    HandwritingCanvasView& canvas = *pad.canvas();
    // Switches the mode directly on the canvas, without sending a Ctrl key event through the
    // application.
    canvas.setHoverWriting(true);
    EXPECT_EQ(hint(pad), QStringLiteral("按住 Control 滑动即可书写 · 松开自动收笔"));
    // The chip names the key the canvas watches as this desktop writes it.
    EXPECT_EQ(part<CapsuleBadge>(pad, "controlChip")->text(), QStringLiteral("Ctrl 直写中"));
    CanvasInput::hover(canvas, {100, 100});
    CanvasInput::hover(canvas, {150, 110});
    // A stroke under way lives only in the canvas; the launcher gets it when it ends.
    ASSERT_TRUE(launcher.strokes().isEmpty());
    // Still no finished stroke: recognise stays disabled; the Ctrl key going up ends it.
    EXPECT_FALSE(button(pad, "recognize")->isEnabled());
    canvas.setHoverWriting(false);
    EXPECT_EQ(launcher.strokes().size(), 1);
    EXPECT_EQ(part<CapsuleBadge>(pad, "controlChip")->text(), QStringLiteral("按住 Ctrl 直写"));

    // With a finished stroke and another under way, recognising takes both.
    canvas.setHoverWriting(true);
    CanvasInput::hover(canvas, {300, 100});
    CanvasInput::hover(canvas, {350, 110});
    pad.recognize();
    // Recognising first leaves the Ctrl mode, which ends the open stroke. That has to happen
    // before the picture is made: one finished stroke and one under way give two strokes in a
    // single call.
    EXPECT_FALSE(canvas.hoverWriting());
    EXPECT_EQ(launcher.strokes().size(), 2);
    ASSERT_EQ(recognizer.calls.size(), 1);
}

// The canvas is as wide as the pad's content (648 points): ink at its right edge reaches
// the picture instead of being cut at 620 points.
TEST_F(HandwritingPadTest, InkAtTheCanvasRightEdgeReachesThePicture)
{
    HandwritingPadView& pad = openPad();
    draw(pad, {{630, 100}, {640, 130}});
    pad.recognize();
    ASSERT_EQ(recognizer.calls.size(), 1);
    const QImage& picture = recognizer.calls.first().image;
    // At 3 pixels to the point this is a box 48 points wide and 58 high. It ends at the canvas's
    // edge at 648 and therefore begins at 600.
    EXPECT_EQ(picture.size(), QSize(144, 174));
    // Column (635 - 600) * 3 of the box that ends at the canvas's right edge.
    bool inkThere = false;
    // The stroke runs from x 630 to 640, so 635 is its middle, well inside the ink. The whole
    // column is searched, which spares the test from working out the row.
    for (int y = 0; y < picture.height(); ++y)
        inkThere = inkThere || qRed(picture.pixel(105, y)) < 128;
    EXPECT_TRUE(inkThere);
}

// Ink wholly outside the canvas gives no picture: nothing is sent to an engine.
TEST_F(HandwritingPadTest, InkOutsideTheCanvasIsNotSentToAnEngine)
{
    HandwritingPadView& pad = openPad();
    // A drag that starts on the canvas goes on outside it; only the outside part remains.
    draw(pad, {{10, 10}, {700, 300}, {720, 320}});
    QTest::mouseClick(button(pad, "clear"), Qt::LeftButton);
    // These positions lie beyond the 648 by 248 canvas from the press onwards, so no part of the
    // stroke can be drawn.
    CanvasInput::press(*pad.canvas(), {700, 300});
    CanvasInput::drag(*pad.canvas(), {720, 320});
    CanvasInput::release(*pad.canvas(), {720, 330});
    ASSERT_EQ(launcher.strokes().size(), 1);

    // A stroke exists, so the button is enabled, but no picture comes of it. The pad reports that
    // through the model and never becomes busy.
    pad.recognize();
    EXPECT_TRUE(recognizer.calls.isEmpty());
    EXPECT_EQ(model->errorMessage(), QStringLiteral("手写笔迹没画出来，请再写一次"));
    EXPECT_FALSE(pad.isBusy());
    EXPECT_TRUE(button(pad, "recognize")->isEnabled());
}

// A recognition still running when the pad closes is dropped, and cannot reach a pad that
// is gone; a failure still reaches the error alert.
TEST_F(HandwritingPadTest, RecognitionEndingAfterThePadClosedIsDropped)
{
    {
        // The block keeps this reference from being used after the pad it names has been deleted.
        HandwritingPadView& pad = openPad();
        draw(pad, {{100, 100}, {140, 120}});
        pad.recognize();
        QPointer<HandwritingPadView> open(&pad);
        pad.reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 2000));
    }
    recognizer.succeed(0, QStringLiteral("\\gamma"));
    // Delivers the queued report of the finished future, so that a result applied by mistake would
    // show up in the checks below.
    QCoreApplication::sendPostedEvents(); // the watcher reports
    QCoreApplication::processEvents();
    EXPECT_EQ(editorText(), QString());

    HandwritingPadView& again = openPad();
    EXPECT_EQ(again.recognized(), QString());
    EXPECT_FALSE(again.isBusy());
    // Nothing needs to be drawn here: the launcher still has the stroke from the first pad. This
    // is call 1, which fails only after the pad has been closed.
    again.recognize();
    again.reject();
    recognizer.fail(1, RecognitionError::network(QStringLiteral("断了")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->errorMessage().has_value(); }, 2000));
    EXPECT_EQ(model->errorMessage(), RecognitionError::network(QStringLiteral("断了")).errorDescription());

    // Closed but not yet deleted: the result is not applied either.
    QList<HandwritingStroke> ink{HandwritingStroke{{{100, 100}, {150, 120}}}};
    // Built on the stack and not by the launcher, so it is still there to be examined after
    // reject. The ink is declared before it and so outlives it.
    HandwritingPadView kept(ink, *model, *controller);
    kept.setRecognizer(recognizer.function());
    kept.show();
    kept.recognize();
    kept.reject();
    // Index 2, after the two calls made by the pads above.
    recognizer.succeed(2, QStringLiteral("\\delta"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recognizer.calls[2].promise->future().isFinished(); }, 2000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(kept.recognized(), QString());
}

TEST_F(HandwritingPadTest, ReopeningShowsTheInkWithTheEngineBackOnAutomatic)
{
    {
        HandwritingPadView& pad = openPad();
        draw(pad, {{100, 100}, {140, 120}});
        draw(pad, {{200, 100}, {240, 120}});
        // Both values differ from those of a fresh pad, so the checks after reopening can tell a
        // reset from a value carried over.
        pad.setEngineChoice(HandwritingPadView::EngineChoice::ai);
        pad.setRecognized(QStringLiteral("x"));
        QPointer<HandwritingPadView> open(&pad);
        QTest::mouseClick(button(pad, "cancel"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 2000));
    }
    HandwritingPadView& pad = openPad();
    EXPECT_EQ(pad.canvas()->strokes(), launcher.strokes());
    EXPECT_EQ(pad.canvas()->strokes().size(), 2);
    EXPECT_EQ(pad.engineChoice(), HandwritingPadView::EngineChoice::automatic);
    EXPECT_EQ(pad.recognized(), QString());
    EXPECT_FALSE(pad.isBusy());
    EXPECT_EQ(hint(pad), QString());
    EXPECT_EQ(launcher.open(), &pad); // a second request raises the open pad
}

TEST_F(HandwritingPadTest, TextsFollowTheInterfaceLanguage)
{
    HandwritingPadView& pad = openPad();
    EXPECT_EQ(button(pad, "recognize")->text(), QStringLiteral("识别公式"));
    // The pad stays open during the switch, so its texts have to be set again in place, and the
    // checks follow without waiting for the event loop.
    L10nSettings::shared().overrideForLaunch(AppLanguage::en);
    EXPECT_EQ(button(pad, "recognize")->text(), QStringLiteral("Recognize Formula"));
    EXPECT_EQ(button(pad, "insert")->text(), QStringLiteral("Insert into Editor"));
    EXPECT_EQ(hint(pad), QStringLiteral("Write a formula here…"));
    EXPECT_EQ(part<CapsuleBadge>(pad, "controlChip")->text(), QStringLiteral("Hold Ctrl to Write"));
    EXPECT_EQ(part<QAbstractButton>(pad, "engineMenu")->toolTip(),
              QStringLiteral("Handwriting recognition engine; AI handles handwriting best, Mixed-Layout Recognition works offline"));
}

} // namespace
