/*
 * Paints a ring of spokes whose shades step round as a timer ticks. The show and hide events start
 * and stop the timer, and each tick advances m_step and asks for a repaint. paintEvent() works out
 * each shade from m_step, the only animation state.
 */
#include "ui/Spinner.h"

#include "ui/Style.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int spokes = 12;
}

Spinner::Spinner(Size size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Twelve steps of 80 ms make a full turn in 0.96 s.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    const int side = m_size == Size::small ? 16 : 10;
    return QSize(side, side);
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2;
    const qreal inner = outer * 0.45;
    // At 16 pixels a spoke is about 1.8 thick; at 10 it would be 1.1, so the lower limit of 1.2
    // applies.
    const qreal thickness = std::max<qreal>(1.2, side / 9);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is darkest; the others fade behind it.
        const int age = (m_step - i + spokes) % spokes;
        // Opacity runs from 0.87 at age 0 to about 0.18 at age 11, so the oldest spoke stays
        // visible.
        QPen pen(Style::primary(0.75 * (1.0 - age / double(spokes)) + 0.12), thickness, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const qreal angle = i * 2 * M_PI / spokes;
        // Angle 0 points up, and as y grows downwards the spokes advance clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(direction * inner, direction * (outer - thickness / 2));
    }
}
