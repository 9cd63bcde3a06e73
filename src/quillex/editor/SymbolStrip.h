#pragma once

#include <QList>
#include <QWidget>

class SymbolCell;

// The symbol palette's grid: its cells in columns of two, top cell first, each column as wide
// as its wider cell, 4 apart. It shows as many whole columns as its width holds, never one
// cut at an edge; the wheel brings the others in a column at a time, and where columns lie
// beyond an end a chevron marks that end, a click on it turning a page.
class SymbolStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int stripHeight = 80;
    // Between the edge and the columns: the palette's inset, wider while a chevron has to
    // fit beside the columns.
    static constexpr int sideInset = 10;
    static constexpr int chevronInset = 18;
    static constexpr int spacing = 4;

    explicit SymbolStrip(QWidget* parent = nullptr);

    // Takes `cells` (consecutive pairs form the columns), from the first column on; the
    // cells it held before are deleted.
    void setCells(const QList<SymbolCell*>& cells);

    int columnCount() const { return int(m_columns.size()); }
    int firstColumn() const { return m_first; }
    // How many whole columns show from the first one.
    int shownColumns() const { return m_shown; }
    // Makes `column` the first one shown, as far as the columns after it fill the width.
    void scrollToColumn(int column);
    // Scrolls as little as brings `column` whole into view.
    void revealColumn(int column);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Column
    {
        QList<SymbolCell*> cells;
        int width = 0;
    };

    // Whether the columns take more than the width with the palette's insets.
    bool overflows() const;
    int inset() const;
    // The first column from which the rest fit in `room`.
    int lastFirst(int room) const;
    void place();

    QList<Column> m_columns;
    int m_first = 0;
    int m_shown = 0;
    int m_wheel = 0; // wheel movement not yet turned into a column
};
