#pragma once

#include "editing/FormulaCatalog.h"

#include <QAbstractButton>

// One cell of the symbol palette: the symbol's glyph over its name on a small rounded
// tile, 50 wide, each text on one line, ringed while it has the keys. A name or glyph wider than that (an English name,
// most Chinese ones at a readable size) widens its tile rather than shrinking to an
// unreadable size or being cut.
class SymbolCell : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr QSize cellSize{50, 34};

    SymbolCell(const FormulaSymbol& symbol, QWidget* parent = nullptr);

    const FormulaSymbol& symbol() const { return m_symbol; }
    // The name as shown, in the interface language.
    QString caption() const { return m_symbol.displayName(); }
    // The face the name is drawn in: the size its script needs to stay readable at one
    // pixel per point (Chinese 11, Latin 10).
    static QFont captionFont(const QString& caption);

    // At least `width` wide: the cells of one palette column share the widest one's width.
    void widenTo(int width);

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FormulaSymbol m_symbol;
    QSize m_size = cellSize;
};
