/*
 * Paints a disc of fixed diameter centred in the widget, grey until setColor() gives another
 * colour.
 */
#include "ui/StatusDot.h"

#include <QPainter>

#include <cmath>

StatusDot::StatusDot(qreal diameter, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(Qt::gray)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatusDot::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize StatusDot::sizeHint() const
{
    // Rounded up so a fractional diameter isn't clipped: 5.5 gets a 6 pixel box, with 0.25 free on
    // each side.
    const int side = int(std::ceil(m_diameter));
    return QSize(side, side);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF((width() - m_diameter) / 2, (height() - m_diameter) / 2, m_diameter, m_diameter));
}
