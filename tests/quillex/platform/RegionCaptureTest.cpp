/*
 * Covers selecting a screen region with the mouse, from the overlays to the picture handed back.
 * Most cases put a window with a known pattern on a real X screen, call begin(), wait for the
 * overlays, send input with xdotool and compare what the completion receives. Where timing or
 * picture content matters, a scripted grabber and a hand-stepped clock take the place of the
 * screen and real time. The remaining tests call the blank-picture check and the hint text
 * directly.
 */
#include "FakeDesktop.h"
#include "L10nTestSupport.h"
#include "XInput.h"

#include "platform/RegionCaptureController.h"
#include "platform/RegionCaptureSelectionView.h"
#include "platform/ScreenGrabber.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

// Every pixel differs from its neighbours, so an offset of one shows.
QImage pattern(QSize size)
{
    // For example (0,0) is (0,0,0), its right neighbour (7,3,3) and the pixel below it (1,5,11).
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5 + 3 * x) & 255, (x * 3 + y * 11) & 255));
    return image;
}

QImage uniform(QSize size, QColor color)
{
    // An alpha channel is needed here, since some cases fill with transparent.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Shows the pattern at the top-left corner of the screen, above everything but the overlays.
class PatternWindow : public QWidget
{
public:
    explicit PatternWindow(const QImage& image)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
        , m_image(image)
    {
        // paintEvent() covers the whole window, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // At the origin, a logical screen point is also a coordinate in the pattern.
        setGeometry(QRect(QPoint(0, 0), image.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, m_image);
    }

private:
    QImage m_image;
};

// Reads the real screen for the overlays; captures return the pictures it was given, in order.
class ScriptedGrabber : public ScreenGrabber
{
public:
    // Kept outside the grabber because the controller takes ownership of that; the test can still
    // read the count afterwards.
    struct Script
    {
        bool available = true;
        QList<QImage> results;
        int captures = 0;
    };

    explicit ScriptedGrabber(Script& script) : m_script(script) {}

    bool isAvailable() const override { return m_script.available; }
    QImage capture(const QRectF&) const override
    {
        // Counts attempts, including those that find the list empty and return a null picture. The
        // const method can change the script because it holds only a reference to it.
        ++m_script.captures;
        return m_script.results.isEmpty() ? QImage() : m_script.results.takeFirst();
    }

private:
    Script& m_script;
};

struct Deliveries
{
    int calls = 0;
    QImage image;

    // The closure keeps this object's address, so the object must stay in place for as long as a
    // delivery can come.
    RegionCaptureController::Completion completion()
    {
        return [this](const QImage& delivered) {
            ++calls;
            image = delivered;
        };
    }
};

// Large enough to hold the dragged rectangles and the probe point at (200, 150).
const QSize kPatternSize(320, 240);

class RegionCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XInput::available())
            SKIP_WITHOUT_TOOL() << "needs an X display and xdotool";
        m_patternImage = pattern(kPatternSize);
        m_patternWindow = std::make_unique<PatternWindow>(m_patternImage);
        m_patternWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_patternWindow.get()));
        // Until the screen shows it: captures read the screen, not the window.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QImage shown = ScreenGrabber().capture(QRectF(QPointF(0, 0), kPatternSize));
            // Both sides are brought to RGB32, because QImage comparison should turn on the pixels
            // here and not on the grabber's format.
            return shown.convertToFormat(QImage::Format_RGB32) == expectedPicture(QRect(QPoint(0, 0), kPatternSize));
        }, 5000));
    }

    void TearDown() override
    {
        m_patternWindow.reset();
        // Lets the closing of the window be processed before the next test shows its own.
        QApplication::processEvents();
    }

    // Overlays on every screen, painted, and the first holding the keyboard.
    void waitForOverlays(RegionCaptureController& controller)
    {
        const QList<SelectionView*> views = controller.windows();
        // The assertions leave only this helper, not the test that called it.
        ASSERT_EQ(views.size(), QGuiApplication::screens().size());
        for (SelectionView* view : views)
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        // Escape reaches an overlay only through keyboard focus, so being visible is not enough.
        ASSERT_TRUE(QTest::qWaitForWindowActive(views.first()));
    }

    // The scale factor of the screen (tests run at 1 and, through QT_SCALE_FACTOR, at 2).
    static qreal dpr() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

    // The pattern as the screen shows it: each point covers dpr x dpr pixels.
    QImage expectedPicture(const QRect& rect) const
    {
        const QImage part = m_patternImage.copy(rect);
        // Fast scaling repeats pixels without blending them, so the comparison can be exact: at a
        // factor of 2, a 100 x 50 part becomes 200 x 100.
        return dpr() == 1 ? part : part.scaled(part.size() * dpr(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }

    // Points in logical coordinates; xdotool speaks in pixels of the (single) screen at 0,0.
    static void drag(QPoint from, QPoint to, bool release = true)
    {
        from *= dpr();
        to *= dpr();
        // A stop half way gives the overlay a move between press and end, as a hand would. From
        // (10,10) to (110,60) it lies at (60,35).
        const QPoint mid = (from + to) / 2;
        QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                         "mousemove", QString::number(mid.x()),  QString::number(mid.y()),
                         "mousemove", QString::number(to.x()),   QString::number(to.y())};
        // Without the release the button stays down, and the caller must send the mouseup itself.
        if (release)
            args << "mouseup" << "1";
        ASSERT_TRUE(XInput::xdotool(args));
    }

    static bool waitForCalls(const Deliveries& deliveries, int calls, int timeoutMs = 3000)
    {
        // Returns at the first delivery that reaches the count, so callers compare the exact
        // number afterwards to catch an extra one.
        return QTest::qWaitFor([&] { return deliveries.calls >= calls; }, timeoutMs);
    }

    QImage m_patternImage;
    std::unique_ptr<PatternWindow> m_patternWindow;
};

} // namespace

TEST_F(RegionCaptureTest, DragDeliversThePictureUnderTheRectangle)
{
    RegionCaptureController controller;
    Deliveries deliveries;
    controller.begin(deliveries.completion());
    waitForOverlays(controller);
    for (int i = 0; i < controller.windows().size(); ++i) {
        SelectionView* view = controller.windows()[i];
        // Relies on the overlays being listed in the same order as the screens.
        EXPECT_EQ(view->geometry(), QGuiApplication::screens()[i]->geometry());
        EXPECT_TRUE(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(view->windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    // Mid-drag the overlay shows the screen clear inside the rectangle and dimmed outside.
    drag({10, 10}, {110, 60}, false);
    QImage overlay;
    // This point is inside the final rectangle but outside the one at the half-way stop, which
    // ends at (60,35). Seeing it clear therefore means the last move has been drawn.
    const QPoint insidePoint = QPoint(90, 50) * dpr();
    ASSERT_TRUE(QTest::qWaitFor([&] { // until the overlay has drawn the rectangle
        overlay = controller.windows().first()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return overlay.pixel(insidePoint) == m_patternImage.pixel(90, 50);
    }, 3000));
    const QRgb inside = overlay.pixel(insidePoint);
    EXPECT_EQ(inside, m_patternImage.pixel(90, 50));
    const QRgb outside = overlay.pixel(QPoint(200, 150) * dpr());
    const QRgb original = m_patternImage.pixel(200, 150);
    // Outside, each channel keeps 65 percent of its value, give or take 2 for rounding. Green at
    // (200,150) is (750 + 600) & 255 = 70, so about 45.5 is expected.
    EXPECT_NEAR(qRed(outside), qRed(original) * 0.65, 2);
    EXPECT_NEAR(qGreen(outside), qGreen(original) * 0.65, 2);
    // Saves a picture of the screen for a person to look at when the variable is set; the result
    // of the command does not affect the test.
    if (const QByteArray dir = qgetenv("QUILLEX_CAPTURE_SHOT_DIR"); !dir.isEmpty())
        QProcess::execute("import", {"-window", "root", QString::fromLocal8Bit(dir) + "/overlay-drag.png"});
    // Nothing may be delivered while the button is still down.
    EXPECT_EQ(deliveries.calls, 0);

    ASSERT_TRUE(XInput::xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitForCalls(deliveries, 1));
    EXPECT_TRUE(controller.windows().isEmpty());
    // Physical pixels.
    ASSERT_EQ(deliveries.image.size(), QSize(100, 50) * dpr());
    // An exact match also proves that neither the overlay's dimming nor its frame got into the
    // picture.
    EXPECT_EQ(deliveries.image.convertToFormat(QImage::Format_RGB32), expectedPicture(QRect(10, 10, 100, 50)));
    EXPECT_FALSE(controller.isSettling()); // nothing left that could deliver again
    EXPECT_EQ(deliveries.calls, 1);
}

TEST_F(RegionCaptureTest, SmallestSelectionThatCaptures)
{
    RegionCaptureController controller;
    Deliveries deliveries;
    controller.begin(deliveries.completion());
    waitForOverlays(controller);
    // Five points each way is the lower limit; the cancel cases show that a side of 4 is too short
    // even when the other is 100.
    drag({20, 20}, {25, 25});
    ASSERT_TRUE(waitForCalls(deliveries, 1));
    ASSERT_EQ(deliveries.image.size(), QSize(5, 5) * dpr());
    EXPECT_EQ(deliveries.image.convertToFormat(QImage::Format_RGB32), expectedPicture(QRect(20, 20, 5, 5)));
}

TEST_F(RegionCaptureTest, CancelDeliversNothingOnce)
{
    struct Case
    {
        const char* name;
        QStringList input;
    };
    // These coordinates go to xdotool unscaled, in pixels. At a factor of 2 the short side of 4
    // becomes 2 points, which is still below the limit.
    const Case cases[] = {
        {"escape", {"key", "Escape"}},
        {"click", {"mousemove", "200", "200", "click", "1"}},
        {"4 x 100 drag", {"mousemove", "20", "20", "mousedown", "1", "mousemove", "24", "120", "mouseup", "1"}},
        {"100 x 4 drag", {"mousemove", "20", "20", "mousedown", "1", "mousemove", "120", "24", "mouseup", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionCaptureController controller;
        Deliveries deliveries;
        controller.begin(deliveries.completion());
        waitForOverlays(controller);
        ASSERT_TRUE(XInput::xdotool(c.input));
        ASSERT_TRUE(waitForCalls(deliveries, 1));
        // A cancelled selection does call the completion, once, with a null picture, so the
        // requester learns that it is over.
        EXPECT_TRUE(deliveries.image.isNull());
        EXPECT_TRUE(controller.windows().isEmpty());
        EXPECT_FALSE(controller.isSettling()); // nothing left that could deliver again
        EXPECT_EQ(deliveries.calls, 1);
    }
}

TEST_F(RegionCaptureTest, RequestsWhileOneIsUnderWayAreDropped)
{
    RegionCaptureController controller;
    Deliveries first, duringOverlays, duringSettle, later;
    controller.begin(first.completion());
    waitForOverlays(controller);
    // Holds the view pointers, so the comparison below would notice overlays that were closed and
    // opened again.
    const auto overlays = controller.windows();
    controller.begin(duringOverlays.completion());
    EXPECT_EQ(controller.windows(), overlays);

    drag({10, 10}, {110, 60});
    // Settling is the time between the end of the drag and the delivery, when the overlays are
    // gone but the request is still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isSettling(); }, 3000));
    controller.begin(duringSettle.completion());
    EXPECT_TRUE(controller.windows().isEmpty()) << "a request while settling must not open overlays";

    ASSERT_TRUE(waitForCalls(first, 1));
    EXPECT_EQ(first.image.size(), QSize(100, 50));
    EXPECT_FALSE(controller.isSettling()); // nothing left that could deliver again
    EXPECT_EQ(first.calls, 1);
    // A dropped request gets no call at all, not even the null picture that a cancel delivers.
    EXPECT_EQ(duringOverlays.calls, 0);
    EXPECT_EQ(duringSettle.calls, 0);

    // Once delivered, the next request is accepted again.
    controller.begin(later.completion());
    waitForOverlays(controller);
    ASSERT_TRUE(XInput::xdotool({"key", "Escape"}));
    ASSERT_TRUE(waitForCalls(later, 1));
    EXPECT_TRUE(later.image.isNull());
}

TEST_F(RegionCaptureTest, BlankCaptureIsTakenOnceMore)
{
    const QSize size(100, 50);
    const QImage text = [&] {
        QImage image = uniform(size, Qt::white);
        QPainter painter(&image);
        painter.fillRect(QRect(20, 20, 60, 4), Qt::black);
        return image;
    }();
    const QImage white = uniform(size, Qt::white);
    // Blank like the white picture but different in value, so the test can tell which of two blank
    // captures was delivered.
    const QImage grey = uniform(size, QColor(250, 250, 250));
    const QImage clear = uniform(size, Qt::transparent);

    struct Case
    {
        const char* name;
        QList<QImage> results;
        int captures;
        QImage delivered;
    };
    // The number is how many captures are expected. A null picture counts as a failure and ends
    // the attempt, while a blank one earns a single retry; with only one white picture in the
    // list, that retry finds nothing and a null picture is delivered.
    const Case cases[] = {
        {"text is taken once", {text, white}, 1, text},
        {"blank then text", {white, text}, 2, text},
        {"blank twice is delivered as is", {white, grey}, 2, grey},
        {"transparent then text", {clear, text}, 2, text},
        {"blank then nothing", {white}, 2, QImage()},
        {"nothing is not retried", {QImage(), text}, 1, QImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGrabber::Script script;
        script.results = c.results;
        // The clock is stepped by hand: the first capture 200 ms after the drag, a second one
        // 350 ms after the first, each not a moment before.
        ManualScheduler clock;
        // The script and clock are declared first and so outlive the controller that refers to
        // them.
        RegionCaptureController controller(std::make_unique<ScriptedGrabber>(script), nullptr, &clock);
        Deliveries deliveries;
        controller.begin(deliveries.completion());
        waitForOverlays(controller);
        drag({10, 10}, {110, 60});
        // The drag travels through the real X server, so the clock may advance only after the
        // controller has put its timer on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pending() > 0; }, 3000));
        clock.advance(std::chrono::milliseconds(199));
        EXPECT_EQ(script.captures, 0);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(script.captures, 1);
        if (c.captures == 2) {
            // At 349 ms after the first capture neither a second capture nor a delivery may have
            // happened; the next millisecond brings both.
            clock.advance(std::chrono::milliseconds(349));
            EXPECT_EQ(script.captures, 1);
            EXPECT_EQ(deliveries.calls, 0);
            clock.advance(std::chrono::milliseconds(1));
        }
        // No timer may remain, so no third capture can follow even when the second was blank too.
        EXPECT_EQ(clock.pending(), 0);
        EXPECT_EQ(deliveries.calls, 1);
        EXPECT_FALSE(controller.isSettling());
        EXPECT_EQ(script.captures, c.captures);
        EXPECT_EQ(deliveries.image, c.delivered);
    }
}

TEST_F(RegionCaptureTest, UnreadableScreenShowsOneAlertAndNoOverlay)
{
    ScriptedGrabber::Script script;
    script.available = false;
    RegionCaptureController controller(std::make_unique<ScriptedGrabber>(script));

    QString alertText;
    int alerts = 0;
    QTimer closer;
    closer.setInterval(20);
    // The alert runs its own event loop inside begin(), so something already ticking has to close
    // it. The timer looks every 20 ms and does nothing until a message box is the active modal
    // widget.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++alerts;
            alertText = box->text() + QLatin1Char('\n') + box->informativeText();
            box->accept();
        }
    });
    closer.start();

    Deliveries deliveries;
    // Comes back only after the alert has been dismissed.
    controller.begin(deliveries.completion());
    closer.stop();
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(alertText.contains(QStringLiteral("无法截取屏幕"))) << alertText.toStdString();
    EXPECT_TRUE(controller.windows().isEmpty());
    EXPECT_FALSE(controller.isSettling());
    // Unlike a cancel, an unreadable screen does not call the completion.
    EXPECT_EQ(deliveries.calls, 0);
}

TEST(RegionCaptureBlankTest, LumaRangeBelowTwelveIsBlank)
{
    // Both halves are pure greys, so the difference of the two arguments is the luma range: 100
    // and 111 give 11, which is blank, and 100 and 112 give 12, which is not.
    auto halves = [](int left, int right, QSize size = QSize(64, 64)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(left, left, left));
        QPainter(&image).fillRect(QRect(size.width() / 2, 0, size.width() / 2, size.height()),
                                  QColor(right, right, right));
        return image;
    };
    struct Case
    {
        const char* name;
        QImage image;
        bool blank;
    };
    const Case cases[] = {
        {"white", uniform({300, 80}, Qt::white), true},
        {"black", uniform({300, 80}, Qt::black), true},
        {"transparent", uniform({30, 20}, Qt::transparent), true},
        {"range 11", halves(100, 111), true},
        {"range 12", halves(100, 112), false},
        {"large, two halves", halves(255, 0, QSize(2000, 900)), false},
        {"white on transparent", [] {
             // Fully transparent pixels must not be taken for white, or this picture would look
             // uniform.
             QImage image = uniform({40, 40}, Qt::transparent);
             QPainter(&image).fillRect(QRect(0, 0, 20, 40), Qt::white);
             return image;
         }(),
         false},
        {"one pixel", uniform({1, 1}, Qt::red), true},
        {"thin stroke in a wide picture", [] {
             // Reduced 31 times: the stroke must darken its column, not fall between samples.
             QImage image = uniform({2000, 64}, Qt::white);
             // If about 31 columns are averaged into one, two black ones lower its luma by roughly
             // 255 * 2 / 31 = 16, which is still above the limit of 12.
             QPainter(&image).fillRect(QRect(1000, 0, 2, 64), Qt::black);
             return image;
         }(),
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegionCaptureController::isEffectivelyBlank(c.image), c.blank) << c.name;
}

// The overlay's hint reads in the interface language; the Chinese text stays as it is.
TEST(RegionCaptureHintTest, HintInBothLanguages)
{
    EXPECT_EQ(SelectionView::hintText(), QStringLiteral("拖拽选择公式区域　·　Esc 取消"));
    // The first check runs before the language is switched. The second passes only if hintText()
    // looks up the language at each call.
    LanguageScope english(ResolvedLanguage::en);
    EXPECT_EQ(SelectionView::hintText(), QStringLiteral("Drag over the formula  ·  Esc to cancel"));
}
