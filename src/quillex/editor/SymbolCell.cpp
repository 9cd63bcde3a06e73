#include "editor/SymbolCell.h"

#include "ui/Style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qreal minimumScale = 0.7;

// One line in `box`: the font shrinks down to minimumScale before the text is cut.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, QFont font)
{
    const qreal wanted = QFontMetricsF(font).horizontalAdvance(text);
    if (wanted > box.width())
        font.setPointSizeF(font.pointSizeF() * std::max(minimumScale, box.width() / wanted));
    painter.setFont(font);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace

SymbolCell::SymbolCell(const FormulaSymbol& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setFixedSize(cellSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setText(symbol.glyph);
    // Read out by its name, not by the glyph (two cells may share one).
    setAccessibleName(symbol.displayName());
    // The tooltip names the symbol and shows its template without the caret mark.
    setToolTip(symbol.displayName() + QChar(0x3000) + QString(symbol.latex).remove(QStringLiteral("$0")));
}

void SymbolCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(tile, Style::primary(isDown() ? 0.12 : underMouse() ? 0.08 : 0.05));

    const QFont glyphFont = Style::font(13);
    const QFont nameFont = Style::font(8);
    const qreal glyphHeight = QFontMetricsF(glyphFont).height();
    const qreal nameHeight = QFontMetricsF(nameFont).height();
    const QRectF inner = QRectF(rect()).adjusted(2, 0, -2, 0);
    const qreal top = inner.top() + (inner.height() - glyphHeight - nameHeight) / 2;
    painter.setPen(Style::textPrimary());
    drawFitted(painter, QRectF(inner.left(), top, inner.width(), glyphHeight), text(), glyphFont);
    painter.setPen(Style::textSecondary());
    drawFitted(painter, QRectF(inner.left(), top + glyphHeight, inner.width(), nameHeight), caption(), nameFont);
}
