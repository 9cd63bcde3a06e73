// The handwriting road on a real X display: the editor pane's handwriting button opens the
// pad, strokes are drawn with real pointer and Ctrl key input, recognised by the fast engine
// with a synthetic Texo model and inserted into the editor.

#include "ScratchStores.h"
#include "TestEnvironment.h"
#include "TestModels.h"
#include "XInput.h"
#include "editor/FormulaEditorController.h"
#include "editor/FormulaEditorView.h"
#include "editor/FormulaTextView.h"
#include "editor/HandwritingCanvasView.h"
#include "editor/HandwritingPadLauncher.h"
#include "editor/HandwritingPadView.h"
#include "model/AppModel.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A pause never ends a stroke: between two xdotool steps a busy machine can pass the idle
// delay, and the stroke written here is ended by Ctrl going up.
class NoIdleTimer : public HandwritingCanvasView::IdleTimer
{
public:
    void start(std::chrono::milliseconds, std::function<void()>) override {}
    void stop() override {}
};

// Ids of the test vocabulary: x ^ 2 + \alpha, then the end.
const TestModels::Ids formulaIds = {9, 13, 10, 11, 15, 2};

class HandwritingEndToEndTest : public ::testing::Test, protected ScratchStores
{
protected:
    void SetUp() override
    {
        if (!XInput::available())
            SKIP_WITHOUT_TOOL() << "needs an X display and xdotool";
        L10nSettings::shared().overrideForLaunch(AppLanguage::zhHans);
        QDir(TestEnvironment::modelDir() + QStringLiteral("/texo")).removeRecursively();
        TestModels::texoPair(TestEnvironment::modelDir() + QStringLiteral("/texo"), formulaIds);
        settings.setEngine(EngineKind::texo);
        settings.setApiKey(QString());
        model = std::make_unique<AppModel>(settings, history);

        model->setLatex(QStringLiteral("2x"));
        window.resize(760, 560);
        auto* layout = new QVBoxLayout(&window);
        controller = new FormulaEditorController(&window);
        pane = new FormulaEditorView(*model, *controller, &window);
        layout->addWidget(pane);
        launcher = HandwritingPadLauncher::attach(*pane, *model, *controller);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        controller->textView()->moveCursor(QTextCursor::End);
    }

    void TearDown() override { XInput::xdotool({"keyup", "ctrl"}); }

    // A canvas point on the screen (xdotool speaks in pixels of the one screen at 0,0).
    QPoint screen(QPointF canvasPoint) const
    {
        return pad->canvas()->mapToGlobal(canvasPoint.toPoint()) * pad->devicePixelRatio();
    }
    QStringList moveTo(QPointF canvasPoint) const
    {
        const QPoint p = screen(canvasPoint);
        return {"mousemove", QString::number(p.x()), QString::number(p.y())};
    }
    // Moves in steps of a few points from `from` to `to` (the first point included).
    QStringList path(QPointF from, QPointF to) const
    {
        QStringList args;
        const int steps = 12;
        for (int i = 0; i <= steps; ++i)
            args << moveTo(from + (to - from) * i / steps);
        return args;
    }
    void drag(QPointF from, QPointF to)
    {
        ASSERT_TRUE(XInput::xdotool(moveTo(from) + QStringList{"mousedown", "1"} + path(from, to)
                                    + QStringList{"mouseup", "1"}));
    }
    void click(QWidget* widget)
    {
        const QPoint p = widget->mapToGlobal(widget->rect().center()) * widget->devicePixelRatio();
        ASSERT_TRUE(XInput::xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"}));
    }
    // A screenshot of the display into QUILLEX_HANDWRITING_SHOT_DIR, when it is set.
    void shoot(const char* name)
    {
        const QByteArray dir = qgetenv("QUILLEX_HANDWRITING_SHOT_DIR");
        if (dir.isEmpty())
            return;
        pad->repaint();
        QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(dir) + u'/' + QLatin1String(name) + ".png"});
    }
    template <typename T>
    T* part(const char* name) const
    {
        return pad->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<AppModel> model;
    QWidget window;
    FormulaEditorController* controller = nullptr;
    FormulaEditorView* pane = nullptr;
    HandwritingPadLauncher* launcher = nullptr;
    QPointer<HandwritingPadView> pad;
};

} // namespace

TEST_F(HandwritingEndToEndTest, DrawnInkIsRecognisedAndInserted)
{
    click(pane->handwritingButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->pad() != nullptr; }, 5000));
    pad = launcher->pad();
    pad->canvas()->setIdleTimer(std::make_unique<NoIdleTimer>());
    EXPECT_EQ(pad->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pad.data()));
    pad->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pad.data()));

    // An "x" dragged with the button held.
    drag({80, 80}, {140, 160});
    drag({140, 80}, {80, 160});
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->strokes().size() == 2; }, 5000));

    // A "-" written with Ctrl held and no button, one step at a time (the window system
    // may merge quick moves); Ctrl going up ends the stroke.
    ASSERT_TRUE(XInput::xdotool(moveTo({190, 120}) + QStringList{"keydown", "ctrl"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pad->canvas()->hoverWriting(); }, 5000));
    for (int i = 0; i <= 10; ++i) {
        ASSERT_TRUE(XInput::xdotool(moveTo({200.0 + 5 * i, 120})));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pad->canvas()->current() && pad->canvas()->current()->points.size() == i + 1; }, 5000))
            << "step " << i;
    }
    ASSERT_TRUE(XInput::xdotool({"keyup", "ctrl"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad->canvas()->hoverWriting(); }, 5000));
    ASSERT_EQ(launcher->strokes().size(), 3);
    EXPECT_EQ(launcher->strokes().last().points.size(), 11);

    shoot("pad-ink");

    click(part<QAbstractButton>("recognize"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pad->recognized().isEmpty(); }, 30000))
        << model->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(pad->recognized(), QStringLiteral("x^2+\\alpha"));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("手写公式已识别，插入编辑区即可继续编辑"));
    // Handwriting adds no history entry of its own (the typed note may be saved meanwhile).
    for (const HistoryItem& item : history.items()) {
        EXPECT_NE(item.latex, pad->recognized());
        EXPECT_FALSE(item.imageFile.has_value());
    }

    shoot("pad-result");

    click(part<QAbstractButton>("insert"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pad.isNull(); }, 5000));
    // Spaced against the "x" before it; the model's LaTeX follows the editor.
    EXPECT_EQ(controller->textView()->text(), QStringLiteral("2x x^2+\\alpha"));
    EXPECT_EQ(model->latex(), QStringLiteral("2x x^2+\\alpha"));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("已插入手写公式"));

    // Opening again shows the same ink.
    click(pane->handwritingButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher->pad() != nullptr; }, 5000));
    pad = launcher->pad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pad.data()));
    EXPECT_EQ(pad->canvas()->strokes().size(), 3);
}
