/*
 * Measures a text and an optional leading symbol, asks the layout for exactly that size plus
 * insets, and paints both centred on a rounded fill. Setters that affect the size call
 * updateGeometry() and update(), while the colour setters just repaint. sizeHint() and
 * paintEvent() add up the content width separately, so a change to the symbol gap or the measuring
 * has to go into both.
 */
#include "ui/CapsuleBadge.h"

#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int symbolGap = 3;
}

CapsuleBadge::CapsuleBadge(QWidget* parent)
    : CapsuleBadge(QString(), parent)
{
}

CapsuleBadge::CapsuleBadge(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_textColor(Style::textSecondary())
    , m_fill(Style::primary(0.07))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::setText(const QString& text)
{
    // An unchanged text costs neither a new layout pass nor a repaint.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void CapsuleBadge::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void CapsuleBadge::setFill(const QColor& color)
{
    m_fill = color;
    update();
}

void CapsuleBadge::setInsets(int horizontal, int vertical)
{
    m_horizontal = horizontal;
    m_vertical = vertical;
    updateGeometry();
    update();
}

void CapsuleBadge::setSymbol(const QString& name, qreal points, Style::Weight weight)
{
    m_symbol = name;
    m_symbolPoints = points;
    m_symbolWeight = weight;
    updateGeometry();
    update();
}

QSize CapsuleBadge::sizeHint() const
{
    // Fractions are rounded up before the insets are added, so the content is not cut. With the
    // default insets, a text 20.4 wide beside a symbol of side 12 gives 20.4 + 12 + 3 = 35.4, then
    // 36 + 10 = 46 pixels.
    const QFontMetricsF metrics(font());
    qreal width = metrics.horizontalAdvance(m_text);
    qreal height = metrics.height();
    if (!m_symbol.isEmpty()) {
        const int side = Symbols::sideFor(m_symbolPoints);
        width += side + (m_text.isEmpty() ? 0 : symbolGap);
        height = std::max<qreal>(height, side);
    }
    return QSize(int(std::ceil(width)) + 2 * m_horizontal, int(std::ceil(height)) + 2 * m_vertical);
}

QSize CapsuleBadge::minimumSizeHint() const
{
    return sizeHint();
}

void CapsuleBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // Half the height as radius turns the short ends into half circles, whatever the font or
    // insets.
    const qreal radius = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(capsule, m_fill);

    const QFontMetricsF metrics(font());
    const qreal textWidth = metrics.horizontalAdvance(m_text);
    const int side = m_symbol.isEmpty() ? 0 : Symbols::sideFor(m_symbolPoints);
    // The gap counts only when symbol and text are both there, so a symbol alone sits in the exact
    // middle.
    const qreal contentWidth = textWidth + (side ? side + (m_text.isEmpty() ? 0 : symbolGap) : 0);
    qreal x = (width() - contentWidth) / 2.0;
    if (side) {
        const QPixmap pixmap = Symbols::pixmap(m_symbol, m_symbolPoints, m_textColor, m_symbolWeight, devicePixelRatioF());
        // Whole coordinates keep the symbol from being smeared between pixels.
        painter.drawPixmap(QPointF(std::round(x), std::round((height() - side) / 2.0)), pixmap);
        x += side + symbolGap;
    }
    painter.setPen(m_textColor);
    painter.setFont(font());
    // The extra pixel is slack for rounding in the text's measured width.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
