/*
 * Exercises the kit's widgets by driving them the way a user or a view would and reading back what
 * they report or paint. A test builds its widget alone or in a bare window, sends it QTest clicks
 * and keys or calls its setters, then checks signals, geometry, state or grabbed pixels. The tests
 * share no state, so they can run in any order. Inside a test the order does matter: sizes and
 * baselines are taken before the change under test, and focus or motion is checked only after the
 * window is active or exposed.
 */
#include "ui/ActionButton.h"
#include "ui/AppStyle.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/HoverRow.h"
#include "ui/MenuButton.h"
#include "ui/Popover.h"
#include "ui/RevealSlot.h"
#include "ui/SearchField.h"
#include "ui/SegmentedControl.h"
#include "ui/Spinner.h"
#include "ui/Style.h"
#include "ui/Switch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

// Sizes the label to a share of the text's natural width and tells a cut from a whole text by
// comparing shownText() with the original. A label first scales its font down to the floor and
// cuts only if that is not enough.
TEST(ElidedLabel, ShrinksToItsFloorBeforeCuttingWhereAsked)
{
    const QString text = QStringLiteral("\\int_{0}^{\\infty} e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}");
    ElidedLabel label(text);
    label.setFont(Style::font(11.5));
    // Measured at the unscaled font, so widthShare below is a share of the width at scale 1.
    const qreal full = QFontMetricsF(label.font()).horizontalAdvance(text);

    struct Case
    {
        const char* what;
        Qt::TextElideMode mode;
        qreal floor;
        qreal widthShare;
        bool cut;
    };
    // With a floor of 0.8, a width share of 0.9 is met by scaling to about 0.9 and nothing is cut.
    // At a share of 0.5 the text would still need 0.8 of its full width at the floor, so it is cut
    // there. With a floor of 1 no scaling is allowed, and any width below the full one cuts.
    const Case cases[] = {
        {"fits", Qt::ElideRight, 1, 1.05, false},
        {"tail cut", Qt::ElideRight, 1, 0.6, true},
        {"middle cut", Qt::ElideMiddle, 1, 0.6, true},
        {"shrinks instead of cutting", Qt::ElideRight, 0.8, 0.9, false},
        {"shrinks to the floor, then cuts", Qt::ElideRight, 0.8, 0.5, true},
    };
    for (const Case& c : cases) {
        label.setElideMode(c.mode);
        label.setMinimumScale(c.floor);
        // int() rounds the width down by up to a pixel; the share of 1.05 leaves room for that,
        // where exactly 1 could cut a text that should fit.
        label.resize(int(full * c.widthShare), label.sizeHint().height());
        const QString shown = label.shownText();
        EXPECT_EQ(shown != text, c.cut) << c.what;
        if (c.cut) {
            // U+2026 is the single ellipsis character, so three separate dots would not pass.
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << c.what;
            if (c.mode == Qt::ElideMiddle) {
                EXPECT_TRUE(shown.startsWith(text.left(3))) << c.what;
                EXPECT_TRUE(shown.endsWith(text.right(3))) << c.what;
            } else {
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.what;
            }
        }
        // The small tolerance is for floating point: a scale computed to land on the floor may
        // come out a hair under it.
        EXPECT_GE(label.shownScale(), c.floor - 1e-9) << c.what;
        if (c.floor == 1) {
            EXPECT_EQ(label.shownScale(), 1) << c.what;
        }
    }
    // Never widens a layout, but asks for its whole text.
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    // The hint is in whole pixels while the measured width is fractional, hence the rounding down.
    EXPECT_GE(label.sizeHint().width(), int(full));
}

// Two signals are kept apart here: currentIndexChanged also follows a change made by code, while
// activated stands for a choice by the user. A view that acted on currentIndexChanged alone would
// also react to its own setCurrentIndex().
TEST(SegmentedControl, ClicksChooseAndCodeOnlyAnnounces)
{
    SegmentedControl control;
    control.setControlSize(SegmentedControl::Size::small);
    control.setSegments({QStringLiteral("小学"), QStringLiteral("初中"), QStringLiteral("高中"), QStringLiteral("大学")});
    // The segments are laid out from this size, so it has to be set before segmentRect() is used
    // to aim the click.
    control.resize(208, control.sizeHint().height());
    EXPECT_EQ(control.currentIndex(), 0);

    // The spies start after setSegments(), which has already moved the index to 0, so that first
    // choice is not counted.
    QSignalSpy changed(&control, &SegmentedControl::currentIndexChanged);
    QSignalSpy activated(&control, &SegmentedControl::activated);
    control.setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(activated.count(), 0);

    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(3).center());
    EXPECT_EQ(control.currentIndex(), 3);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 3);

    // Equal widths that fill the control.
    EXPECT_LE(std::abs(control.segmentRect(0).width() - control.segmentRect(3).width()), 1);
    // QRect::right() is the last pixel inside the rectangle. In a control 208 wide that pixel
    // would be 207 at best, so 204 or more allows an inset of three pixels.
    EXPECT_GE(control.segmentRect(3).right(), control.width() - 4);

    // New titles keep the choice in range, else fall back to the first.
    control.setSegments({QStringLiteral("Primary"), QStringLiteral("Middle"), QStringLiteral("High"), QStringLiteral("College")});
    // Index 3 is still valid among four new titles and survives a change of language.
    EXPECT_EQ(control.currentIndex(), 3);
    control.setSegments({QStringLiteral("SVG"), QStringLiteral("PNG")});
    // Index 3 does not exist among two titles, so the choice falls back to 0 and not to the
    // nearest one, 1.
    EXPECT_EQ(control.currentIndex(), 0);
    control.setSegments({});
    // With no segments there is no valid index; callers must be ready for -1.
    EXPECT_EQ(control.currentIndex(), -1);
}

TEST(Switch, ClickTurnsItOnAndOff)
{
    Switch toggle;
    toggle.resize(toggle.sizeHint());
    QSignalSpy clicked(&toggle, &QAbstractButton::clicked);
    // Close to the corner, to show that the switch answers away from its middle. The second click
    // names no point, and QTest then uses the centre.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
    ASSERT_EQ(clicked.count(), 2);
    // The signal's argument is the state after the click, so the first one carries true.
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
    toggle.setChecked(true);
    EXPECT_EQ(clicked.count(), 2) << "a change from code is no click";
}

TEST(SearchField, ClearButtonOnlyWhileThereIsText)
{
    QWidget window;
    auto* field = new SearchField(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    // isVisible() is true only if the ancestors are shown too; without this the clear button would
    // count as hidden even with text in the field.
    window.show();
    QSignalSpy changed(field, &SearchField::textChanged);

    EXPECT_FALSE(field->clearButton()->isVisible());
    QTest::keyClicks(field->lineEdit(), QStringLiteral(" "));
    EXPECT_TRUE(field->clearButton()->isVisible()) << "blanks count as text";
    QTest::keyClicks(field->lineEdit(), QStringLiteral("alpha"));
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(field->clearButton()->isVisible());
    // A lower bound, as the number of signals for the typed keys is not what matters here; the
    // last one must carry the emptied text.
    ASSERT_GE(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toString(), QString());
}

// A placeholder wider than the field is drawn smaller to be read whole (down to 80 %); what
// is typed keeps the field's size, and the field its height.
TEST(SearchField, APlaceholderTooWideShrinksRatherThanBeingCut)
{
    QWidget window;
    auto* field = new SearchField(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    const QString placeholder = QStringLiteral("Search formulas, e.g. area / Pythagoras");
    field->setPlaceholderText(placeholder);
    const qreal points = Style::font(11.5).pointSizeF();
    const int wanted = QFontMetrics(Style::font(11.5)).horizontalAdvance(placeholder);
    // The baseline height, taken at the full font size. A smaller font would by itself make a line
    // edit lower, and the field must not jump as its placeholder shrinks or typing starts.
    const int height = field->lineEdit()->height();
    window.show();
    // The window is wider than the placeholder both times, but margins and the rest of the field
    // take their part from the edit. The narrower width has to come last, because the check after
    // the loop expects the font to be shrunk still.
    for (const int width : {wanted + 100, wanted + 20}) {
        window.resize(width, 60);
        // Delivers the queued layout requests now, so that the edit's width and font are read
        // after the layout has run.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QLineEdit* edit = field->lineEdit();
        EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(placeholder), edit->width() - 6) << width;
        EXPECT_GE(edit->font().pointSizeF(), 0.8 * points) << width;
        EXPECT_EQ(edit->height(), height);
    }
    // Reads the state left by the last pass, at wanted + 20; without it the loop's checks could
    // pass with a font that never shrank.
    EXPECT_LT(field->lineEdit()->font().pointSizeF(), points);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("area"));
    // Exactly the original size, not one scaled back up from the shrunk font, which could drift
    // with rounding.
    EXPECT_EQ(field->lineEdit()->font().pointSizeF(), points);
    EXPECT_EQ(field->lineEdit()->height(), height);
}

TEST(HoverRow, ClickNeedsPressAndReleaseInside)
{
    QWidget window;
    auto* row = new HoverRow(&window);
    auto* label = new QLabel(QStringLiteral("a^2+b^2=c^2"), row);
    (new QVBoxLayout(row))->addWidget(label);
    // The row is in no layout of the window, so it needs a size of its own. Its height of 30 is
    // what puts the release at y = 45 below outside it.
    row->resize(200, 30);
    window.resize(200, 60);
    window.show();
    QSignalSpy clicked(row, &HoverRow::clicked);

    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_EQ(clicked.count(), 1) << "a click on the label inside is the row's";
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(5, 45));
    EXPECT_EQ(clicked.count(), 1) << "released outside";
    row->setSelected(true);
    EXPECT_TRUE(row->isSelected());
}

// The rows of one parent are a list: one tab stop, the arrows move the selection, Space
// picks, and Return is left to the window's default button.
TEST(HoverRow, TheRowsOfAParentAreAListToTheKeyboard)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    column->addWidget(before);
    QList<HoverRow*> rows;
    int selected = 1;
    // Plays the part of the view that owns the rows. Nothing else changes `selected`, so when an
    // arrow key moves the selection, the row it moves to must have sent clicked().
    auto select = [&](int index) {
        selected = index;
        for (int i = 0; i < rows.size(); ++i)
            rows[i]->setSelected(i == selected);
    };
    for (int i = 0; i < 4; ++i) {
        auto* row = new HoverRow(&window);
        row->setFixedHeight(24);
        column->addWidget(row);
        QObject::connect(row, &HoverRow::clicked, [&select, i] { select(i); });
        rows.append(row);
    }
    auto* after = new QLineEdit(&window);
    column->addWidget(after);
    rows[2]->hide(); // a hidden row is passed over
    // Called once the list is complete, since select() marks only the rows already in it.
    select(1);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // checks need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), rows[1]) << "the selected row is the list's tab stop";
    QTest::keyClick(rows[1], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "one stop for the whole list";

    rows[1]->setFocus();
    // Row 2 is hidden, so Down from row 1 goes to row 3; Up from row 3 returns to row 1 further
    // down for the same reason.
    QTest::keyClick(rows[1], Qt::Key_Down);
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(QApplication::focusWidget(), rows[3]);
    QTest::keyClick(rows[3], Qt::Key_Down);
    EXPECT_EQ(selected, 3) << "the last row stays";
    QTest::keyClick(rows[3], Qt::Key_Home);
    EXPECT_EQ(selected, 0);
    QTest::keyClick(rows[0], Qt::Key_Up);
    EXPECT_EQ(selected, 0);
    QTest::keyClick(rows[0], Qt::Key_End);
    EXPECT_EQ(selected, 3);
    QTest::keyClick(rows[3], Qt::Key_Up);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(QApplication::focusWidget(), rows[1]);

    // A row that has the focus by a click is picked with Space; Return goes on to the window.
    rows[0]->setFocus(Qt::MouseFocusReason);
    // Started after the focus change, so that it counts only what the two keys cause.
    QSignalSpy picked(rows[0], &HoverRow::clicked);
    QTest::keyClick(rows[0], Qt::Key_Return);
    EXPECT_EQ(picked.count(), 0);
    QTest::keyClick(rows[0], Qt::Key_Space);
    EXPECT_EQ(picked.count(), 1);
    EXPECT_EQ(selected, 0);
}

// Checks the placement in global coordinates. The anchor's bottom centre is 10,20 in itself,
// 210,40 in the window and, with the window at 100,100, 310,140 on the screen; the popover's top
// must be at 140 and its middle at 310.
TEST(Popover, HangsUnderItsAnchorAndAnnouncesClosing)
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(200, 20, 20, 20);
    window.show();

    Popover popover(&window);
    auto* content = new QLabel(QStringLiteral("样式"));
    content->setFixedSize(180, 120);
    popover.setContent(content);
    QSignalSpy closed(&popover, &Popover::closed);
    popover.showFor(anchor);
    ASSERT_TRUE(popover.isVisible());
    // The arrow is on the popover's top edge because the popover hangs below its anchor.
    EXPECT_EQ(popover.arrowEdge(), Qt::TopEdge);
    const QPoint anchorBottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    EXPECT_EQ(popover.geometry().top(), anchorBottom.y());
    // Halving an odd width drops half a pixel, hence the tolerance of one.
    EXPECT_LE(std::abs(popover.x() + popover.width() / 2 - anchorBottom.x()), 1);
    // The arrow is part of the popover's own geometry, so the content starts below a strip of that
    // height.
    EXPECT_EQ(content->geometry().top(), Popover::arrowHeight);

    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST(MenuButton, OpensItsMenuUnderItself)
{
    QWidget window;
    auto* button = new MenuButton(&window);
    button->setText(QStringLiteral("快速识别"));
    button->setTrailingSymbol(QStringLiteral("chevron.up.chevron.down"), 7, Style::Weight::semibold);
    button->resize(button->sizeHint());
    QMenu menu;
    menu.addAction(QStringLiteral("混排识别"));
    button->setMenu(&menu);
    window.show();

    // The click must return with the menu still open: a menu run in its own event loop would hold
    // the test here.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(menu.isVisible());
    // At or below the button's bottom edge, so a gap is allowed but covering the button is not.
    EXPECT_GE(menu.geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    EXPECT_FALSE(button->isDown());
    menu.hide();
}

TEST(Spinner, TurnsOnlyWhileShown)
{
    QWidget window;
    auto* spinner = new Spinner(Spinner::Size::mini, &window);
    EXPECT_EQ(spinner->sizeHint(), QSize(10, 10));
    window.show();
    EXPECT_TRUE(spinner->isSpinning());
    spinner->hide();
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_EQ(Spinner(Spinner::Size::small).sizeHint(), QSize(16, 16));
}

TEST(ActionButton, BusyTurnsASpinnerInFrontOfTheText)
{
    QWidget window;
    auto* button = new ActionButton(ActionButton::Look::bordered, &window);
    button->setText(QStringLiteral("测试连接"));
    // Taken before setBusy(), as the width the button must grow from and return to exactly.
    const int idleWidth = button->sizeHint().width();
    window.show();
    button->setBusy(true);
    // No layout manages the button, so it has to be given the wider size itself or the spinner
    // would have no room of its own.
    button->resize(button->sizeHint());
    button->repaint();
    auto* spinner = button->findChild<Spinner*>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_GT(button->sizeHint().width(), idleWidth);
    EXPECT_TRUE(button->rect().contains(spinner->geometry()));
    EXPECT_LT(spinner->geometry().right(), button->width() / 2) << "before the text";
    button->setBusy(false);
    // Still uses the pointer found while busy: going idle has to stop the spinner, not delete it.
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_EQ(button->sizeHint().width(), idleWidth);
}

namespace {

// A strip of a known ideal height under a row that takes the rest of the column.
struct Strip : QWidget
{
    // The height of 60 is what the slot must open to; the width gives way to the column's 300.
    QSize sizeHint() const override { return QSize(200, 60); }
};

} // namespace

// Follows a slot through instant changes, a full motion each way and reversals midway. The first
// argument of setShown() is the state wanted, the second whether to move there. After either kind
// of change no opacity effect may be left on the strip.
TEST(RevealSlot, ComesAndGoesWithMotionOrAtOnce)
{
    QWidget column;
    column.resize(300, 300);
    auto* layout = new QVBoxLayout(&column);
    // Without margins and spacing the slot spans the whole column, which the exact 300 by 60
    // rectangle below relies on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* above = new QWidget(&column);
    layout->addWidget(above, 1);
    auto* strip = new Strip;
    auto* slot = new RevealSlot(strip, &column);
    layout->addWidget(slot);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot->height() == 60; }, 2000));
    EXPECT_EQ(strip->geometry(), QRect(0, 0, 300, 60));

    // At once: no motion, no fade.
    slot->setShown(false, false);
    EXPECT_FALSE(slot->isVisible());
    EXPECT_FALSE(slot->isMoving());
    slot->setShown(true, false);
    EXPECT_TRUE(slot->isVisible());
    EXPECT_TRUE(strip->isVisible());
    EXPECT_FALSE(slot->isMoving());
    EXPECT_EQ(strip->graphicsEffect(), nullptr);

    // Going: the strip's picture slides down inside a shrinking slot; the row above grows.
    slot->setShown(false, true);
    EXPECT_TRUE(slot->isMoving());
    EXPECT_TRUE(slot->isVisible());
    EXPECT_FALSE(strip->isVisible()) << "the live strip goes at once; its picture moves";
    QList<int> heights;
    // Samples the height about every 5 ms while events run. The limit of 1000 samples ends the
    // loop if the motion never does, and the check after it then fails instead of the test
    // hanging.
    while (slot->isMoving() && heights.size() < 1000) {
        heights << slot->height();
        QTest::qWait(5);
    }
    EXPECT_FALSE(slot->isMoving());
    EXPECT_FALSE(slot->isVisible());
    // Read backwards the heights must rise or stay equal, so 60, 60, 35, 10 passes and 60, 35, 40
    // does not.
    EXPECT_TRUE(std::is_sorted(heights.rbegin(), heights.rend())) << "it only shrinks";

    // Coming: from nothing, faded out, up to the strip's ideal height with no fade left.
    slot->setShown(true, true);
    EXPECT_TRUE(slot->isMoving());
    // Checked before any events run, so this is the very start of the motion; a slot that opened
    // at full height for one frame would fail.
    EXPECT_EQ(slot->height(), 0);
    // The pointer is good only during the motion: the effect is off the strip again once it ends.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(strip->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->opacity(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !slot->isMoving(); }, 2000));
    // A second wait, because the end of the motion and the layout giving the slot its final height
    // need not fall in the same round of events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slot->height() == 60; }, 2000));
    EXPECT_EQ(strip->graphicsEffect(), nullptr);
    EXPECT_TRUE(strip->isVisible());

    // Turned back midway, it ends where it was last sent.
    slot->setShown(false, true);
    // No events run between these three calls, so each one after the first turns round a motion
    // that has barely begun. The last call decides the outcome.
    slot->setShown(true, true);
    slot->setShown(false, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !slot->isMoving(); }, 2000));
    EXPECT_FALSE(slot->isVisible());
    EXPECT_FALSE(strip->isVisible());
    slot->setShown(true, true);
    slot->setShown(false, false);
    EXPECT_FALSE(slot->isMoving()) << "a change without motion stops the one under way";
    EXPECT_FALSE(slot->isVisible());
}

TEST(Divider, OnAKnownBackdropDrawsTheColourItShowsAsOpaque)
{
    // The same line drawn translucent over the backdrop and opaque with it known; the
    // hairline of every weight the views use.
    for (const qreal overlay : {0.0, 0.06, 0.4}) {
        // Indexed by `known`: 0 is the translucent line, 1 the opaque one.
        QImage shown[2];
        for (const bool known : {false, true}) {
            QWidget backdrop;
            backdrop.setAutoFillBackground(true);
            QPalette palette = backdrop.palette();
            palette.setColor(QPalette::Window, Style::windowBackground());
            backdrop.setPalette(palette);
            // Three pixels wide with the line in the middle column, which leaves bare backdrop on
            // both sides to compare.
            backdrop.resize(3, 200);
            auto* line = new Divider(Qt::Vertical, &backdrop);
            line->setOverlay(overlay);
            if (known)
                line->setBackdrop(Style::windowBackground());
            line->setGeometry(1, 0, 1, 200);
            // One fixed format for both pictures, with an alpha channel so that opacity can be
            // read.
            shown[known] = backdrop.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        }
        // Both ends of the line, and a point beside it where the backdrop must be untouched.
        for (const QPoint at : {QPoint(1, 0), QPoint(1, 199), QPoint(0, 100)}) {
            const QColor a = shown[0].pixelColor(at), b = shown[1].pixelColor(at);
            EXPECT_EQ(b.alpha(), 255);
            // Blending at paint time and blending ahead may round differently; the three channels
            // together may be off by 3, such as one step each.
            EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 3)
                << "overlay " << overlay << " at " << at.x() << ',' << at.y();
        }
        // Guards against two pictures that agree because neither has a line. It holds for an
        // overlay of 0 too, so the hairline has to be visible without one.
        EXPECT_LT(shown[1].pixelColor(1, 100).red(), Style::windowBackground().red()) << "the line shows";
    }
}

// Where the keyboard is shows on every control of the kit, on an accent face too: a ring
// that changes, inside the control's outermost pixels, at least as many pixels as half its
// outline is long, and only when the keyboard moved the focus there.
TEST(FocusRing, EveryControlOfTheKitShowsWhereTheKeyboardIs)
{
    // As it shows on the window's background.
    const auto shown = [](QWidget* control) {
        // A grabbed control may have transparent pixels; painting it over the window's background
        // gives the colours a user sees.
        QImage image(control->size(), QImage::Format_RGB32);
        image.fill(Style::windowBackground());
        QPainter painter(&image);
        painter.drawPixmap(0, 0, control->grab());
        return image;
    };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    AppStyle style;
    const auto button = [&](ActionButton::Look look, const QString& text) {
        auto* b = new ActionButton(look, &window);
        b->setText(text);
        if (look == ActionButton::Look::plain) {
            b->setPadding(QMargins(8, 3, 8, 3));
            b->setFill(Style::primary(0.06));
        }
        return b;
    };
    auto* on = new Switch(&window);
    on->setChecked(true);
    auto* segments = new SegmentedControl(&window);
    segments->setSegments({QStringLiteral("SVG 图片"), QStringLiteral("PNG 图片")});
    auto* row = new HoverRow(&window);
    row->setSelected(true);
    row->setFixedSize(170, 28);
    auto* list = new QComboBox(&window);
    list->setStyle(&style);
    list->addItem(QStringLiteral("English"));
    auto* field = new QLineEdit(&window);
    field->setStyle(&style);
    const QList<std::pair<const char*, QWidget*>> controls = {
        {"prominent button", button(ActionButton::Look::prominent, QStringLiteral("完成"))},
        {"bordered button", button(ActionButton::Look::bordered, QStringLiteral("恢复默认"))},
        {"plain button", button(ActionButton::Look::plain, QStringLiteral("Ctrl+Shift+2"))},
        {"switch on", on},
        {"switch off", new Switch(&window)},
        {"segmented control", segments},
        {"list row", row},
        {"drop-down list", list},
        {"text field", field},
    };
    for (const auto& [what, control] : controls)
        column->addWidget(control);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (const auto& [what, control] : controls) {
        // Focus is set once, before both pictures, so the keyboard mark is all that may differ
        // between them.
        control->setFocus();
        ASSERT_TRUE(control->hasFocus()) << what;
        // Qt keeps on the window whether the keyboard last moved the focus, and styles read it
        // from there. Setting it by hand gives both cases without sending any Tab keys.
        window.setAttribute(Qt::WA_KeyboardFocusChange, false);
        const QImage clicked = shown(control);
        window.setAttribute(Qt::WA_KeyboardFocusChange, true);
        const QImage keyed = shown(control);
        int changed = 0;
        // Starts at 1 and stops one short of the end in both directions: changes in the outermost
        // pixels do not count, as a ring drawn there is easily clipped.
        for (int y = 1; y + 1 < keyed.height(); ++y) {
            for (int x = 1; x + 1 < keyed.width(); ++x) {
                const QColor a = clicked.pixelColor(x, y);
                const QColor b = keyed.pixelColor(x, y);
                // A pixel counts when its most changed channel moves by more than 40 of 255. A
                // shift of 30 in all three does not count, one of 41 in blue alone does.
                if (std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())}) > 40)
                    ++changed;
            }
        }
        // Width plus height is half the outline: the list row, 170 by 28, needs at least 198
        // changed pixels.
        EXPECT_GE(changed, control->width() + control->height()) << what << ": the mark hardly shows";

        // Focus given by a click shows none (a field shows its caret instead).
        control->clearFocus();
        // The keyboard flag is still set here, so this also shows that a control without focus
        // ignores it. The comparison is pixel for pixel, with no tolerance.
        if (!qobject_cast<QLineEdit*>(control)) {
            EXPECT_TRUE(shown(control) == clicked) << what;
        }
    }
}
