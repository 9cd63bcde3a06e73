/*
 * Measures and paints a button from stored fonts, colours, insets and texts, without the platform
 * style. Setters that bear on the size go through changed(), so the layout asks sizeHint() again;
 * those that alter just the look ask for a repaint. contentSize() measures symbol and texts for
 * both sizeHint() and the row branch of paintEvent(), so what is asked for and what is drawn
 * agree. Painting goes background first, then symbol and texts inside the insets, each text
 * through drawFitted().
 */
#include "editor/PaintedButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// Colours are copied from the palette once; a later palette change reaches them through the
// setters. m_captionColor reads m_foreground, so m_foreground must stay declared before it.
PaintedButton::PaintedButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_textFont(font())
    , m_captionFont(font())
    , m_foreground(palette().color(QPalette::ButtonText))
    , m_captionColor(m_foreground)
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, so typing can go on in the field that had
    // it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover); // repainted as the pointer enters and leaves
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaintedButton::setSymbol(std::optional<EditorStyle::Symbol> symbol, double size)
{
    m_symbol = symbol;
    m_symbolSize = size;
    changed();
}

void PaintedButton::setTextFont(const QFont& font)
{
    m_textFont = font;
    changed();
}

void PaintedButton::setCaption(const QString& caption, const QFont& font)
{
    m_caption = caption;
    m_captionFont = font;
    changed();
}

void PaintedButton::setArrangement(Arrangement arrangement)
{
    m_arrangement = arrangement;
    changed();
}

void PaintedButton::setForeground(const QColor& color)
{
    m_foreground = color;
    update();
}

void PaintedButton::setCaptionColor(const QColor& color)
{
    m_captionColor = color;
    update();
}

// The radius counts for Shape::rounded alone. With Shape::none the fill stays unseen at rest but
// still tints the hover.
void PaintedButton::setBackground(const QColor& fill, Shape shape, double radius)
{
    m_fill = fill;
    m_shape = shape;
    m_radius = radius;
    update();
}

void PaintedButton::setInsets(const QMarginsF& insets)
{
    m_insets = insets;
    changed();
}

void PaintedButton::setSpacing(double spacing)
{
    m_spacing = spacing;
    changed();
}

void PaintedButton::setCellSize(const QSize& size)
{
    m_cellSize = size;
    changed();
}

// Insets come on top: a minimum of 20 with 4 on either side gives a hint at least 28 wide.
void PaintedButton::setMinimumContentWidth(double width)
{
    m_minimumContentWidth = width;
    changed();
}

// No new geometry: the size hint is measured at full text size, whatever shrinking is allowed.
void PaintedButton::setMinimumScale(double scale)
{
    m_minimumScale = scale;
    update();
}

// The fixed size policy holds the button to its hint, so the layout must be told when the hint may
// differ. The repaint is asked for separately, as the new content may measure the same.
void PaintedButton::changed()
{
    updateGeometry();
    update();
}

// Unshrunk size without insets. A column takes the widest part and adds the heights; a row adds
// the widths, so a symbol of 10, a spacing of 3 and a text of 24 give 37.
QSizeF PaintedButton::contentSize() const
{
    const QFontMetricsF textMetrics(m_textFont);
    const double textWidth = text().isEmpty() ? 0 : textMetrics.horizontalAdvance(text());
    const double textHeight = text().isEmpty() ? 0 : textMetrics.height();
    const double symbol = m_symbol ? m_symbolSize : 0;
    if (m_arrangement == Arrangement::column) {
        const QFontMetricsF caption(m_captionFont);
        const double captionWidth = m_caption.isEmpty() ? 0 : caption.horizontalAdvance(m_caption);
        const double captionHeight = m_caption.isEmpty() ? 0 : caption.height();
        return {std::max({textWidth, captionWidth, symbol, m_minimumContentWidth}), textHeight + captionHeight + symbol};
    }
    const double gap = (m_symbol && !text().isEmpty()) ? m_spacing : 0;
    return {std::max(symbol + gap + textWidth, m_minimumContentWidth), std::max(symbol, textHeight)};
}

QSize PaintedButton::sizeHint() const
{
    // A default QSize is invalid, so without setCellSize() the content decides.
    if (m_cellSize.isValid())
        return m_cellSize;
    const QSizeF content = contentSize();
    // Rounded up: 45.2 becomes 46. Rounded down, the text would miss a fraction of a pixel and be
    // shrunk or cut.
    return QSize(int(std::ceil(content.width() + m_insets.left() + m_insets.right())),
                 int(std::ceil(content.height() + m_insets.top() + m_insets.bottom())));
}

QSize PaintedButton::minimumSizeHint() const
{
    return sizeHint();
}

namespace {

// Draws `text` in `box`, shrinking the font down to `minimumScale` before cutting it.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, QFont font, double minimumScale,
                Qt::Alignment alignment)
{
    if (text.isEmpty())
        return;
    const double wanted = QFontMetricsF(font).horizontalAdvance(text);
    // A text 80 wide in a box of 60 with a minimum of 0.7 is scaled by 0.75 and fits; in a box of
    // 40 it stops at 0.7, 56 wide, and is cut below.
    if (wanted > box.width() && minimumScale < 1) {
        const double scale = std::max(minimumScale, box.width() / wanted);
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    // Measured after the scaling, so the cut is made for the font actually drawn. A text that fits
    // comes back whole.
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.drawText(box, alignment | Qt::TextSingleLine, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

void PaintedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect());

    // A local copy, so the hover tint never builds up in m_fill from one repaint to the next.
    QColor fill = m_fill;
    if (isEnabled() && (isDown() || underMouse())) {
        // Hover and press: a little more of the same tint, or a faint one where there is none.
        fill = fill.alpha() > 0 ? EditorStyle::withOpacity(fill, isDown() ? 1.6 : 1.3)
                                : EditorStyle::primary(this, isDown() ? 0.1 : 0.06);
        // The block below skips Shape::none, so its hover tint is drawn here with a small fixed
        // radius.
        if (m_shape == Shape::none && fill.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(all, 4, 4);
        }
    }
    if (fill.alpha() > 0 && m_shape != Shape::none) {
        // Half the height makes the ends half circles: 12 for a button 24 high.
        const double radius = m_shape == Shape::capsule ? all.height() / 2 : m_radius;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(all, radius, radius);
    }

    const QColor foreground = isEnabled() ? m_foreground : EditorStyle::withOpacity(m_foreground, 0.4);
    const QRectF inner = all.marginsRemoved(m_insets);
    const QSizeF content = contentSize();

    if (m_arrangement == Arrangement::column) {
        const QFontMetricsF textMetrics(m_textFont);
        const QFontMetricsF caption(m_captionFont);
        const double height =
            (text().isEmpty() ? 0 : textMetrics.height()) + (m_caption.isEmpty() ? 0 : caption.height());
        // Glyph and caption are centred as one block: 30 high in 34 leaves 2 above. A block too
        // tall starts at the top inset instead of rising above it.
        double y = inner.top() + std::max(0.0, (inner.height() - height) / 2);
        painter.setPen(foreground);
        drawFitted(painter, QRectF(inner.left(), y, inner.width(), textMetrics.height()), text(), m_textFont,
                   m_minimumScale, Qt::AlignHCenter | Qt::AlignVCenter);
        y += textMetrics.height();
        painter.setPen(m_captionColor);
        drawFitted(painter, QRectF(inner.left(), y, inner.width(), caption.height()), m_caption, m_captionFont,
                   m_minimumScale, Qt::AlignHCenter | Qt::AlignVCenter);
        return;
    }

    // Row: symbol and text centred as a group, the text cut when the button is narrower.
    double x = inner.left() + std::max(0.0, (inner.width() - content.width()) / 2);
    if (m_symbol) {
        const QRectF box(x, inner.center().y() - m_symbolSize / 2, m_symbolSize, m_symbolSize);
        EditorStyle::paintSymbol(painter, *m_symbol, box, foreground);
        x += m_symbolSize + (text().isEmpty() ? 0 : m_spacing);
    }
    if (!text().isEmpty()) {
        painter.setPen(foreground);
        // Beside a symbol the text starts right after it, since the group is already centred
        // through x; alone, it is centred in the whole inner width.
        const Qt::Alignment horizontal = m_symbol ? Qt::AlignLeft : Qt::AlignHCenter;
        // The box ends at the right inset, so in a narrow button the text gives way and the symbol
        // keeps its size.
        const QRectF box(m_symbol ? x : inner.left(), inner.top(), m_symbol ? inner.right() - x : inner.width(),
                         inner.height());
        drawFitted(painter, box, text(), m_textFont, m_minimumScale, horizontal | Qt::AlignVCenter);
    }
}
