#include "core/UserDefaults.h"
#include "views/SplitArea.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

TEST(SplitArithmetic, PreviewStaysBetweenItsMinimumAndTheEditorsReserve)
{
    struct Case
    {
        double available, stored, preview, editor;
    };
    const Case cases[] = {
        {1000, 340, 340, 659},   // a fresh start
        {1000, 100, 260, 739},   // never narrower than 260
        {1000, 260, 260, 739},
        {1000, 580, 580, 420},   // the widest, leaving the editor its 420
        {1000, 2000, 580, 420},  // a wide window's width, clamped here
        {720, 600, 300, 420},    // shown narrower, stored unchanged
        {680, 340, 260, 420},    // W - 420 = 260: fixed
        {600, 340, 260, 420},    // too narrow for both: the preview keeps 260
        {681, 340, 261, 420},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SplitArea::previewWidthFor(c.available, c.stored), c.preview) << c.available << " " << c.stored;
        EXPECT_DOUBLE_EQ(SplitArea::editorWidthFor(c.available, c.preview), c.editor) << c.available << " " << c.stored;
    }
    EXPECT_DOUBLE_EQ(SplitArea::upperBound(1000), 580);
    EXPECT_DOUBLE_EQ(SplitArea::upperBound(500), 260);
}

TEST(SplitArithmetic, DragsFollowThePointerAndStopAtTheBounds)
{
    const double upper = SplitArea::upperBound(1000);
    struct Case
    {
        double start, translation, stored;
    };
    const Case cases[] = {
        {340, -1000, 580}, // far left: the widest preview
        {340, 1000, 260},  // far right: the narrowest
        {340, -40, 380},   // leftwards widens
        {340, 30, 310},
        {340, 0, 340},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SplitArea::draggedWidth(c.start, c.translation, upper), c.stored) << c.translation;
    // Too narrow a split: every step stores 260.
    EXPECT_DOUBLE_EQ(SplitArea::draggedWidth(340, -200, SplitArea::upperBound(600)), 260);
}

namespace {

class SplitAreaWidget : public ::testing::Test
{
protected:
    SplitArea* make()
    {
        split = std::make_unique<SplitArea>(new QWidget, new QWidget, defaults);
        return split.get();
    }
    std::optional<double> stored() const { return defaults.number(QString::fromLatin1(SplitArea::widthKey)); }

    // Drags the handle by `dx` pixels in `steps` moves. The pointer keeps its path on the
    // screen while the handle moves under it, as a grabbed pointer does.
    void drag(int dx, int steps = 4)
    {
        QWidget* handle = split->handle();
        const QPoint start = handle->mapToGlobal(handle->rect().center());
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start));
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(handle, handle->mapFromGlobal(start + QPoint(dx * i / steps, 0)));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start + QPoint(dx, 0)));
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};
    std::unique_ptr<SplitArea> split;
};

} // namespace

TEST_F(SplitAreaWidget, FreshStartShows340AndTheHandleSitsOnTheSeparator)
{
    SplitArea* area = make();
    area->resize(1000, 400);
    area->show();
    EXPECT_EQ(area->shownPreviewWidth(), 340);
    EXPECT_EQ(area->editorPane()->width(), 659);
    EXPECT_EQ(area->handle()->width(), SplitArea::handleWidth);
    // The 1-pixel separator lies between the panes, under the handle's middle.
    const int separator = area->editorPane()->geometry().right() + 1;
    EXPECT_EQ(area->previewPane()->x(), separator + 1);
    EXPECT_EQ(area->handle()->geometry().center().x(), separator);
    EXPECT_EQ(area->handle()->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_FALSE(stored().has_value()) << "nothing is written before a drag";
}

TEST_F(SplitAreaWidget, AStoredWidthSurvivesResizesAndComesBack)
{
    defaults.setNumber(QString::fromLatin1(SplitArea::widthKey), 2000);
    SplitArea* area = make();
    area->resize(1000, 400);
    area->show();
    EXPECT_EQ(area->shownPreviewWidth(), 580);
    area->resize(720, 400);
    EXPECT_EQ(area->shownPreviewWidth(), 300);
    EXPECT_EQ(stored(), 2000.0) << "a resize never rewrites the stored width";
    area->resize(2500, 400);
    EXPECT_EQ(area->shownPreviewWidth(), 2000);
}

TEST_F(SplitAreaWidget, EveryDragStepIsStoredAndNothingElse)
{
    SplitArea* area = make();
    area->resize(1000, 400);
    area->show();
    drag(-60);
    EXPECT_EQ(area->shownPreviewWidth(), 400);
    EXPECT_EQ(stored(), 400.0);
    EXPECT_FALSE(area->isDragging());
    drag(5000);
    EXPECT_EQ(stored(), 260.0);
    drag(-5000);
    EXPECT_EQ(stored(), 580.0);

    // A click without movement is no drag.
    QTest::mouseClick(area->handle(), Qt::LeftButton);
    EXPECT_EQ(stored(), 580.0);

    // The next launch reads it back.
    split.reset();
    SplitArea* again = make();
    again->resize(1000, 400);
    again->show();
    EXPECT_EQ(again->shownPreviewWidth(), 580);
}

TEST_F(SplitAreaWidget, AStoredValueThatIsNotANumberReadsAsTheDefault)
{
    defaults.setString(QString::fromLatin1(SplitArea::widthKey), QStringLiteral("wide"));
    SplitArea* area = make();
    area->resize(1000, 400);
    area->show();
    EXPECT_EQ(area->shownPreviewWidth(), 340);
}
