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
    m_minimumScale = std::clamp(scale, 0.1, 1.0);
    update();
}

void ElidedLabel::setTextColor(const QColor& color)
{
    m_color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QFont ElidedLabel::scaledFont(qreal scale) const
{
    QFont scaled = font();
    if (scale < 1)
        scaled.setPointSizeF(font().pointSizeF() * scale);
    return scaled;
}

qreal ElidedLabel::shownScale() const
{
    const qreal full = QFontMetricsF(font()).horizontalAdvance(m_text);
    if (full <= width() || m_minimumScale >= 1 || full <= 0)
        return 1;
    // Font sizes do not scale advances exactly: step down until it fits or hits the floor.
    qreal scale = std::max(m_minimumScale, width() / full);
    while (scale > m_minimumScale && QFontMetricsF(scaledFont(scale)).horizontalAdvance(m_text) > width())
        scale = std::max(m_minimumScale, scale - 0.02);
    return scale;
}

QString ElidedLabel::shownText() const
{
    const QFontMetricsF metrics(scaledFont(shownScale()));
    return metrics.elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(scaledFont(shownScale()));
    painter.setPen(m_color);
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, shownText());
}
