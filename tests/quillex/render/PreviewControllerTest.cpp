// PreviewController on a page the test drives: loads, typesets and deaths happen when the
// test says. The controller on the real web view is tested with the web layer
// (tests/quillex/web/MathPreviewViewTest.cpp).
#include "render/PreviewController.h"

#include "PreviewScripts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// A page as the controller sees it, driven by the test: loads, typesets and deaths happen
// when the test says.
class FakeSurface : public PreviewSurface
{
public:
    void loadPage(const QUrl&) override
    {
        ++loads;
        dead = false;
    }
    void runScript(const QString& script, std::function<void(const QVariant&)> done) override
    {
        scripts << withoutSerial(script);
        if (const quint64 serial = serialOf(script))
            lastSerial = serial;
        if (done)
            done(QVariant());
    }
    bool isDead() const override { return dead; }
    bool endRenderProcess() override
    {
        ++ended;
        dead = true;
        return true;
    }
    QImage picture() const override { return QImage(8, 8, QImage::Format_ARGB32_Premultiplied); }

    void finishLoad() { emit loadFinished(true); }
    // The render process goes; the controller hears of it a turn later, as from the engine.
    void die()
    {
        dead = true;
        emit renderProcessEnded();
        QCoreApplication::processEvents();
    }
    // The page has shown what it was last sent (typeset it, or put its words up).
    void show()
    {
        emit typesetStarted(lastSerial);
        emit typesetEnded(lastSerial);
        emit typesetShown(lastSerial);
    }

    int loads = 0;
    int ended = 0;
    bool dead = false;
    // As sent, without their serials.
    QStringList scripts;
    quint64 lastSerial = 0;
};

// A controller on a page the test drives, loaded.
class PreviewControllerGivingUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.attach(&page);
        page.finishLoad();
    }

    PreviewController controller;
    FakeSurface page;
};

} // namespace

// The controller's side of giving up, on a page the test drives: one typeset over its time
// ends the render process once; the text is never sent again; the next text is.
TEST_F(PreviewControllerGivingUp, ATextOverItsTimeIsGivenUpOnceAndTheNextTextRenders)
{
    controller.render(QStringLiteral("\\sum"), PreviewController::Timing::now);
    emit page.typesetStarted(page.lastSerial);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.ended == 1; }, 4 * PreviewController::renderBudgetMs));
    page.die();
    EXPECT_EQ(page.loads, 2);
    page.scripts.clear();
    page.finishLoad();
    EXPECT_TRUE(page.scripts.contains(kShowTooLong));
    EXPECT_EQ(rendersOf(page.scripts, QStringLiteral("\\sum")), 0);

    // Asked for again, as a style change or a text set whole does: the same words, no render.
    controller.render(QStringLiteral("\\sum"), PreviewController::Timing::now);
    EXPECT_EQ(rendersOf(page.scripts, QStringLiteral("\\sum")), 0);
    EXPECT_TRUE(controller.showsTooLong());
    const auto shot = controller.snapshot();
    ASSERT_TRUE(shot.isFinished());
    EXPECT_TRUE(shot.result().isNull()) << "no picture of the words";
    const auto mml = controller.mathML(QStringLiteral("\\sum"));
    ASSERT_TRUE(mml.isFinished());
    EXPECT_EQ(mml.result(), QString());

    controller.render(QStringLiteral("\\sum_i"), PreviewController::Timing::now);
    EXPECT_EQ(rendersOf(page.scripts, QStringLiteral("\\sum_i")), 1);
    EXPECT_FALSE(controller.showsTooLong());
}

// A render process that dies comes back by itself with its text, once; a text it dies with
// again, or dies typesetting, is given up and the page comes back once more to say so (never
// left without a page while there is something to say); after that only for the next text.
TEST_F(PreviewControllerGivingUp, ADeadRenderProcessComesBackWithItsTextOnceThenToSaySo)
{
    QSignalSpy gaveUp(&controller, &PreviewController::gaveUp);
    controller.render(QStringLiteral("a"), PreviewController::Timing::now);

    page.die();
    EXPECT_EQ(page.loads, 2) << "back at once";
    page.finishLoad();
    EXPECT_EQ(rendersOf(page.scripts, QStringLiteral("a")), 2) << "with its formula";
    EXPECT_EQ(gaveUp.count(), 0);

    page.die();
    ASSERT_EQ(gaveUp.count(), 1) << "dead twice with it";
    EXPECT_EQ(gaveUp.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(page.loads, 3) << "back to say so";
    page.finishLoad();
    EXPECT_EQ(rendersOf(page.scripts, QStringLiteral("a")), 2);
    EXPECT_TRUE(page.scripts.endsWith(kShowTooLong));
    EXPECT_TRUE(controller.showsTooLong());
    page.die();
    EXPECT_EQ(page.loads, 3) << "not again for the same text";

    controller.render(QStringLiteral("b"));
    EXPECT_EQ(page.loads, 4);
    page.finishLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rendersOf(page.scripts, QStringLiteral("b")) == 1; }, 5000));

    emit page.typesetStarted(page.lastSerial);
    page.die();
    ASSERT_EQ(gaveUp.count(), 2) << "died typesetting it";
    EXPECT_EQ(gaveUp.at(1).at(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(page.loads, 5);
    page.finishLoad();
    EXPECT_EQ(rendersOf(page.scripts, QStringLiteral("b")), 1);
    EXPECT_TRUE(page.scripts.endsWith(kShowTooLong));
    EXPECT_EQ(page.ended, 0) << "the controller itself ended nothing";
}

// A formula the offscreen renderer gave up (it shares the render process, which it ends
// with it) is not sent to the page that comes back: the preview says so at once.
TEST_F(PreviewControllerGivingUp, AFormulaTheOffscreenRendererGaveUpIsNotTried)
{
    QSignalSpy gaveUp(&controller, &PreviewController::gaveUp);
    controller.render(QStringLiteral("\\prod"), PreviewController::Timing::now);
    controller.refuse(QStringLiteral("\\prod"));
    page.die();
    page.scripts.clear();
    page.finishLoad();
    EXPECT_EQ(rendersOf(page.scripts, QStringLiteral("\\prod")), 0);
    EXPECT_TRUE(page.scripts.endsWith(kShowTooLong));
    EXPECT_EQ(gaveUp.count(), 0) << "not handed back to the renderer that gave it up";
}

// A formula past the longest is never sent: the page says at once that it is too long.
TEST_F(PreviewControllerGivingUp, ATextPastTheLongestIsNeverSent)
{
    const QString longest(PreviewController::longestFormula, QLatin1Char('x'));
    const QString tooLong = longest + QLatin1Char('y');
    controller.render(tooLong, PreviewController::Timing::now);
    EXPECT_EQ(page.scripts.last(), kShowTooLong);
    EXPECT_EQ(rendersOf(page.scripts, tooLong), 0);
    EXPECT_TRUE(controller.showsTooLong());
    const auto mml = controller.mathML(tooLong);
    ASSERT_TRUE(mml.isFinished());
    EXPECT_EQ(mml.result(), QString());

    controller.render(longest, PreviewController::Timing::now);
    EXPECT_EQ(rendersOf(page.scripts, longest), 1);
    EXPECT_FALSE(controller.showsTooLong());
}

// The page cannot say that it is busy (a typeset holds its script and its painting), so the
// controller keeps the wait: from each text sent until the page has painted the newest one,
// its words too (they queue behind a typeset under way); past a moment it is slow.
TEST_F(PreviewControllerGivingUp, TheWaitLastsUntilThePageHasShownTheNewestText)
{
    QSignalSpy slow(&controller, &PreviewController::slowChanged);
    controller.render(QStringLiteral("\\sum"), PreviewController::Timing::now);
    const quint64 first = page.lastSerial;
    emit page.typesetStarted(first);
    EXPECT_TRUE(controller.isWaitingForPage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isSlow(); }, 10000));
    ASSERT_EQ(slow.count(), 1);

    controller.render(QString(), PreviewController::Timing::now);
    emit page.typesetEnded(first);
    EXPECT_TRUE(controller.isSlow()) << "the placeholder waits behind it";
    page.show();
    EXPECT_FALSE(controller.isSlow());
    EXPECT_FALSE(controller.isWaitingForPage());
    ASSERT_EQ(slow.count(), 2);
    EXPECT_FALSE(slow.at(1).at(0).toBool());

    // Words for a text past the longest wait their turn the same way.
    controller.render(QString(PreviewController::longestFormula + 1, QLatin1Char('x')), PreviewController::Timing::now);
    EXPECT_TRUE(page.scripts.endsWith(kShowTooLong));
    EXPECT_TRUE(controller.isWaitingForPage());
    page.show();
    EXPECT_FALSE(controller.isWaitingForPage());

    // A long formula's layout and painting follow its typeset.
    controller.render(QStringLiteral("y"), PreviewController::Timing::now);
    emit page.typesetStarted(page.lastSerial);
    emit page.typesetEnded(page.lastSerial);
    EXPECT_TRUE(controller.isWaitingForPage()) << "typeset, not yet painted";
    emit page.typesetShown(page.lastSerial);
    EXPECT_FALSE(controller.isWaitingForPage());
}

// A page that answers at once never shows the wait, whatever it was given.
TEST_F(PreviewControllerGivingUp, APageThatAnswersAtOnceShowsNoWait)
{
    QSignalSpy slow(&controller, &PreviewController::slowChanged);
    const QString tooLong(PreviewController::longestFormula + 1, QLatin1Char('x'));
    for (const QString& tex : {QStringLiteral("x^2"), QString(), tooLong, QStringLiteral("y")}) {
        controller.render(tex, PreviewController::Timing::now);
        page.show();
        EXPECT_FALSE(controller.isWaitingForPage()) << tex.left(10).toStdString();
    }
    EXPECT_EQ(slow.count(), 0);
}

// A text the render process dies typesetting is waited for until the page that comes back
// says it was given up; a page that does not come back, or fails to load, ends the wait.
TEST_F(PreviewControllerGivingUp, TheWaitGoesOnThroughAGiveUpUntilThePageSaysSo)
{
    controller.render(QStringLiteral("a"), PreviewController::Timing::now);
    emit page.typesetStarted(page.lastSerial);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isSlow(); }, 10000));
    page.die();
    EXPECT_EQ(page.loads, 2) << "back to say so";
    EXPECT_TRUE(controller.isSlow()) << "nothing shown yet";
    page.finishLoad();
    EXPECT_TRUE(page.scripts.endsWith(kShowTooLong));
    EXPECT_TRUE(controller.isSlow());
    page.show();
    EXPECT_FALSE(controller.isSlow());

    // The next text: back with it, back to say it was given up, and then not again.
    controller.render(QStringLiteral("b"), PreviewController::Timing::now);
    page.die();
    page.finishLoad();
    page.die();
    page.finishLoad();
    ASSERT_TRUE(page.scripts.endsWith(kShowTooLong));
    ASSERT_TRUE(controller.isWaitingForPage());
    const int loads = page.loads;
    page.die();
    EXPECT_EQ(page.loads, loads) << "no page to wait for";
    EXPECT_FALSE(controller.isWaitingForPage());

    controller.render(QStringLiteral("d"));
    EXPECT_EQ(page.loads, loads + 1);
    controller.render(QStringLiteral("d"), PreviewController::Timing::now);
    emit page.loadFinished(false);
    EXPECT_FALSE(controller.isWaitingForPage()) << "a page that failed to load shows nothing more";
}

// Typing that pauses on the text the page is still typesetting sends nothing: the note saved
// as an entry asks again for the text just pasted, and a long formula went through twice.
// Once the page has shown it, or for a text set whole, it is sent as asked.
TEST_F(PreviewControllerGivingUp, APauseOnTheTextStillTypesettingSendsNothing)
{
    const QString formula = QStringLiteral("a+a+a");
    controller.render(formula);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isWaitingToRender(); }, 10000));
    ASSERT_EQ(rendersOf(page.scripts, formula), 1);
    emit page.typesetStarted(page.lastSerial);

    controller.render(formula);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isWaitingToRender(); }, 10000));
    EXPECT_EQ(rendersOf(page.scripts, formula), 1);
    EXPECT_TRUE(controller.isWaitingForPage());

    controller.render(formula, PreviewController::Timing::now);
    EXPECT_EQ(rendersOf(page.scripts, formula), 2) << "a text set whole";
    page.show();
    controller.render(formula);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isWaitingToRender(); }, 10000));
    EXPECT_EQ(rendersOf(page.scripts, formula), 3) << "shown already: typeset again as asked";
}
