#pragma once

#include "editing/FormulaCatalog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AppModel;
class FormulaEditorController;
class PaintedButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

// The symbol strip under the editor: the catalogue's nine groups as chips, a search over
// all symbols, and a two-row grid of cells that insert their snippet at the editor's
// selection. The model's showFormulaPalette says whether it is shown; it stays open after
// an insertion.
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

    const QList<PaintedButton*>& chips() const { return m_chips; }
    const QList<PaintedButton*>& cells() const { return m_cells; }
    QLineEdit* searchField() const { return m_search; }
    PaintedButton* clearButton() const { return m_clear; }
    PaintedButton* closeButton() const { return m_close; }
    QLabel* emptyText() const { return m_empty; }
    // Whether a chip is drawn as the selected one.
    bool isChipSelected(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presentedChanged();
    void rebuildCells();
    void refreshChips();
    void retranslate();

    AppModel& m_model;
    QPointer<FormulaEditorController> m_editor;
    QString m_groupID;
    QList<PaintedButton*> m_chips;
    QList<PaintedButton*> m_cells;
    QLineEdit* m_search = nullptr;
    PaintedButton* m_clear = nullptr;
    PaintedButton* m_close = nullptr;
    QScrollArea* m_chipsArea = nullptr;
    QScrollArea* m_grid = nullptr;
    QWidget* m_gridContent = nullptr;
    QHBoxLayout* m_columns = nullptr;
    QLabel* m_empty = nullptr;
};
