/*
 * Draws a clickable one-line warning: a triangle followed by a message cut to the width available.
 * The size hints, textBox() and the painting share the constants below, so the room asked for
 * matches the room the text is given.
 */
#include "editor/IssueLine.h"

#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal symbolPoints = 8.5;
constexpr qreal textPoints = 10;
constexpr int spacing = 3;
constexpr int padding = 3;

} // namespace

IssueLine::IssueLine(QWidget* parent)
    : QAbstractButton(parent)
{
    setFont(Style::font(textPoints));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void IssueLine::setIssue(const QString& message, const QColor& color)
{
    m_color = color;
    setText(message);
    // The size hint follows the message's length, so the layout has to be told; update() covers a
    // change of colour alone.
    updateGeometry();
    update();
}

QSize IssueLine::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int side = Symbols::sideFor(symbolPoints);
    // From left to right: padding 3, symbol, spacing 3, text, padding 3. Rounding up keeps a
    // fractional text width from costing the message its last letters.
    return QSize(int(std::ceil(padding * 2 + side + spacing + metrics.horizontalAdvance(text()))),
                 int(std::ceil(std::max<qreal>(side, metrics.height()) + 4)));
}

QSize IssueLine::minimumSizeHint() const
{
    // The symbol and an ellipsis: in a narrow footer the buttons beside it keep their labels.
    const qreal ellipsis = QFontMetricsF(font()).horizontalAdvance(QStringLiteral("…"));
    return QSize(int(std::ceil(padding * 2 + Symbols::sideFor(symbolPoints) + spacing + ellipsis)), sizeHint().height());
}

void IssueLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse()) {
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(ground, Style::primary(isDown() ? 0.1 : 0.05));
    }
    const int side = Symbols::sideFor(symbolPoints);
    painter.drawPixmap(QPointF(padding, std::round((height() - side) / 2.0)),
                       Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), symbolPoints, m_color,
                                       Style::Weight::regular, devicePixelRatioF()));
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(textBox(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    if (hasFocus()) {
        painter.setPen(QPen(Style::accent(0.6), 2));
        // Moved in by 1 so that the pen, 2 wide and centred on the outline, stays inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void IssueLine::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The base class already handles Space. The keypad flag is masked out because the keypad's
    // Enter carries it, while Ctrl+Enter and the like go on to the base class. Holding the key
    // clicks once: repeats are consumed without a click.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QRectF IssueLine::textBox() const
{
    // The room the size hint asks for: from after the symbol to the padding at the right.
    const qreal left = padding + Symbols::sideFor(symbolPoints) + spacing;
    // In a widget narrower than the symbol and its margins the width stops at 0 instead of turning
    // negative.
    return QRectF(left, 0, std::max<qreal>(0, width() - padding - left), height());
}

QString IssueLine::shownText() const
{
    return QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textBox().width());
}
