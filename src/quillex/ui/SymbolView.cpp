/*
 * Shows one symbol by asking Symbols for its pixmap at each paint, storing just the name, size,
 * colour and weight. The size hint and the centring both use Symbols::sideFor(), so the box and
 * the image agree.
 */
#include "ui/SymbolView.h"

#include "ui/Symbols.h"

#include <QPainter>

#include <cmath>

SymbolView::SymbolView(QWidget* parent)
    : SymbolView(QString(), 13, Style::textSecondary(), parent)
{
}

SymbolView::SymbolView(const QString& name, qreal points, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_points(points)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget underneath, so a symbol placed on a control doesn't block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const QString& name, qreal points, const QColor& color, Style::Weight weight)
{
    m_name = name;
    m_points = points;
    m_color = color;
    m_weight = weight;
    // A new point size can change the box, so the layout is told; setColor() needs only a repaint.
    updateGeometry();
    update();
}

void SymbolView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize SymbolView::sizeHint() const
{
    const int side = Symbols::sideFor(m_points);
    return QSize(side, side);
}

QSize SymbolView::minimumSizeHint() const
{
    return sizeHint();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    const QPixmap pixmap = Symbols::pixmap(m_name, m_points, m_color, m_weight, devicePixelRatioF());
    if (pixmap.isNull())
        return;
    QPainter painter(this);
    const int side = Symbols::sideFor(m_points);
    // Rounded to whole coordinates to keep the image sharp: a side of 16 in a width of 21 starts
    // at 3, not 2.5.
    painter.drawPixmap(QPointF(std::round((width() - side) / 2.0), std::round((height() - side) / 2.0)), pixmap);
}
