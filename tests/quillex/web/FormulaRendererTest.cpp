#include "web/FormulaRenderer.h"

#include "WebTestSupport.h"

#include "core/Log.h"
#include "render/FormulaImage.h"
#include "render/PreviewAssets.h"
#include "render/PreviewController.h"
#include "web/PreviewPage.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>

#include <csignal>
#include <memory>

namespace {

// The budget of the tests that are not about the budget: a loaded machine never runs it out.
constexpr double ampleBudget = 30;

FormulaRenderer::Result renderNow(FormulaRenderer* renderer, const QString& latex, double timeout = ampleBudget,
                                  const QString& typed = QString())
{
    const auto future = renderer->render(latex, timeout, typed);
    EXPECT_TRUE(waitFor(future)) << latex.toStdString();
    return future.isFinished() && future.resultCount() > 0 ? future.result() : FormulaRenderer::Result();
}

// Renders once the page has loaded. A page still loading when the renderer stops waiting
// for it gives nothing, and a cold page on a busy machine can take longer than that wait:
// asking again waits on the same page, until it answers or the test is deemed hung.
FormulaRenderer::Result renderWhenLoaded(FormulaRenderer* renderer, const QString& latex)
{
    QElapsedTimer hung;
    hung.start();
    FormulaRenderer::Result r;
    while (!r && !hung.hasExpired(webHungMs)) {
        const auto future = renderer->render(latex, ampleBudget);
        if (!waitFor(future))
            break;
        r = future.result();
    }
    return r;
}

// One renderer, its page loaded once, for every test of the suite: loading MathJax is what
// takes the time.
class FormulaRendererTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        shared = new FormulaRenderer;
        (void)renderWhenLoaded(shared, QStringLiteral("x"));
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    FormulaRenderer::Result renderNow(const QString& latex, double timeout = ampleBudget, const QString& typed = QString())
    {
        return ::renderNow(renderer, latex, timeout, typed);
    }

    static inline FormulaRenderer* shared = nullptr;
    FormulaRenderer* const renderer = shared;
};

// A renderer of its own, for what happens before its page exists.
class NewFormulaRendererTest : public ::testing::Test
{
protected:
    std::unique_ptr<FormulaRenderer> renderer = std::make_unique<FormulaRenderer>();
};

QString logText()
{
    QFile f(WordBridge::logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

double number(const QString& svg, const QString& pattern)
{
    return QRegularExpression(pattern).match(svg).captured(1).toDouble();
}

} // namespace

TEST_F(FormulaRendererTest, RendersEveryExtensionTheEditorOffersWithConsistentMetrics)
{
    for (const char* latex : {"x", "x^2", "\\ce{H2O}", "\\cancel{x}", "\\begin{CD}A @>>> B\\end{CD}", "\\boldsymbol{x}",
                              "\\color{red}{x}", "\\left|\\frac{1}{2}\\right|"}) {
        SCOPED_TRACE(latex);
        const auto r = renderNow(QString::fromUtf8(latex));
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->svg.contains(QLatin1String("data-mjx-error"))) << "typeset without an error box";

        // The measured size follows the SVG's own geometry (font metrics vary, ratios do not).
        const QRegularExpression viewBox(QStringLiteral(R"x(viewBox="[-\d.]+ [-\d.]+ ([\d.]+) ([\d.]+)")x"));
        const auto vb = viewBox.match(r->svg);
        ASSERT_TRUE(vb.hasMatch());
        EXPECT_NEAR(r->widthEm / r->heightEm, vb.captured(1).toDouble() / vb.captured(2).toDouble(),
                    0.01 * r->widthEm / r->heightEm);
        const double widthEx = number(r->svg, QStringLiteral(R"x(width="([\d.]+)ex")x"));
        const double heightEx = number(r->svg, QStringLiteral(R"x(height="([\d.]+)ex")x"));
        const double alignEx = std::abs(number(r->svg, QStringLiteral(R"x(vertical-align:\s*(-?[\d.]+)ex)x")));
        const double exEm = r->widthEm / widthEx;
        EXPECT_NEAR(r->heightEm / heightEx, exEm, 0.01 * exEm);
        EXPECT_NEAR(r->depthEm, alignEx * exEm, 0.01 * r->heightEm);
        EXPECT_GE(r->depthEm, 0);
        // The box ends at the stated depth: no padding below the formula moves it off its baseline.
        const double bottomUnits = vb.captured(0).section(QLatin1Char(' '), 1, 1).toDouble() + vb.captured(2).toDouble();
        EXPECT_NEAR(bottomUnits * heightEx / vb.captured(2).toDouble(), alignEx, 0.05) << vb.captured(0).toStdString();

        const QString flat = FormulaImage::flatSVG(*r, QStringLiteral("#000000"));
        EXPECT_FALSE(flat.contains(QLatin1String("<use")));
        EXPECT_FALSE(flat.contains(QLatin1String("<defs")));
        EXPECT_FALSE(flat.contains(QLatin1String("currentColor")));
        const auto png = FormulaImage::png(flat, 11, 4);
        ASSERT_TRUE(png);
        const QImage image = QImage::fromData(*png, "PNG");
        EXPECT_EQ(image.size(), QSize(int(std::lround(r->widthEm * 44)), int(std::lround(r->heightEm * 44))));
    }
}

TEST_F(FormulaRendererTest, ServesRendersInTheOrderTheyWereAsked)
{
    const QStringList formulas = {QStringLiteral("x"), QStringLiteral("\\frac{a}{b}"), QStringLiteral("\\sqrt{y}")};
    const QStringList markers = {QStringLiteral("data-c=\"1D465\""), QStringLiteral("data-mml-node=\"mfrac\""),
                                 QStringLiteral("data-mml-node=\"msqrt\"")};
    QList<QFuture<FormulaRenderer::Result>> futures;
    QStringList finished;
    for (int i = 0; i < formulas.size(); ++i) {
        futures << renderer->render(formulas[i], ampleBudget);
        futures.last().then(renderer, [&finished, i](const FormulaRenderer::Result&) {
            finished << QString::number(i);
        });
    }
    for (const auto& f : futures)
        ASSERT_TRUE(waitFor(f));
    (void)QTest::qWaitFor([&] { return finished.size() == 3; }, webHungMs);
    EXPECT_EQ(finished, (QStringList{"0", "1", "2"}));
    for (int i = 0; i < formulas.size(); ++i) {
        const auto r = futures[i].result();
        ASSERT_TRUE(r) << i;
        for (int j = 0; j < markers.size(); ++j)
            EXPECT_EQ(r->svg.contains(markers[j]), i == j) << "render " << i << " marker " << j;
    }
}

TEST_F(NewFormulaRendererTest, EmptyTextGivesNothingButPreparesThePage)
{
    EXPECT_EQ(renderer->renderProcessPid(), 0);
    EXPECT_FALSE(renderNow(renderer.get(), QString()));
    EXPECT_NE(renderer->renderProcessPid(), 0);
    EXPECT_TRUE(renderWhenLoaded(renderer.get(), QStringLiteral(" ")).has_value()) << "white space counts as text";
}

TEST_F(FormulaRendererTest, AZeroBudgetTimesOutAndLogsTheFirstFortyCharacters)
{
    ASSERT_TRUE(renderNow(QStringLiteral("y"))); // the page is ready
    // 45 characters of two code units each (e + combining acute): 40 characters are 80 units.
    QString latex;
    for (int i = 0; i < 45; ++i)
        latex += QStringLiteral("e\u0301");
    EXPECT_FALSE(renderNow(latex, 0));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("SVG 渲染超时：") + latex.left(80) + QLatin1Char('\n'))) << log.toStdString();

    EXPECT_TRUE(renderNow(QStringLiteral("z"))) << "the slot was released";

    // Given up for that text: asked for again, even with time enough, nothing is tried.
    const qint64 pid = renderer->renderProcessPid();
    EXPECT_FALSE(renderNow(latex));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("SVG 渲染放弃：") + latex.left(80) + QLatin1Char('\n')));
    EXPECT_EQ(renderer->renderProcessPid(), pid);
}

// A formula past the longest never reaches the page: MathJax would hold the render process
// (the preview's too) for minutes.
TEST_F(FormulaRendererTest, AFormulaPastTheLongestGivesNothingAtOnce)
{
    ASSERT_TRUE(renderNow(QStringLiteral("y")));
    const qint64 pid = renderer->renderProcessPid();
    const QString tooLong = QStringLiteral("x").repeated(PreviewController::longestFormula + 1);
    EXPECT_FALSE(renderNow(tooLong));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("SVG 渲染放弃：") + tooLong.left(40) + QLatin1Char('\n')));
    EXPECT_EQ(renderer->renderProcessPid(), pid);
    EXPECT_TRUE(renderNow(QStringLiteral("x").repeated(40)));
}

// A render that ran out of time may still be typesetting (a long formula keeps MathJax busy
// for minutes): the renders asked after it must not wait behind it.
TEST_F(FormulaRendererTest, ARenderOutOfTimeLeavesNoBusyPageBehind)
{
    ASSERT_TRUE(renderNow(QStringLiteral("y")));
    const qint64 pid = renderer->renderProcessPid();
    EXPECT_FALSE(renderNow(QStringLiteral("\\frac{a}{b}+").repeated(800), 0.5));
    const auto r = renderNow(QStringLiteral("z"), 20);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->svg.contains(QLatin1String("data-c=\"1D467\"")));
    EXPECT_NE(renderer->renderProcessPid(), pid);
}

TEST_F(FormulaRendererTest, AnErrorReportedByThePageGivesNothingWithoutALogLine)
{
    // An extension that is not there fails inside MathJax ("Can't load").
    const QString before = logText();
    EXPECT_FALSE(renderNow(QStringLiteral("\\require{nonexistent} x")));
    EXPECT_EQ(logText(), before);
}

// Upright or bold letters rewrite the text, and a rewriting can break where the typed text
// does not: the export then shows the typed text, as the preview does, never the rewriting.
TEST_F(FormulaRendererTest, ARestyledTextMarkedAsAnErrorRendersTheTypedText)
{
    const QString marked = QStringLiteral("data-mjx-error");
    const auto alone = renderNow(QStringLiteral("\\frac\\mathrm{ab}"));
    ASSERT_TRUE(alone);
    ASSERT_TRUE(alone->svg.contains(marked)) << "the rewriting alone is marked";

    const auto typed = renderNow(QStringLiteral("\\frac\\mathrm{ab}"), ampleBudget, QStringLiteral("\\frac ab"));
    ASSERT_TRUE(typed);
    EXPECT_FALSE(typed->svg.contains(marked));
    EXPECT_TRUE(typed->svg.contains(QLatin1String("data-c=\"1D44E\""))) << "italic a";

    // A rewriting that typesets is what is rendered.
    const auto upright = renderNow(QStringLiteral("\\mathrm{ab}"), ampleBudget, QStringLiteral("ab"));
    ASSERT_TRUE(upright);
    EXPECT_TRUE(upright->svg.contains(QLatin1String("data-c=\"61\"")));
    EXPECT_FALSE(upright->svg.contains(QLatin1String("data-c=\"1D44E\"")));

    // Both marked: the typed text's error, without a trace of the rewriting.
    const auto both = renderNow(QStringLiteral("\\mathrm{y}}"), ampleBudget, QStringLiteral("y}"));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->svg.contains(marked));
    EXPECT_FALSE(both->svg.contains(QLatin1String("mathrm")));
}

TEST_F(FormulaRendererTest, ADeadPageIsBuiltAgainOnTheNextRender)
{
    ASSERT_TRUE(renderNow(QStringLiteral("a")));
    const qint64 pid = renderer->renderProcessPid();
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    (void)QTest::qWaitFor([&] { return renderer->renderProcessPid() != pid; }, webHungMs);
    // The rebuilt page loads cold again.
    const auto r = renderWhenLoaded(renderer, QStringLiteral("b"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->svg.contains(QLatin1String("data-c=\"1D44F\"")));
    EXPECT_NE(renderer->renderProcessPid(), pid);
}

// A page of the live preview beside the renderer, in the render process they share.
struct BusyNeighbour
{
    // Loaded beside the renderer's page, once that has rendered: true when they share a process.
    bool loadBeside(FormulaRenderer* renderer)
    {
        const auto url = PreviewAssets::prepare();
        if (!url || !renderNow(renderer, QStringLiteral("y")))
            return false;
        QSignalSpy ready(&page, &PreviewPage::scriptReady);
        page.loadPreview(*url);
        return (ready.wait(webHungMs) || page.isScriptReady()) && page.renderProcessPid() == renderer->renderProcessPid();
    }
    // Holds the render process with a typeset that takes as long as `loop` runs; true once
    // it has begun.
    bool hold(const QString& loop)
    {
        QSignalSpy started(&page, &PreviewPage::typesetStarted);
        page.runJavaScript(QStringLiteral("MathJax.typesetPromise = function () { ") + loop
                           + QStringLiteral(" return Promise.resolve(); }; window.renderTeX('x', 'x', 1);"));
        return started.wait(webHungMs);
    }
    PreviewPage page;
};

// The time of a render counts from the moment the page begins it: the live preview's
// typeset, in the same render process, may hold the page first, and a render waiting behind
// it is neither given up nor its process ended for it.
TEST_F(FormulaRendererTest, ARenderWaitingBehindTheLivePreviewGetsItsWholeTime)
{
    BusyNeighbour neighbour;
    ASSERT_TRUE(neighbour.loadBeside(renderer));
    const qint64 pid = renderer->renderProcessPid();

    ASSERT_TRUE(neighbour.hold(QStringLiteral("var until = Date.now() + 3000; while (Date.now() < until) {}")));
    const auto r = renderNow(QStringLiteral("w"), 1.0);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->svg.contains(QLatin1String("data-c=\"1D464\"")));
    EXPECT_EQ(renderer->renderProcessPid(), pid);
}

// A render the page had not begun when its process went (the live preview ended it with a
// typeset of its own) is asked again of a new page.
TEST_F(FormulaRendererTest, ARenderNotBegunWhenItsProcessWentIsAskedAgain)
{
    BusyNeighbour neighbour;
    ASSERT_TRUE(neighbour.loadBeside(renderer));
    const qint64 pid = renderer->renderProcessPid();

    ASSERT_TRUE(neighbour.hold(QStringLiteral("for (;;) {}")));
    const auto future = renderer->render(QStringLiteral("v"), ampleBudget);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitFor(future));
    const auto r = future.result();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->svg.contains(QLatin1String("data-c=\"1D463\"")));
    EXPECT_NE(renderer->renderProcessPid(), pid);
}

TEST_F(FormulaRendererTest, LinksInFormulasCarryNoScript)
{
    const auto r = renderNow(QStringLiteral("\\href{javascript:alert(1)}{x}"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->svg.contains(QLatin1String("javascript"), Qt::CaseInsensitive));
}
