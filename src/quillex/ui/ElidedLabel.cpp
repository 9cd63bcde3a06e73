/*
 * Draws one line of text fitted to the current width, first by a smaller font and then by an
 * ellipsis. Nothing fitted is stored: painting, shownText() and shownScale() each work it out
 * again through fittingFont(), so they agree after a resize or a font change. The size hint uses
 * the unshrunk font and the whole text.
 */
#include "ui/ElidedLabel.h"

#include "ui/Style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

ElidedLabel::ElidedLabel(QWidget* parent)
    : ElidedLabel(QString(), parent)
{
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(Style::textPrimary())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Screen readers read the whole text, however it is cut on screen.
    setAccessibleName(text);
    // The caption's control may be destroyed first; the QPointer is then null and is skipped.
    if (m_control)
        m_control->setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

void ElidedLabel::setMinimumScale(qreal scale)
{
    // The floor of 0.1 keeps the font size above zero, and 1 switches shrinking off.
    m_minimumScale = std::clamp(scale, 0.1, 1.0);
    update();
}

void ElidedLabel::setTextColor(const QColor& color)
{
    m_color = color;
    update();
}

void ElidedLabel::setLabelFor(QWidget* control)
{
    m_control = control;
    if (control)
        control->setAccessibleName(m_text);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

// Expects a font sized in points, since pointSizeF() is -1 for one sized in pixels.
QFont ElidedLabel::fittingFont(const QFont& font, const QString& text, qreal width, qreal minimumScale)
{
    const qreal full = QFontMetricsF(font).horizontalAdvance(text);
    // An empty text has no advance and leaves here, before the division by it.
    if (full <= width || minimumScale >= 1 || full <= 0)
        return font;
    const auto scaled = [&font](qreal scale) {
        QFont smaller = font;
        smaller.setPointSizeF(font.pointSizeF() * scale);
        return smaller;
    };
    // Font sizes do not scale advances exactly: step down until it fits or hits the floor.
    qreal scale = std::max(minimumScale, width / full);
    // A text 200 wide in 150 with a minimum of 0.7 starts at 0.75, then tries 0.73, 0.71 and 0.70.
    // At the minimum the loop ends even if the text is still too wide, and elision does the rest.
    while (scale > minimumScale && QFontMetricsF(scaled(scale)).horizontalAdvance(text) > width)
        scale = std::max(minimumScale, scale - 0.02);
    return scaled(scale);
}

qreal ElidedLabel::shownScale() const
{
    return fittingFont(font(), m_text, width(), m_minimumScale).pointSizeF() / font().pointSizeF();
}

QString ElidedLabel::shownText() const
{
    const QFontMetricsF metrics(fittingFont(font(), m_text, width(), m_minimumScale));
    // Measured with the shrunk font, so the cut comes only where shrinking was not enough.
    return metrics.elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label; the height stays that of the full-size font, so
    // shrinking the text does not move its neighbours.
    return QSize(0, sizeHint().height());
}

void ElidedLabel::changeEvent(QEvent* event)
{
    // A new font changes both hints, which the layout has to ask for again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(fittingFont(font(), m_text, width(), m_minimumScale));
    painter.setPen(m_color);
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shownText());
}
