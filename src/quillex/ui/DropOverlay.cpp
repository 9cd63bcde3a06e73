/*
 * Paints a drop hint in three layers, each over the last: the faint fill, the dashed border, then
 * the centred text. It sets neither its own geometry nor its visibility, so both are up to its
 * owner.
 */
#include "ui/DropOverlay.h"

#include "ui/Style.h"

#include <QPainter>
#include <QPainterPath>

DropOverlay::DropOverlay(QWidget* parent)
    : QWidget(parent)
{
    // Mouse events go to the widget beneath, as if the overlay were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(Style::font(13, Style::Weight::medium));
}

void DropOverlay::setText(const QString& text)
{
    m_text = text;
    update();
}

void DropOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal lineWidth = 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath fill;
    fill.addRoundedRect(frame, 8, 8);
    painter.fillPath(fill, Style::accent(0.06));

    // Stroked inside the frame: the path runs half a line width in.
    const qreal half = lineWidth / 2;
    QPainterPath border;
    // With the frame's edge at 6, the path runs at 7 and the 2-pixel stroke covers 6 to 8. The
    // radius shrinks to 7 too, so the stroke's outer corner matches the fill's 8.
    border.addRoundedRect(frame.adjusted(half, half, -half, -half), 8 - half, 8 - half);
    QPen pen(Style::accent(), lineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in line widths: 7 on, 4 off.
    pen.setDashPattern({7 / lineWidth, 4 / lineWidth});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawPath(border);

    painter.setPen(Style::accent());
    painter.setFont(font());
    painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
