/*
 * Scrolls by whole columns: m_first says where the view starts and m_shown how many columns fit
 * from there. Wheel, clicks and revealColumn() all go through scrollToColumn() to place(), which
 * clamps m_first, moves and hides the cells and counts m_shown anew. New cells and a resize call
 * place() directly. The side inset depends on overflows(), so layout, click zones and chevrons
 * agree on where the columns end.
 */
#include "editor/SymbolStrip.h"

#include "editor/SymbolCell.h"
#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int topInset = 4;
// A wheel notch brings in one column; a touchpad as many as it moves 50-pixel steps.
constexpr int notch = 120;
constexpr int pixelsPerColumn = 50;
constexpr qreal chevronPoints = 11;

} // namespace

SymbolStrip::SymbolStrip(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(stripHeight);
    // Takes whatever width the layout gives; what does not fit is scrolled to.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The old cells are deleted first, so `cells` must not contain any of them. An odd count leaves
// one cell in the last column.
void SymbolStrip::setCells(const QList<SymbolCell*>& cells)
{
    for (const Column& column : std::as_const(m_columns))
        qDeleteAll(column.cells);
    m_columns.clear();
    for (qsizetype i = 0; i < cells.size(); i += 2) {
        Column column;
        column.cells = cells.mid(i, 2);
        for (const SymbolCell* cell : column.cells)
            column.width = std::max(column.width, cell->width());
        // Both cells alike: the grid stays a grid.
        for (SymbolCell* cell : column.cells) {
            cell->widenTo(column.width);
            // Changing the parent hides a widget; place() shows those in view again.
            cell->setParent(this);
        }
        m_columns.append(column);
    }
    m_first = 0;
    // Part of a notch left from the old cells must not move the new ones.
    m_wheel = 0;
    place();
}

QSize SymbolStrip::sizeHint() const
{
    return QSize(2 * sideInset + SymbolCell::cellSize.width(), stripHeight);
}

QSize SymbolStrip::minimumSizeHint() const
{
    return sizeHint();
}

bool SymbolStrip::overflows() const
{
    // Counted with the plain inset, as inset() itself asks this method. Three columns of 50 need
    // 20 + 3 * 54 - 4 = 178, so they overflow at 177.
    int needed = 2 * sideInset;
    for (const Column& column : m_columns)
        needed += column.width + spacing;
    return needed - spacing > width();
}

int SymbolStrip::inset() const
{
    return overflows() ? chevronInset : sideInset;
}

// Walks back from the last column while the room lasts. Four columns of 50 in a room of 160 take
// 50, 104, 158, then 212, so the answer is 1. The last column counts even when too wide.
int SymbolStrip::lastFirst(int room) const
{
    int first = int(m_columns.size()) - 1;
    if (first < 0)
        return 0;
    int used = m_columns[first].width;
    while (first > 0 && used + spacing + m_columns[first - 1].width <= room) {
        --first;
        used += spacing + m_columns[first].width;
    }
    return first;
}

void SymbolStrip::scrollToColumn(int column)
{
    // May lie out of range; place() clamps it.
    m_first = column;
    place();
}

void SymbolStrip::revealColumn(int column)
{
    if (column < m_first) {
        scrollToColumn(column);
        return;
    }
    // Columns differ in width: one more to the left at a time until it shows.
    while (column >= m_first + m_shown && m_first < column) {
        const int before = m_first;
        scrollToColumn(m_first + 1);
        // The clamp held m_first back, so further steps would loop forever.
        if (m_first == before)
            break;
    }
}

void SymbolStrip::place()
{
    const int left = inset();
    const int room = width() - 2 * left;
    // Also pulls earlier columns back in when the strip grows wider.
    m_first = std::clamp(m_first, 0, lastFirst(room));
    m_shown = 0;
    int x = left;
    bool full = false;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const Column& column = m_columns[i];
        // One column shows even where it alone is too wide; after the first that does not
        // fit, none does.
        full = full || (i >= m_first && m_shown > 0 && x - left + column.width > room);
        const bool shown = i >= m_first && !full;
        int y = topInset;
        for (SymbolCell* cell : column.cells) {
            cell->setVisible(shown);
            if (shown)
                cell->move(x, y);
            // With cells 34 high the second row starts at 4 + 34 + 4 = 42.
            y += cell->height() + spacing;
        }
        if (shown) {
            x += column.width + spacing;
            ++m_shown;
        }
    }
    // The chevrons are painted by the strip itself and depend on m_first and m_shown.
    update();
}

void SymbolStrip::resizeEvent(QResizeEvent*)
{
    place();
}

void SymbolStrip::wheelEvent(QWheelEvent* event)
{
    // Sideways or down moves on to later columns, as a sideways scroll would.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // 25 pixels become 60, half a notch.
    const int delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y()) * notch / pixelsPerColumn
                                       : (angle.x() != 0 ? angle.x() : angle.y());
    m_wheel += delta;
    const int columns = m_wheel / notch;
    // The remainder waits for the next event. Division truncates towards zero, so -150 gives one
    // column onwards and keeps -30.
    m_wheel -= columns * notch;
    if (columns != 0)
        scrollToColumn(m_first - columns);
    // Accepted even without a step, so that no parent scrolls along.
    event->accept();
}

void SymbolStrip::mousePressEvent(QMouseEvent* event)
{
    if (!overflows() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int x = int(event->position().x());
    // A page is as many columns as show now, at least one; place() stops it at the ends.
    if (x < inset())
        scrollToColumn(m_first - std::max(1, m_shown));
    else if (x >= width() - inset())
        scrollToColumn(m_first + std::max(1, m_shown));
}

void SymbolStrip::paintEvent(QPaintEvent*)
{
    if (!overflows())
        return;
    QPainter painter(this);
    const int side = Symbols::sideFor(chevronPoints);
    const int y = topInset + (stripHeight - 2 * topInset - side) / 2;
    const int x = (chevronInset - side) / 2;
    if (m_first > 0)
        painter.drawPixmap(x, y, Symbols::pixmap(QStringLiteral("chevron.left"), chevronPoints, Style::textTertiary()));
    // Columns remain beyond the right edge; `x` centres the chevron within its inset.
    if (m_first + m_shown < int(m_columns.size()))
        painter.drawPixmap(width() - chevronInset + x, y,
                           Symbols::pixmap(QStringLiteral("chevron.right"), chevronPoints, Style::textTertiary()));
}
