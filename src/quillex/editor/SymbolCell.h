#pragma once

#include "editing/FormulaCatalog.h"

#include <QAbstractButton>

// One cell of the symbol palette: the symbol's glyph over its name on a small rounded
// tile; each text on one line, shrinking to 0.7 of its size before it is cut.
class SymbolCell : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr QSize cellSize{50, 34};

    SymbolCell(const FormulaSymbol& symbol, QWidget* parent = nullptr);

    const FormulaSymbol& symbol() const { return m_symbol; }
    // The name as shown, in the interface language.
    QString caption() const { return m_symbol.displayName(); }

    QSize sizeHint() const override { return cellSize; }
    QSize minimumSizeHint() const override { return cellSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FormulaSymbol m_symbol;
};
