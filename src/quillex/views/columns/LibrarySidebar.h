#pragma once

#include "library/FormulaStage.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class ElidedLabel;
class LibraryListModel;
class LibraryRowDelegate;
class QGridLayout;
class QLabel;
class QListView;
class SearchField;
class SegmentedControl;

// The library column at the left of the main window: the brand block, the header with the
// stage's caption, the stage picker, the search row, the grouped list of the stage's
// formulas or the hits of a search (other stages' hits with their stage badges), and the
// footer with the count. A click on a formula inserts it at the editor's caret and says so
// in the status line, as Enter or Space does on the list's current row (ringed; the arrow
// keys pass over the headers). Stage and search live as long as the column.
class LibrarySidebar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int columnWidth = 232;

    // Puts LaTeX at the editor's caret (the editor controller's insert).
    using Insert = std::function<void(const QString& latex)>;

    LibrarySidebar(AppModel& model, Insert insert, QWidget* parent = nullptr);

    FormulaStage stage() const { return m_stage; }
    void setStage(FormulaStage stage);
    QString query() const;
    void setQuery(const QString& query);
    std::optional<QString> hoveredFormulaID() const;

    QListView* listView() const { return m_list; }
    SearchField* searchField() const { return m_search; }
    SegmentedControl* stagePicker() const { return m_stages; }
    // The column's keyboard stops, in the order Tab visits them.
    QList<QWidget*> tabStops() const;
    LibraryListModel* listModel() const { return m_model; }
    // The footer's count as shown ("17 条").
    QString countText() const;

    // Texts again in the interface language in force.
    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The stage's caption, beside the title when it fits there whole, else on a line of its
    // own under it (wrapping): never cut.
    void showCaption();
    void insertRow(int row);
    void updateHover(std::optional<QPoint> viewportPosition);

    AppModel& m_app;
    Insert m_insert;
    FormulaStage m_stage = FormulaStage::junior;
    QLabel* m_tagline = nullptr;
    QLabel* m_title = nullptr;
    QGridLayout* m_header = nullptr;
    QLabel* m_caption = nullptr;
    SegmentedControl* m_stages = nullptr;
    SearchField* m_search = nullptr;
    QListView* m_list = nullptr;
    ElidedLabel* m_hint = nullptr;
    QLabel* m_count = nullptr;
    LibraryListModel* m_model = nullptr;
    LibraryRowDelegate* m_delegate = nullptr;
};
