/*
 * Places a popup window next to an anchor and cuts it to a rounded panel joined with an arrow.
 * showFor() settles the edge, the position and the arrow's place first, because shape() reads them
 * together with the widget's size. The window mask and the painting both come from shape(), so
 * they agree. The content sits in a box layout whose margin on the arrow's side keeps the arrow's
 * strip free.
 */
#include "ui/Popover.h"

#include "ui/Style.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int screenMargin = 6;
}

Popover::Popover(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, arrowHeight, 0, 0);
    layout->setSpacing(0);
}

void Popover::setContent(QWidget* content)
{
    // Deleted later rather than at once, so content may be replaced from one of its own signals.
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
    }
}

void Popover::layoutContent()
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    if (m_arrowEdge == Qt::TopEdge)
        box->setContentsMargins(0, arrowHeight, 0, 0);
    else
        box->setContentsMargins(0, 0, 0, arrowHeight);
}

void Popover::showFor(QWidget* anchor)
{
    if (!anchor)
        return;
    m_anchor = anchor;
    m_arrowEdge = Qt::TopEdge;
    layoutContent();
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(4096, 4096));

    int y = anchorRect.bottom() + 1;
    // Flips only when the panel does not fit below and does fit above; otherwise it stays below.
    // With the room's bottom at 1079, an anchor at y 1000, 24 high, and a panel 200 high, 1024 +
    // 200 passes 1073, so the panel goes to y 800.
    if (y + size.height() > room.bottom() - screenMargin && anchorRect.top() - size.height() >= room.top()) {
        m_arrowEdge = Qt::BottomEdge;
        // The margin only changes sides, so the size measured above still holds.
        layoutContent();
        y = anchorRect.top() - size.height();
    }
    const int centre = anchorRect.x() + anchorRect.width() / 2;
    int x = centre - size.width() / 2;
    // For an anchor centred at 50 and a panel 200 wide on a screen starting at 0, x would be -50
    // and becomes 6; the arrow then goes to 44, still under the centre. The inner max() keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow.
    x = std::clamp(x, room.left() + screenMargin, std::max(room.left() + screenMargin, room.right() - screenMargin - size.width()));
    m_arrowX = std::clamp(centre - x, cornerRadius + arrowWidth / 2, std::max(cornerRadius + arrowWidth / 2, size.width() - cornerRadius - arrowWidth / 2));
    setGeometry(QRect(QPoint(x, y), size));
    // Needed besides resizeEvent(): the arrow can move while the size stays the same, and then no
    // resize comes.
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
    show();
    raise();
}

QPainterPath Popover::shape() const
{
    const QRectF body = m_arrowEdge == Qt::TopEdge ? QRectF(0, arrowHeight, width(), height() - arrowHeight)
                                                   : QRectF(0, 0, width(), height() - arrowHeight);
    QPainterPath path;
    path.addRoundedRect(body, cornerRadius, cornerRadius);
    QPainterPath arrow;
    if (m_arrowEdge == Qt::TopEdge) {
        // The arrow's base reaches half a pixel into the body, so that the union is one outline
        // with no line between the two.
        arrow.moveTo(m_arrowX - arrowWidth / 2.0, arrowHeight + 0.5);
        arrow.lineTo(m_arrowX, 0);
        arrow.lineTo(m_arrowX + arrowWidth / 2.0, arrowHeight + 0.5);
    } else {
        arrow.moveTo(m_arrowX - arrowWidth / 2.0, height() - arrowHeight - 0.5);
        arrow.lineTo(m_arrowX, height());
        arrow.lineTo(m_arrowX + arrowWidth / 2.0, height() - arrowHeight - 0.5);
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = shape();
    painter.fillPath(path, QColor(0xF7, 0xF7, 0xF7));
    painter.setPen(QPen(Style::primary(0.18), 1));
    painter.drawPath(path);
}

void Popover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit closed();
}

void Popover::mousePressEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    const bool onAnchor = m_anchor && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(global);
    // Set both ways at each press, so a press elsewhere may still be passed on to what lies under
    // it. It has to precede the base call, which closes a popup pressed outside its rectangle.
    setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    QWidget::mousePressEvent(event);
}
