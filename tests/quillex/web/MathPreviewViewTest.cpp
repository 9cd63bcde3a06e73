// The live preview: PreviewController driving the web layer's view of the page
// (MathPreviewView), and the offscreen renderer beside it.
#include "l10n/L10n.h"
#include "render/PreviewController.h"
#include "web/FormulaRenderer.h"
#include "web/MathPreviewView.h"
#include "web/StandardWebLayer.h"
#include "web/WebPreviewSurface.h"

#include "L10nTestSupport.h"
#include "PreviewScripts.h"
#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <csignal>
#include <memory>

namespace {

class PreviewControllerTest : public ::testing::Test
{
protected:
    void openView()
    {
        view = std::make_unique<MathPreviewView>(&controller);
        view->resize(480, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isReady(); }, webHungMs));
    }

    // Waits out the pause after the last edit: anything due has been sent then.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isWaitingToRender(); }, webHungMs));
    }

    PreviewController controller;
    std::unique_ptr<MathPreviewView> view;
};

} // namespace

TEST_F(PreviewControllerTest, TextGivenBeforeThePageLoadedIsSentOnceItHas)
{
    QSignalSpy spy(&controller, &PreviewController::scriptSent);
    controller.render(QStringLiteral("a"));
    controller.render(QStringLiteral("x^2"));
    settle();
    EXPECT_EQ(spy.count(), 0);

    openView();
    settle();
    EXPECT_EQ(sent(spy), (QStringList{pushTexts(), kPushDefault, applyScript(PreviewStyle::standard(), QStringLiteral("x^2"))}));
    EXPECT_EQ(controller.lastTeX(), QStringLiteral("x^2"));
    EXPECT_TRUE(waitForScript(view->page(), QStringLiteral("!!document.querySelector('#math use[data-c=\"1D465\"]')")));
}

TEST_F(PreviewControllerTest, ATextSetWholeIsSentAtOnceAndEndsThePause)
{
    openView();
    QSignalSpy spy(&controller, &PreviewController::scriptSent);
    controller.render(QStringLiteral("a"));
    EXPECT_TRUE(controller.isWaitingToRender());
    EXPECT_EQ(spy.count(), 0);

    controller.render(QStringLiteral("x^2"), PreviewController::Timing::now);
    EXPECT_FALSE(controller.isWaitingToRender()) << "the typed text it replaces is not sent after it";
    EXPECT_EQ(sent(spy), QStringList{applyScript(PreviewStyle::standard(), QStringLiteral("x^2"))});
    EXPECT_TRUE(waitForScript(view->page(), QStringLiteral("!!document.querySelector('#math use[data-c=\"1D465\"]')")));
}

// A page that takes no render at all (here a script that never returns) is taken for hung:
// its render process is ended and the page loaded again for the newest text.
TEST_F(PreviewControllerTest, APageThatTakesNoRenderIsLoadedAgainForTheNewestText)
{
    openView();
    controller.render(QStringLiteral("a"), PreviewController::Timing::now);
    ASSERT_TRUE(waitForScript(view->page(), QStringLiteral("!!document.querySelector('#math use[data-c=\"1D44E\"]')")));
    const qint64 pid = view->page()->renderProcessPid();
    // What a typeset of a long formula looks like from outside: a script that does not return.
    view->page()->runJavaScript(QStringLiteral("for (;;) {}"));

    controller.render(QStringLiteral("b"), PreviewController::Timing::now);
    ASSERT_TRUE(waitForScript(view->page(), QStringLiteral("!!document.querySelector('#math use[data-c=\"1D44F\"]')"), 20000));
    EXPECT_NE(view->page()->renderProcessPid(), pid);
    EXPECT_EQ(controller.lastTeX(), QStringLiteral("b"));
}

TEST_F(PreviewControllerTest, ABurstOfEditsRendersOnlyTheLastText)
{
    openView();
    settle();
    QSignalSpy spy(&controller, &PreviewController::scriptSent);
    controller.render(QStringLiteral("a"));
    controller.render(QStringLiteral("b"));
    controller.render(QStringLiteral("c"));
    EXPECT_EQ(spy.count(), 0) << "nothing before the pause";
    settle();
    EXPECT_EQ(sent(spy), QStringList{applyScript(PreviewStyle::standard(), QStringLiteral("c"))});
}

TEST_F(PreviewControllerTest, StyleChangesTypesetAgainOnlyWhenTheLaTeXChanges)
{
    openView();
    settle();
    QSignalSpy spy(&controller, &PreviewController::scriptSent);

    controller.setStyle(PreviewStyle::standard());
    EXPECT_EQ(spy.count(), 0) << "the same style sends nothing";

    PreviewStyle bold = PreviewStyle::standard();
    bold.lettersBold = true;
    controller.setStyle(bold);
    EXPECT_EQ(sent(spy), QStringList{QStringLiteral("window.setStyle(") + bold.jsOptions() + QStringLiteral(");")})
        << "nothing was ever rendered: a style push only";

    controller.render(QStringLiteral("x+1"));
    settle();
    spy.clear();
    PreviewStyle big = bold;
    big.fontSize = 30;
    big.colorHex = QStringLiteral("#D32F2F");
    big.digitsItalic = true;
    controller.setStyle(big);
    EXPECT_EQ(sent(spy), QStringList{QStringLiteral("window.setStyle(") + big.jsOptions() + QStringLiteral(");")});

    spy.clear();
    PreviewStyle upright = big;
    upright.lettersBold = false;
    upright.lettersItalic = false;
    controller.setStyle(upright);
    EXPECT_EQ(sent(spy), (QStringList{QStringLiteral("window.setStyle(") + upright.jsOptions() + QStringLiteral(");"),
                                      applyScript(upright, QStringLiteral("x+1"))}));
    EXPECT_TRUE(applyScript(upright, QStringLiteral("x+1")).contains(QLatin1String("\\\\mathrm{x}")));
}

TEST_F(PreviewControllerTest, AttachingTheSameViewAgainLoadsNothing)
{
    openView();
    QSignalSpy loads(view->page(), &QWebEnginePage::loadStarted);
    controller.attach(view->surface());
    // A load would have started before the page answers a script sent after it.
    EXPECT_EQ(evaluate(view->page(), QStringLiteral("1 + 1")).toInt(), 2);
    EXPECT_EQ(loads.count(), 0);
}

TEST_F(PreviewControllerTest, MathMLComesFromThePreviewPage)
{
    const auto early = controller.mathML(QStringLiteral("x"));
    ASSERT_TRUE(early.isFinished()) << "before the page is ready: at once";
    EXPECT_EQ(early.result(), QString());

    openView();
    const auto mml = controller.mathML(QStringLiteral("\\frac{a}{b}"));
    ASSERT_TRUE(waitFor(mml));
    EXPECT_TRUE(mml.result().contains(QLatin1String("<mfrac>"))) << mml.result().toStdString();
    EXPECT_TRUE(mml.result().contains(QLatin1String("display=\"block\"")));
}

TEST_F(PreviewControllerTest, SnapshotIsAPictureOfTheFormula)
{
    const auto early = controller.snapshot();
    ASSERT_TRUE(early.isFinished());
    EXPECT_TRUE(early.result().isNull());

    openView();
    controller.render(QStringLiteral("\\int_0^1 x^2\\,dx = \\frac{1}{3}"));
    ASSERT_TRUE(waitForScript(view->page(), QStringLiteral("!!document.querySelector('#math svg') && "
                                                          "!document.getElementById('math').classList.contains('rendering')")));
    const auto shot = controller.snapshot();
    ASSERT_TRUE(waitFor(shot));
    const QImage image = shot.result();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), view->size() * view->devicePixelRatioF());
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 && qAlpha(image.pixel(x, y)) > 200;
    EXPECT_GT(dark, 200) << "the formula is drawn";
    if (const QByteArray out = qgetenv("QUILLEX_SNAPSHOT_OUT"); !out.isEmpty())
        image.save(QString::fromLocal8Bit(out));
}

// The page comes back by itself after its render process died and shows the formula again;
// a text MathJax cannot finish in its time is given up and said to be too long; through
// both the editor keeps the keyboard (the web engine focuses a page that comes back).
TEST_F(PreviewControllerTest, ThePageComesBackAndGivesUpWhileTheEditorKeepsTheKeyboard)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new QLineEdit(&window);
    layout->addWidget(editor);
    auto* preview = new MathPreviewView(&controller, &window);
    layout->addWidget(preview);
    window.resize(480, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isReady(); }, webHungMs));
    const QString shownA = QStringLiteral("!!document.querySelector('#math use[data-c=\"1D44E\"]')");
    controller.render(QStringLiteral("a"), PreviewController::Timing::now);
    ASSERT_TRUE(waitForScript(preview->page(), shownA));

    const qint64 pid = preview->page()->renderProcessPid();
    QSignalSpy died(preview->page(), &QWebEnginePage::renderProcessTerminated);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(died.wait(webHungMs));
    ASSERT_TRUE(waitForScript(preview->page(), shownA)) << "back without an edit";
    EXPECT_NE(preview->page()->renderProcessPid(), pid);
    EXPECT_EQ(window.focusWidget(), editor);

    // What a formula too long for MathJax looks like from outside: a typeset that never ends.
    ASSERT_TRUE(evaluate(preview->page(), QStringLiteral("MathJax.typesetPromise = function () { for (;;) {} }; true")).toBool());
    QSignalSpy gaveUp(&controller, &PreviewController::gaveUp);
    QSignalSpy scripts(&controller, &PreviewController::scriptSent);
    controller.render(QStringLiteral("b"), PreviewController::Timing::now);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gaveUp.count() == 1; }, webHungMs));
    EXPECT_EQ(gaveUp.at(0).at(0).toString(), QStringLiteral("b"));
    ASSERT_TRUE(waitForScript(preview->page(), QStringLiteral("document.getElementById('math').textContent === ")
                                                + PreviewController::jsLiteral(L(QStringLiteral("公式太长，无法预览")))));
    EXPECT_TRUE(controller.showsTooLong());
    EXPECT_EQ(rendersOf(sent(scripts), QStringLiteral("b")), 1) << "not sent again to the page that came back";
    EXPECT_EQ(window.focusWidget(), editor);

    controller.render(QStringLiteral("c"), PreviewController::Timing::now);
    ASSERT_TRUE(waitForScript(preview->page(), QStringLiteral("!!document.querySelector('#math use[data-c=\"1D450\"]')")));
    EXPECT_FALSE(controller.showsTooLong());
    EXPECT_EQ(window.focusWidget(), editor);
}

// The offscreen renderer's page lives in the preview's renderer process; when that process
// dies, both come back on their next use.
TEST_F(PreviewControllerTest, ThePreviewAndTheOffscreenRendererShareOneProcess)
{
    openView();
    FormulaRenderer renderer;
    const auto first = renderer.render(QStringLiteral("x"), 4.0);
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(first.result());
    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(renderer.renderProcessPid(), pid);

    QSignalSpy died(view->page(), &QWebEnginePage::renderProcessTerminated);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(died.wait(5000));
    controller.render(QStringLiteral("b"));
    ASSERT_TRUE(waitForScript(view->page(), QStringLiteral("!!document.querySelector('#math use[data-c=\"1D44F\"]')")));
    const auto again = renderer.render(QStringLiteral("y"), 4.0);
    ASSERT_TRUE(waitFor(again));
    ASSERT_TRUE(again.result());
    EXPECT_TRUE(again.result()->svg.contains(QLatin1String("data-c=\"1D466\"")));
}

// What the preview shows when it gives a formula up: its words, whatever ended the typeset;
// the preview is never left blank.
namespace {

const QString tooLongShown = QStringLiteral("document.getElementById('math').textContent === ");

QString tooLongWords()
{
    return tooLongShown + PreviewController::jsLiteral(L(QStringLiteral("公式太长，无法预览")));
}

// A long formula MathJax typesets in a second or two: 9,999 characters.
QString longSum(int terms = 5000)
{
    return QStringLiteral("a") + QStringLiteral("+a").repeated(terms - 1);
}

} // namespace

// The render process ends while the page typesets a formula it had already come back for:
// the formula is given up and the page comes back to say so.
TEST_F(PreviewControllerTest, AFormulaWhoseTypesetEndsTheProcessAfterItCameBackIsSaidToBeGivenUp)
{
    openView();
    controller.render(QStringLiteral("a"), PreviewController::Timing::now);
    const QString shownA = QStringLiteral("!!document.querySelector('#math use[data-c=\"1D44E\"]')");
    ASSERT_TRUE(waitForScript(view->page(), shownA));
    qint64 pid = view->page()->renderProcessPid();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->page()->renderProcessPid() != pid; }, webHungMs));
    ASSERT_TRUE(waitForScript(view->page(), shownA)) << "back with its formula";

    // The same formula typeset again (bold letters rewrite it) and its process gone meanwhile.
    ASSERT_TRUE(evaluate(view->page(), QStringLiteral("MathJax.typesetPromise = function () { for (;;) {} }; true")).toBool());
    QSignalSpy started(view->surface(), &PreviewSurface::typesetStarted);
    QSignalSpy gaveUp(&controller, &PreviewController::gaveUp);
    PreviewStyle bold = PreviewStyle::standard();
    bold.lettersBold = true;
    controller.setStyle(bold);
    ASSERT_TRUE(started.wait(webHungMs));
    pid = view->page()->renderProcessPid();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gaveUp.count() == 1; }, webHungMs));
    EXPECT_TRUE(waitForScript(view->page(), tooLongWords())) << "not a dead, empty view";
}

// The offscreen renderer (Word's picture, an SVG copy) gives up a formula and ends the render
// process it shares with the preview: the preview says so rather than typesetting it again
// into a new process, which the renderer would end again.
TEST_F(PreviewControllerTest, AFormulaTheOffscreenRendererGivesUpIsSaidToBeGivenUp)
{
    QWidget* made = StandardWebLayer::instance().makePreviewView(controller, nullptr);
    view.reset(qobject_cast<MathPreviewView*>(made));
    ASSERT_TRUE(view);
    view->resize(480, 200);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isReady(); }, webHungMs));
    FormulaRenderer& renderer = FormulaRenderer::shared();
    const auto warm = renderer.render(QStringLiteral("x"), 30);
    ASSERT_TRUE(waitFor(warm));
    ASSERT_TRUE(warm.result());

    QSignalSpy rendererGaveUp(&renderer, &FormulaRenderer::gaveUp);
    QSignalSpy scripts(&controller, &PreviewController::scriptSent);
    const QString formula = longSum();
    const auto picture = renderer.render(formula, 0.05);
    controller.render(formula, PreviewController::Timing::now);
    ASSERT_TRUE(waitFor(picture));
    EXPECT_FALSE(picture.result());
    ASSERT_EQ(rendererGaveUp.count(), 1);
    EXPECT_TRUE(waitForScript(view->page(), tooLongWords()));
    EXPECT_LE(rendersOf(sent(scripts), formula), 1) << "not sent again to the page that came back";
}

// A formula far wider than the preview shrinks to fit only down to the size of the page's
// own small words, then scrolls sideways: shrunk to a hairline it looked like no preview.
TEST_F(PreviewControllerTest, AFormulaWiderThanThePreviewStaysReadable)
{
    openView();
    QSignalSpy gaveUp(&controller, &PreviewController::gaveUp);
    // 400 times the view's width at full size, typeset within a second.
    controller.render(longSum(2500), PreviewController::Timing::now);
    const QString drawn = QStringLiteral("(function () { var s = document.querySelector('#math svg');"
                                         " return !!s && !document.getElementById('math').classList.contains('rendering'); })()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gaveUp.count() > 0 || evaluate(view->page(), drawn, 10000).toBool(); }, webHungMs));
    if (gaveUp.count() > 0) {
        // A slow machine runs out of the typesetting time: then the preview says so.
        EXPECT_TRUE(waitForScript(view->page(), tooLongWords()));
        return;
    }
    // Drawn width against its own width in ex, measured where it is drawn.
    const double scale = evaluate(view->page(), QStringLiteral(
        "(function () { var c = document.querySelector('#math mjx-container'), s = c.querySelector('svg');"
        " var ex = document.createElement('span'); ex.style.cssText = 'display:inline-block;width:1ex;height:0';"
        " c.appendChild(ex); var px = ex.getBoundingClientRect().width; ex.remove();"
        " return s.getBoundingClientRect().width / (parseFloat(s.getAttribute('width')) * px); })()")).toDouble();
    EXPECT_NEAR(scale, 13.0 / PreviewStyle::standard().fontSize, 0.01) << "as large as 13 px words";
    EXPECT_GT(evaluate(view->page(), QStringLiteral("document.getElementById('math').scrollWidth")).toInt(), view->width())
        << "the rest lies sideways";
    // Drawn from its start, at the page's left margin (16 px).
    const auto shot = controller.snapshot();
    ASSERT_TRUE(waitFor(shot));
    const QImage image = shot.result().convertToFormat(QImage::Format_ARGB32);
    int firstInk = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < std::min(firstInk, image.width()); ++x)
            if (qAlpha(image.pixel(x, y)) > 100 && qGray(image.pixel(x, y)) < 128)
                firstInk = x;
    EXPECT_LT(firstInk / image.devicePixelRatio(), 24) << "from its start";

    // A short formula still shrinks nothing and stays within the view.
    controller.render(QStringLiteral("x^2"), PreviewController::Timing::now);
    ASSERT_TRUE(waitForScript(view->page(), QStringLiteral("!!document.querySelector('#math use[data-c=\"32\"]')")));
    EXPECT_LE(evaluate(view->page(), QStringLiteral("document.getElementById('math').scrollWidth")).toInt(), view->width());
}

// The page's own words follow the interface language, also while they are shown.
TEST_F(PreviewControllerTest, ThePagesWordsFollowTheInterfaceLanguage)
{
    LanguageScope english(ResolvedLanguage::en);
    openView();
    // The page is loaded with its words, for what it shows before the program can send them.
    const QUrlQuery loadedWith(view->page()->url());
    EXPECT_EQ(loadedWith.queryItemValue(QStringLiteral("placeholder"), QUrl::FullyDecoded),
              QStringLiteral("Type LaTeX on the left to see it here"));
    EXPECT_EQ(loadedWith.queryItemValue(QStringLiteral("tooLong"), QUrl::FullyDecoded),
              QStringLiteral("The formula is too long to preview"));
    const QString shown = QStringLiteral("document.getElementById('math').textContent");
    controller.render(QStringLiteral("x"));
    settle();
    controller.render(QString());
    EXPECT_TRUE(waitForScript(view->page(), shown + QStringLiteral(" === 'Type LaTeX on the left to see it here'")));

    const QString tooLong(PreviewController::longestFormula + 1, QLatin1Char('x'));
    controller.render(tooLong);
    EXPECT_TRUE(waitForScript(view->page(), shown + QStringLiteral(" === 'The formula is too long to preview'")));

    L10nStore::shared().set(ResolvedLanguage::zhHans);
    controller.retranslate();
    EXPECT_TRUE(waitForScript(view->page(), shown + QStringLiteral(" === '公式太长，无法预览'")));
    controller.render(QString());
    EXPECT_TRUE(waitForScript(view->page(), shown + QStringLiteral(" === '在左侧输入 LaTeX，这里实时预览'")));
}
