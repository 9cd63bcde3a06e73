/*
 * Paints a checkable button as a track with a sliding knob and leaves state, clicks and keys to
 * QAbstractButton. paintEvent() works inwards from the widget's edge, from focus ring to track to
 * knob, and takes the look from isChecked(), isDown() and isEnabled().
 */
#include "ui/Switch.h"

#include "ui/Style.h"

#include <QPainter>
#include <QPainterPath>

Switch::Switch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const
{
    return QSize(32 + 2 * ringRoom, 18 + 2 * ringRoom);
}

// The margin kept for the ring takes clicks too, which makes the target a little larger than the
// track.
bool Switch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before any drawing, so track and knob dim together.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF trackRect = QRectF(rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
    if (Style::showsFocusRing(this))
        Style::drawFocusRing(painter, QRectF(rect()), height() / 2.0);
    const QRectF track = trackRect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    if (isChecked()) {
        painter.fillPath(path, isDown() ? Style::accent().darker(115) : Style::accent());
    } else {
        painter.fillPath(path, isDown() ? Style::primary(0.16) : Style::primary(0.09));
        painter.setPen(QPen(Style::primary(0.08), 0.8));
        painter.drawPath(path);
    }
    const qreal knob = track.height() - 3;
    // The knob stays 1.5 from the track's edges. At the hinted 38 x 24 the track spans x 3.5 to
    // 34.5 and is 17 high, so the knob is 14 wide and sits at x 5 when off and 19 when on.
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    const QRectF knobRect(x, track.top() + 1.5, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Style::primary(0.12));
    painter.drawEllipse(knobRect.translated(0, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
}
