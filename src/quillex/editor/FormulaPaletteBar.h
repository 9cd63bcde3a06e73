#pragma once

#include "editing/FormulaCatalog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class ActionButton;
class AppModel;
class FlowLayout;
class FormulaEditorController;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class SearchField;
class SymbolCell;
class SymbolStrip;

// The symbol strip under the editor: the catalogue's nine groups as chips, a search over
// all symbols, and a two-row grid of cells that insert their snippet at the editor's
// selection. It shows while the model's showFormulaPalette is true, starting afresh (no
// search, the first group) at each showing, and stays open after an insertion.
//
// Keys: the grid is one stop, its current cell (the first after each change of the cells);
// the arrow keys move between cells (Up from the top row goes to the search field, Down from
// the search field into the grid), Home and End to the first and last, Enter or Space
// inserts; Escape anywhere in the bar closes it.
class FormulaPaletteBar : public QWidget
{
    Q_OBJECT

public:
    FormulaPaletteBar(AppModel& model, FormulaEditorController& editor, QWidget* parent = nullptr);

    // The symbols shown for a search text and a chosen group: with a search (trimmed of
    // blanks), every symbol whose name, display name or template contains it, ignoring case,
    // or whose glyph is exactly it, once each in catalogue order; else the group's symbols.
    static QList<FormulaSymbol> items(const QString& query, const QString& groupID);

    QString query() const;
    QString groupID() const { return m_groupID; }
    void setQuery(const QString& query);
    void chooseGroup(const QString& groupID);

    const QList<ActionButton*>& chips() const { return m_chips; }
    const QList<SymbolCell*>& cells() const { return m_cells; }
    SymbolStrip* grid() const { return m_grid; }
    SearchField* searchField() const { return m_search; }
    // The cell the grid's stop is on.
    int currentCell() const { return m_current; }
    // The bar's keyboard stops in the order Tab visits them: the chips, the search field and
    // its clear button, the close button, the current cell.
    QList<QWidget*> tabStops() const;
    // Where the keyboard lands when it moves into the bar from elsewhere.
    QWidget* keyboardEntry() const;
    ActionButton* closeButton() const { return m_close; }
    QLabel* emptyText() const { return m_empty; }
    // Whether a chip is drawn as the selected one.
    bool isChipSelected(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentedChanged();
    void rebuildCells();
    void refreshChips();
    // The chips' area as tall as their rows at its width.
    void fitChips();
    void retranslate();
    // Makes cell `index` the grid's stop; with `focus`, scrolls it into view and gives it the keys.
    void setCurrentCell(int index, bool focus);
    bool cellKeyPressed(int index, const QKeyEvent& key);

    AppModel& m_model;
    QPointer<FormulaEditorController> m_editor;
    QString m_groupID;
    int m_current = 0;
    bool m_presented = false;
    QList<ActionButton*> m_chips;
    QList<SymbolCell*> m_cells;
    SearchField* m_search = nullptr;
    ActionButton* m_close = nullptr;
    QWidget* m_chipsArea = nullptr;
    FlowLayout* m_chipsFlow = nullptr;
    SymbolStrip* m_grid = nullptr;
    QLabel* m_empty = nullptr;
};
