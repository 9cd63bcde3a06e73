/*
 * Draws a row of equal-width segments and keeps the choice as one index, m_current, which is -1
 * while nothing is chosen. Clicks, arrow keys, setCurrentIndex() and setSegments() all change it
 * through choose(), which repaints, tells accessibility clients and emits the signals.
 * segmentRect() is the shared geometry: painting and hit-testing both use it, so a click lands on
 * the segment drawn there. An accessibility factory, installed with the first control, lets screen
 * readers ask for the chosen title.
 */
#include "ui/SegmentedControl.h"

#include "ui/Style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int trackInset = 2;

// Both size hints take their height from here, so a control never asks for more height than its
// minimum.
int heightFor(SegmentedControl::Size size)
{
    return size == SegmentedControl::Size::regular ? 24 : 20;
}

// To a screen reader the control is a row of tabs: its name is the owner's (the caption
// beside it), its value the chosen segment.
class SegmentedAccessible : public QAccessibleWidget
{
public:
    explicit SegmentedAccessible(SegmentedControl* control)
        : QAccessibleWidget(control, QAccessible::PageTabList)
    {
    }

    // QStringList::value() returns an empty string for an index out of range, so a control with no
    // choice (-1) has an empty value instead of failing.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const auto* control = static_cast<const SegmentedControl*>(widget());
            return control->segments().value(control->currentIndex());
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt offers each object to the installed factories by class name. The name check is what makes the
// static_cast valid, and returning null leaves other classes to other factories.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String("SegmentedControl") && object && object->isWidgetType())
        return new SegmentedAccessible(static_cast<SegmentedControl*>(object));
    return nullptr;
}

} // namespace

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent)
{
    // The static is initialised once, by the first control built, so later controls don't install
    // the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(accessible);
    // Tab reaches the control but a click doesn't take the focus, so choosing with the mouse
    // leaves the keys where they were.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyFont();
}

// Reads m_size, so setControlSize() must store the new size before calling this. sizeHint()
// measures the titles in this font, hence the geometry update.
void SegmentedControl::applyFont()
{
    setFont(Style::font(m_size == Size::regular ? 12 : 11));
    updateGeometry();
    update();
}

void SegmentedControl::setSegments(const QStringList& titles)
{
    m_titles = titles;
    // With index 2 chosen, three new titles keep 2, two titles fall back to 0 and none gives -1.
    // The first titles move -1 to 0 and so emit currentIndexChanged; an index that stays emits
    // nothing.
    const int wanted = titles.isEmpty() ? -1 : (m_current >= 0 && m_current < titles.size() ? m_current : 0);
    updateGeometry();
    update();
    if (wanted != m_current)
        choose(wanted, false);
}

void SegmentedControl::setCurrentIndex(int index)
{
    // -1 is let through to clear the choice; other values out of range are ignored.
    if (index < -1 || index >= count())
        return;
    choose(index, false);
}

void SegmentedControl::setControlSize(Size size)
{
    m_size = size;
    applyFont();
}

void SegmentedControl::choose(int index, bool byUser)
{
    // The index is stored before the signal goes out, so a slot that calls currentIndex() sees the
    // new value. A user choosing the current segment again gets activated() alone; on a real
    // change it follows currentIndexChanged().
    if (index != m_current) {
        m_current = index;
        update();
        QAccessibleValueChangeEvent changed(this, segments().value(index));
        QAccessible::updateAccessibility(&changed);
        emit currentIndexChanged(index);
    }
    if (byUser && index >= 0)
        emit activated(index);
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (index < 0 || index >= count())
        return QRect();
    const QRectF track = QRectF(rect()).adjusted(trackInset, trackInset, -trackInset, -trackInset);
    const qreal width = track.width() / count();
    // toAlignedRect() rounds outwards to whole pixels, so neighbours can share a column. At width
    // 104 with three segments each is 33.3 wide: the first covers columns 2 to 35 and the second
    // starts at 35. The intersection keeps the result inside the widget.
    return QRectF(track.left() + index * width, track.top(), width, track.height()).toAlignedRect() & rect();
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& title : m_titles)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    // 8 pixels of room on each side of the widest title. With a widest title of 40.2 a segment is
    // 41 + 16 = 57, and three of them ask for 171 + 4 = 175.
    const int segment = int(std::ceil(widest)) + 16;
    return QSize(segment * std::max(1, count()) + 2 * trackInset, heightFor(m_size));
}

QSize SegmentedControl::minimumSizeHint() const
{
    return QSize(24 * std::max(1, count()), heightFor(m_size));
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_size == Size::regular ? 7 : 6;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(track, Style::primary(0.07));

    // Hairlines between unchosen neighbours.
    painter.setPen(QPen(Style::primary(0.12), 1));
    for (int i = 1; i < count(); ++i) {
        // Each line sits on the left edge of segment i, so both edges of the chosen segment are
        // left out: its raised shape already marks them.
        if (i == m_current || i - 1 == m_current)
            continue;
        const QRect r = segmentRect(i);
        painter.drawLine(QPointF(r.left() + 0.5, r.top() + 4), QPointF(r.left() + 0.5, r.bottom() - 3));
    }

    if (m_current >= 0) {
        QPainterPath chosen;
        chosen.addRoundedRect(QRectF(segmentRect(m_current)).adjusted(0.5, 0.5, -0.5, -0.5), radius - 2, radius - 2);
        // The same shape 0.6 lower, painted first, shows only as a thin shadow under the white
        // one.
        painter.fillPath(chosen.translated(0, 0.6), Style::primary(0.10));
        painter.fillPath(chosen, Qt::white);
    }

    painter.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = segmentRect(i).adjusted(4, 0, -4, 0);
        painter.setPen(isEnabled() ? Style::textPrimary() : Style::textTertiary());
        // Titles come after the white fill, which would hide the chosen one, and are cut with an
        // ellipsis to fit 4 pixels inside the segment.
        const QString shown = QFontMetricsF(font()).elidedText(m_titles[i], Qt::ElideRight, r.width());
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }

    // Over the chosen segment, which would cover part of it.
    if (Style::showsFocusRing(this))
        Style::drawFocusRing(painter, QRectF(rect()), radius);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The first match wins, so a column shared by two segments belongs to the left one. A press on
    // the rim around the segments matches none and changes nothing.
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i, true);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    if (count() == 0)
        return QWidget::keyPressEvent(event);
    // The choice doesn't wrap: at either end the key goes to QWidget, which leaves it for the
    // parent. From -1, Right chooses segment 0 and Left is passed on.
    if (event->key() == Qt::Key_Left && m_current > 0)
        choose(m_current - 1, true);
    else if (event->key() == Qt::Key_Right && m_current < count() - 1)
        choose(m_current + 1, true);
    else
        QWidget::keyPressEvent(event);
}
