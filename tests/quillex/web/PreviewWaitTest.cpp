// The live preview while a formula takes long to typeset. MathJax typesets in one go, and the
// page neither runs script nor paints meanwhile: the indicator laid over the view says that
// the formula is on its way, and goes once the page shows it or says it gave it up. A formula
// the page answers at once never shows it.
#include "l10n/L10n.h"
#include "render/PreviewBusyIndicator.h"
#include "render/PreviewController.h"
#include "ui/Spinner.h"
#include "web/MathPreviewView.h"

#include "L10nTestSupport.h"
#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedLayout>

namespace {

// Counts the times a widget was shown.
class ShowCounter : public QObject
{
public:
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        shows += event->type() == QEvent::Show;
        return false;
    }
};

class PreviewWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the preview pane stacks them: the view, and the indicator over it.
        auto* stack = new QStackedLayout(&body);
        stack->setStackingMode(QStackedLayout::StackAll);
        view = new MathPreviewView(&controller, &body);
        stack->addWidget(view);
        indicator = new PreviewBusyIndicator(controller, &body);
        stack->addWidget(indicator);
        body.resize(340, 400);
        body.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isReady(); }, webHungMs));
        // A page's first typeset is its slowest (MathJax sets itself up): not the one measured.
        controller.render(QStringLiteral("x"), PreviewController::Timing::now);
        ASSERT_TRUE(shown());
        indicator->installEventFilter(&counter);
    }

    // Waits until the page has shown what it was last given.
    bool shown() { return QTest::qWaitFor([&] { return !controller.isWaitingForPage(); }, webHungMs); }

    bool pageShows(const QString& condition) { return evaluate(view->page(), condition).toBool(); }

    // What the user reads on the preview now: the indicator's words, as a screen reader does.
    QString announced() const
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(indicator);
        if (!accessible || accessible->state().invisible)
            return QString();
        return accessible->text(QAccessible::Name);
    }

    bool overTheView() const
    {
        const QObjectList children = body.children();
        return children.indexOf(indicator) > children.indexOf(view);
    }

    PreviewController controller;
    QWidget body;
    MathPreviewView* view = nullptr;
    PreviewBusyIndicator* indicator = nullptr;
    ShowCounter counter;
};

const QString formulaDrawn = QStringLiteral("!!document.querySelector('#math svg') && "
                                            "!document.getElementById('math').classList.contains('rendering')");

QString tooLongWords()
{
    return QStringLiteral("document.getElementById('math').textContent === ")
        + PreviewController::jsLiteral(L(QStringLiteral("公式太长，无法预览")));
}

} // namespace

TEST_F(PreviewWaitTest, AFormulaAnsweredAtOnceNeverShowsTheWait)
{
    QSignalSpy slow(&controller, &PreviewController::slowChanged);
    for (const QString& tex : {QStringLiteral("\\frac{a}{b}"), QStringLiteral("x^2+y^2=z^2"), QString(),
                               QString(PreviewController::longestFormula + 1, QLatin1Char('x'))}) {
        controller.render(tex, PreviewController::Timing::now);
        ASSERT_TRUE(shown()) << tex.left(12).toStdString();
    }
    EXPECT_EQ(slow.count(), 0);
    EXPECT_EQ(counter.shows, 0) << "the indicator flashed";
    EXPECT_FALSE(indicator->isVisible());
}

// 9,999 characters: a second or more of MathJax on any machine.
TEST_F(PreviewWaitTest, ALongFormulaShowsTheWaitUntilThePageShowsIt)
{
    const QString formula = QStringLiteral("a") + QStringLiteral("+a").repeated(4999);
    controller.render(formula, PreviewController::Timing::now);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isVisible() || !controller.isWaitingForPage(); }, webHungMs));
    ASSERT_TRUE(indicator->isVisible()) << "the page showed it before the wait was shown";
    EXPECT_TRUE(overTheView());
    EXPECT_TRUE(indicator->spinner()->isSpinning());
    EXPECT_EQ(announced(), L(QStringLiteral("正在排版公式…")));
    EXPECT_TRUE(indicator->label()->isVisible());

    ASSERT_TRUE(shown());
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_EQ(announced(), QString());
    // The formula, or on a machine too slow for its time the words that say it was given up.
    EXPECT_TRUE(pageShows(formulaDrawn) || pageShows(tooLongWords()));
}

// A typeset that never ends (what a formula too long for MathJax looks like from outside):
// the wait lasts through the give-up and the page coming back, until it says so.
TEST_F(PreviewWaitTest, AGivenUpFormulaShowsTheWaitUntilThePageSaysSo)
{
    ASSERT_TRUE(evaluate(view->page(), QStringLiteral("MathJax.typesetPromise = function () { for (;;) {} }; true")).toBool());
    QSignalSpy gaveUp(&controller, &PreviewController::gaveUp);
    controller.render(QStringLiteral("b"), PreviewController::Timing::now);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isVisible(); }, webHungMs));
    EXPECT_EQ(announced(), L(QStringLiteral("正在排版公式…")));

    ASSERT_TRUE(shown());
    EXPECT_EQ(gaveUp.count(), 1);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_TRUE(pageShows(tooLongWords()));

    // In the language in force.
    LanguageScope english(ResolvedLanguage::en);
    indicator->retranslate();
    controller.render(QStringLiteral("c"), PreviewController::Timing::now);
    EXPECT_EQ(indicator->label()->text(), QStringLiteral("Typesetting the formula…"));
    ASSERT_TRUE(shown());
    EXPECT_TRUE(pageShows(formulaDrawn));
}
