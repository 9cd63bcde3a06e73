#include "CanvasInput.h"
#include "editor/HandwritingCanvasView.h"
#include "ui/Style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

using Points = QList<QPointF>;

// Fired by the test instead of by the clock.
class ManualTimer : public HandwritingCanvasView::IdleTimer
{
public:
    void start(std::chrono::milliseconds delay, std::function<void()> timeout) override
    {
        running = true;
        lastDelay = delay;
        ++starts;
        m_timeout = std::move(timeout);
    }
    void stop() override { running = false; }
    void fire()
    {
        ASSERT_TRUE(running);
        running = false;
        m_timeout();
    }

    bool running = false;
    int starts = 0;
    std::chrono::milliseconds lastDelay{0};

private:
    std::function<void()> m_timeout;
};

// Counts the canvas's paint events.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class HandwritingCanvasTest : public ::testing::Test
{
protected:
    HandwritingCanvasTest()
    {
        auto timer = std::make_unique<ManualTimer>();
        idle = timer.get();
        canvas.setIdleTimer(std::move(timer));
        canvas.setModifierSource([this] { return heldModifiers; });
        canvas.resize(648, 248);
        canvas.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }
    // A synthetic key event leaves its modifiers as the application's state; the next
    // test must not start with Ctrl held.
    ~HandwritingCanvasTest() override { QTest::keyRelease(&canvas, Qt::Key_Control, Qt::NoModifier); }

    void press(QPointF at) { CanvasInput::press(canvas, at); }
    void drag(QPointF to) { CanvasInput::drag(canvas, to); }
    void hover(QPointF to) { CanvasInput::hover(canvas, to); }
    void release(QPointF at) { CanvasInput::release(canvas, at); }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&canvas, &event);
    }
    // Ctrl goes down or up as the window system reports it: a key event through the
    // application, which the canvas's filter sees whatever widget has the keyboard.
    void ctrl(bool down)
    {
        if (down)
            QTest::keyPress(&canvas, Qt::Key_Control);
        else
            QTest::keyRelease(&canvas, Qt::Key_Control, Qt::ControlModifier);
    }
    static void flushPaints() { QCoreApplication::sendPostedEvents(); }

    HandwritingCanvasView canvas;
    ManualTimer* idle = nullptr;
    Qt::KeyboardModifiers heldModifiers = Qt::NoModifier;
};

TEST_F(HandwritingCanvasTest, ClickWithoutMovementIsOnePointStroke)
{
    QSignalSpy changed(&canvas, &HandwritingCanvasView::strokesChanged);
    press({20, 30});
    release({20, 30});
    ASSERT_EQ(canvas.strokes().size(), 1);
    EXPECT_EQ(canvas.strokes().first().points, Points({{20, 30}}));
    EXPECT_FALSE(canvas.current());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().value<QList<HandwritingStroke>>(), canvas.strokes());
    EXPECT_EQ(idle->starts, 0);
}

TEST_F(HandwritingCanvasTest, DragKeepsStepsOfAtLeastTheMinimum)
{
    press({10, 10});
    drag({11, 10});       // 1.0: dropped
    drag({11.39, 10});    // 1.39: dropped
    drag({11.4, 10});     // 1.4: kept
    drag({12.4, 11});     // 1.41 from the last kept point: kept
    drag({12.5, 11.5});   // 0.51: dropped
    ASSERT_TRUE(canvas.current());
    EXPECT_EQ(canvas.current()->points, Points({{10, 10}, {11.4, 10}, {12.4, 11}}));
    EXPECT_EQ(idle->starts, 0);
    // Dragging on out of the canvas goes on recording.
    drag({-30, 400});
    EXPECT_EQ(canvas.current()->points.last(), QPointF(-30, 400));
    EXPECT_TRUE(canvas.strokes().isEmpty());
}

TEST_F(HandwritingCanvasTest, ReleasePointIsAddedUnlessItRepeatsTheLast)
{
    const struct
    {
        const char* name;
        Points moves;
        QPointF up;
        Points expected; // before smoothing, which leaves two points alone
    } cases[] = {
        {"fractionAway", {}, {10.3, 10}, {{10, 10}, {10.3, 10}}},
        {"samePoint", {}, {10, 10}, {{10, 10}}},
        {"sameAsLastDragged", {{20, 10}}, {20, 10}, {{10, 10}, {20, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.setStrokes({});
        press({10, 10});
        for (const QPointF& p : c.moves)
            drag(p);
        release(c.up);
        ASSERT_EQ(canvas.strokes().size(), 1);
        EXPECT_EQ(canvas.strokes().first().points, c.expected);
    }
}

TEST_F(HandwritingCanvasTest, FinishedStrokeIsSmoothed)
{
    press({0, 0});
    drag({4, 8});
    release({8, 0});
    ASSERT_EQ(canvas.strokes().size(), 1);
    EXPECT_EQ(canvas.strokes().first().points, Points({{0, 0}, {4, 4}, {8, 0}}));
}

TEST_F(HandwritingCanvasTest, CtrlHeldStrokeEndsAfterARest)
{
    QSignalSpy mode(&canvas, &HandwritingCanvasView::hoverWritingChanged);
    ctrl(true);
    ASSERT_TRUE(canvas.hoverWriting());
    ASSERT_EQ(mode.count(), 1);
    EXPECT_TRUE(mode.first().first().toBool());

    hover({10, 10});
    EXPECT_EQ(idle->starts, 1);
    EXPECT_EQ(idle->lastDelay, std::chrono::milliseconds(320));
    hover({11.7, 10}); // 1.7: a tremor neither adds nor prolongs
    EXPECT_EQ(idle->starts, 1);
    hover({11.8, 10});
    hover({14, 10});
    EXPECT_EQ(idle->starts, 3);
    EXPECT_EQ(canvas.current()->points, Points({{10, 10}, {11.8, 10}, {14, 10}}));
    // Mouse releases do not end it while Ctrl is held.
    release({14, 10});
    EXPECT_TRUE(canvas.current());

    idle->fire();
    EXPECT_FALSE(canvas.current());
    ASSERT_EQ(canvas.strokes().size(), 1);
    EXPECT_EQ(canvas.strokes().first().points.size(), 3);

    // Moving again starts a new stroke.
    hover({40, 40});
    hover({50, 40});
    idle->fire();
    EXPECT_EQ(canvas.strokes().size(), 2);
    EXPECT_TRUE(canvas.hoverWriting());
}

TEST_F(HandwritingCanvasTest, ReleasingCtrlEndsTheStrokeAtOnce)
{
    ctrl(true);
    hover({10, 10});
    hover({20, 10});
    ASSERT_TRUE(idle->running);
    ctrl(false);
    EXPECT_FALSE(canvas.hoverWriting());
    EXPECT_FALSE(idle->running);
    EXPECT_FALSE(canvas.current());
    EXPECT_EQ(canvas.strokes().size(), 1);
    // Without Ctrl, moving without a button draws nothing.
    hover({30, 30});
    EXPECT_FALSE(canvas.current());
}

TEST_F(HandwritingCanvasTest, CtrlHeldPressAddsWithoutDistanceTest)
{
    ctrl(true);
    hover({10, 10});
    press({10, 10});
    EXPECT_EQ(canvas.current()->points, Points({{10, 10}, {10, 10}}));
    EXPECT_EQ(idle->starts, 2);
    // A held button changes nothing about Ctrl-held writing: the larger step applies.
    drag({11.5, 10});
    EXPECT_EQ(canvas.current()->points.size(), 2);
}

TEST_F(HandwritingCanvasTest, LeavingEndsOnlyACtrlHeldStroke)
{
    press({10, 10});
    drag({20, 10});
    leave();
    EXPECT_TRUE(canvas.current()); // a drag goes on outside the canvas

    release({25, 10});
    ctrl(true);
    hover({10, 50});
    hover({20, 50});
    leave();
    EXPECT_FALSE(canvas.current());
    EXPECT_EQ(canvas.strokes().size(), 2);
    EXPECT_TRUE(canvas.hoverWriting()); // the mode stays on
}

TEST_F(HandwritingCanvasTest, CtrlFollowsKeysAndIsReadAgainOnActivation)
{
    // Other keys carry the modifiers they were pressed with.
    QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(canvas.hoverWriting()); // the click ends with Ctrl going up
    QTest::keyPress(&canvas, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(canvas.hoverWriting());
    QTest::keyRelease(&canvas, Qt::Key_A, Qt::NoModifier);
    EXPECT_FALSE(canvas.hoverWriting());

    // Ctrl pressed while another program had the keyboard counts once we are active again.
    heldModifiers = Qt::ControlModifier;
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &inactive);
    EXPECT_FALSE(canvas.hoverWriting());
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    QCoreApplication::sendEvent(qApp, &active);
    EXPECT_TRUE(canvas.hoverWriting());
    heldModifiers = Qt::NoModifier;
    QCoreApplication::sendEvent(qApp, &active);
    EXPECT_FALSE(canvas.hoverWriting());
}

TEST_F(HandwritingCanvasTest, CtrlHeldWhenShownTakesEffectAndHiddenCanvasStopsListening)
{
    canvas.hide();
    heldModifiers = Qt::ControlModifier;
    canvas.show();
    EXPECT_TRUE(canvas.hoverWriting());

    heldModifiers = Qt::NoModifier;
    ctrl(false);
    ASSERT_FALSE(canvas.hoverWriting());
    canvas.hide();
    QTest::keyPress(&canvas, Qt::Key_Control);
    EXPECT_FALSE(canvas.hoverWriting());
    QTest::keyRelease(&canvas, Qt::Key_Control, Qt::ControlModifier);
}

TEST_F(HandwritingCanvasTest, ReplacingTheStrokesRedrawsOnlyWhenTheyDiffer)
{
    const QList<HandwritingStroke> two{HandwritingStroke{{{10, 10}}}, HandwritingStroke{{{30, 10}, {40, 20}}}};
    QSignalSpy changed(&canvas, &HandwritingCanvasView::strokesChanged);
    PaintCounter counter;
    canvas.installEventFilter(&counter);
    flushPaints();
    counter.paints = 0;

    canvas.setStrokes(two);
    flushPaints();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(canvas.strokes(), two);

    canvas.setStrokes(two);
    flushPaints();
    EXPECT_EQ(counter.paints, 1);

    canvas.setStrokes({two.first()}); // an undo
    flushPaints();
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(changed.count(), 0); // only drawing announces
}

TEST_F(HandwritingCanvasTest, DrawsInkDotsAndTheCtrlRing)
{
    canvas.setStrokes({HandwritingStroke{{{100, 60}, {200, 60}}}, HandwritingStroke{{{300, 60}}},
                       HandwritingStroke{{{400, 60}, {400, 60}}}});
    const QColor base = Style::textBackground();
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 48;
    };
    auto dark = [](QColor c) { return qGray(c.rgb()) < 90; };
    auto at = [&](int x, int y) { return canvas.grab().toImage().pixelColor(x, y); };
    EXPECT_TRUE(dark(at(150, 60)));
    EXPECT_TRUE(dark(at(300, 60)));
    EXPECT_TRUE(dark(at(400, 60))); // a stroke that never moved is a dot too
    EXPECT_TRUE(near(at(150, 200), base));
    EXPECT_TRUE(near(at(1, 124), base));

    ctrl(true);
    EXPECT_FALSE(near(at(1, 124), base));
    ctrl(false);
    EXPECT_TRUE(near(at(1, 124), base));
}

} // namespace
