#include "editor/SymbolCell.h"

#include "ui/Style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal sideInset = 2;

QFont glyphFont()
{
    return Style::font(13);
}

// One line in `box`, which the tile's width was made to hold.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font)
{
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

SymbolCell::SymbolCell(const FormulaSymbol& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    const qreal widest = std::max(QFontMetricsF(glyphFont()).horizontalAdvance(symbol.glyph),
                                  QFontMetricsF(captionFont(symbol.displayName())).horizontalAdvance(symbol.displayName()));
    m_size = QSize(std::max(cellSize.width(), int(std::ceil(widest + 2 * sideInset + 4))), cellSize.height());
    setFixedSize(m_size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setText(symbol.glyph);
    // Read out by its name, not by the glyph (two cells may share one).
    setAccessibleName(symbol.displayName());
    // The tooltip names the symbol and shows its template without the caret mark.
    setToolTip(symbol.displayName() + QChar(0x3000) + QString(symbol.latex).remove(QStringLiteral("$0")));
}

QFont SymbolCell::captionFont(const QString& caption)
{
    // At one pixel per point the names' 8 points are unreadable: Chinese strokes run
    // together below about 11 pixels, Latin letters below 10.
    const bool chinese = std::any_of(caption.cbegin(), caption.cend(), [](QChar c) { return c.script() == QChar::Script_Han; });
    return Style::font(chinese ? 11 : 10);
}

void SymbolCell::widenTo(int width)
{
    if (width <= m_size.width())
        return;
    m_size.setWidth(width);
    setFixedSize(m_size);
}

void SymbolCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(tile, Style::primary(isDown() ? 0.12 : underMouse() ? 0.08 : 0.05));

    const qreal glyphHeight = QFontMetricsF(glyphFont()).height();
    const QFont nameFont = captionFont(caption());
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    const QRectF inner = QRectF(rect()).adjusted(sideInset, 0, -sideInset, 0);
    const qreal top = inner.top() + (inner.height() - glyphHeight - nameHeight) / 2;
    painter.setPen(Style::textPrimary());
    drawLine(painter, QRectF(inner.left(), top, inner.width(), glyphHeight), text(), glyphFont());
    painter.setPen(Style::textSecondary());
    drawLine(painter, QRectF(inner.left(), top + glyphHeight, inner.width(), nameHeight), caption(), nameFont);
    if (hasFocus()) {
        painter.setPen(QPen(Style::accent(0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}
