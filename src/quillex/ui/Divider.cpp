/*
 * Fills its whole rectangle with one colour, worked out at paint time from the overlay, opacity,
 * flat colour and backdrop the setters store. The layout stretches it along its orientation and
 * holds it to the hint's one pixel across.
 */
#include "ui/Divider.h"

#include "ui/Style.h"

#include <QPainter>

Divider::Divider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
{
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::setOverlay(qreal opacity)
{
    m_overlay = opacity;
    update();
}

void Divider::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void Divider::setLineColor(const QColor& color)
{
    m_flat = color;
    update();
}

void Divider::setBackdrop(const QColor& color)
{
    m_backdrop = color;
    update();
}

QColor Divider::shownColor() const
{
    // A valid flat colour wins outright: overlay and opacity no longer count.
    if (m_flat.isValid())
        return m_flat;
    // Two layers of black: a over b covers 1 - (1 - a)(1 - b).
    const qreal separator = 0.10;
    // With an overlay of 0.5 this is 1 - 0.9 * 0.5 = 0.55, and an opacity of 0.5 then halves it to
    // 0.275. No overlay leaves the plain 0.10.
    const qreal combined = 1 - (1 - separator) * (1 - m_overlay);
    return Style::primary(combined * m_opacity);
}

QSize Divider::sizeHint() const
{
    return QSize(1, 1);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor shown = shownColor();
    painter.fillRect(rect(), m_backdrop.isValid() ? Style::over(shown, m_backdrop) : shown);
}
