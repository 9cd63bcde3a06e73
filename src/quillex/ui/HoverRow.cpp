/*
 * Turns pointer, key and focus events into flags and one signal, clicked(), and paints from those
 * flags. A click does not select the row: m_selected changes in setSelected() alone, so the owner
 * answers clicked() by calling it. Rows keep no pointers to each other; listRows() looks the
 * neighbours up among the parent's direct children at a key press, so rows may come and go between
 * presses. The setters and event handlers ask for a repaint, and paintEvent() derives the look
 * from the current state.
 */
#include "ui/HoverRow.h"

#include "ui/Style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// To a screen reader a row is an item of its list, selected or not; its name is the
// owner's (the row's title).
class HoverRowAccessible : public QAccessibleWidget
{
public:
    explicit HoverRowAccessible(HoverRow* row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const HoverRow*>(widget())->isSelected();
        return state;
    }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    // Qt asks with the object's own class name first and then those of its base classes, so a
    // subclass of HoverRow gets this interface too. Null leaves the object to the other factories.
    if (className == QLatin1String("HoverRow") && object && object->isWidgetType())
        return new HoverRowAccessible(static_cast<HoverRow*>(object));
    return nullptr;
}

} // namespace

HoverRow::HoverRow(QWidget* parent)
    : QWidget(parent)
    , m_hoverFill(Style::primary(0.055))
    , m_selectedFill(Style::accent(0.16))
{
    // The factory is process-wide, so the static's initialiser installs it with the first row
    // built and later rows skip it.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void HoverRow::setSelected(bool selected)
{
    // Without this return, setting the same value again would announce a change to screen readers
    // that did not happen.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The list's one tab stop is its selected row.
    setFocusPolicy(selected ? Qt::StrongFocus : Qt::ClickFocus);
    // The event's bits say which states changed, not their new values; a reader learns the value
    // from state(), so m_selected has to be set before the event goes out.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void HoverRow::setHoverFill(const QColor& color)
{
    m_hoverFill = color;
    update();
}

void HoverRow::setSelectedFill(const QColor& color)
{
    m_selectedFill = color;
    update();
}

void HoverRow::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
    emit hoverChanged(true);
}

void HoverRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    // A press does not outlive the pointer's leaving: a later release counts only after a new
    // press.
    m_pressed = false;
    update();
    emit hoverChanged(false);
}

void HoverRow::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from the parent. Other buttons take the base class's path and
    // can reach the parent.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left button pressed and released on this row; a press dragged to y = -3
    // and released there is none.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before clicked() goes out, so a slot that runs its own event loop finds no press
    // pending.
    m_pressed = false;
    if (click) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

namespace {

// Space picks the focused row; Return stays the window's default button's, as it does in
// a list view of Qt's.
bool isClickKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier;
}

} // namespace

QList<HoverRow*> HoverRow::listRows() const
{
    QList<HoverRow*> rows;
    // A row without a parent is a list of one.
    if (!parentWidget())
        return {const_cast<HoverRow*>(this)};
    for (HoverRow* row : parentWidget()->findChildren<HoverRow*>(Qt::FindDirectChildrenOnly)) {
        // This row stays in even when hidden or disabled, so that indexOf(this) in keyPressEvent()
        // cannot give -1, from which Down would jump to row 0.
        if (row == this || (row->isVisible() && row->isEnabled()))
            rows.append(row);
    }
    // Children come in stacking order, which need not be the order on screen. Rows at the same y
    // keep their child order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const HoverRow* a, const HoverRow* b) { return a->y() < b->y(); });
    return rows;
}

void HoverRow::moveTo(HoverRow* row)
{
    if (!row || row == this)
        return;
    // Focus moves before the click is emitted, so slots of clicked() already find it on the new
    // row.
    row->setFocus(Qt::TabFocusReason);
    // The selection follows the keys, as it follows a click.
    emit row->clicked();
}

void HoverRow::keyPressEvent(QKeyEvent* event)
{
    if (isClickKey(event)) {
        // Holding Space clicks once; the repeats are swallowed so that they do not reach the
        // parent.
        if (!event->isAutoRepeat())
            emit clicked();
        event->accept();
        return;
    }
    const QList<HoverRow*> rows = listRows();
    const qsizetype at = rows.indexOf(this);
    switch (event->key()) {
    case Qt::Key_Up:
        // value() gives null outside the list, which moveTo() ignores: Up on row 0 asks for -1 and
        // stays there. The key is still accepted below, so a scroll area around the list does not
        // scroll at the ends.
        moveTo(rows.value(at - 1));
        break;
    case Qt::Key_Down:
        moveTo(rows.value(at + 1));
        break;
    case Qt::Key_Home:
        moveTo(rows.value(0));
        break;
    case Qt::Key_End:
        moveTo(rows.value(rows.size() - 1));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void HoverRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void HoverRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void HoverRow::paintEvent(QPaintEvent*)
{
    // Selection wins over hover, and an invalid colour stands for no fill, which leaves the
    // parent's background showing.
    const QColor fill = m_selected ? m_selectedFill : (m_hovered ? m_hoverFill : QColor());
    const bool ring = Style::showsFocusRing(this);
    if (!fill.isValid() && !ring)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (ring)
        Style::drawFocusRing(painter, QRectF(rect()), m_radius);
}
