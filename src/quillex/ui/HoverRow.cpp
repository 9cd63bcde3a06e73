#include "ui/HoverRow.h"

#include "ui/Style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

HoverRow::HoverRow(QWidget* parent)
    : QWidget(parent)
    , m_hoverFill(Style::primary(0.055))
    , m_selectedFill(Style::accent(0.16))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

void HoverRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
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
    m_pressed = false;
    update();
    emit hoverChanged(false);
}

void HoverRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HoverRow::paintEvent(QPaintEvent*)
{
    const QColor fill = m_selected ? m_selectedFill : (m_hovered ? m_hoverFill : QColor());
    if (!fill.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, fill);
}
