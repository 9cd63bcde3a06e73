#pragma once

#include "core/Models.h"

#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class ActionButton;
class AppModel;
class CapsuleBadge;
class HistoryListModel;
class HistoryRowDelegate;
class HistoryThumbnails;
class QLabel;
class QKeyEvent;
class QListView;
class QMenu;
class QStackedLayout;
class QTimer;
class QVariantAnimation;
class SearchField;

// The history column at the right of the main window: the header with the record count
// and the new button, the search row, the list of records (thumbnail, first line, engine
// and age), and the footer with clear (after a confirmation) and the settings button.
// A click loads a record; the list follows the model's selection, clearing a search that
// hides it. From the keyboard the list's current row (ringed) starts on the record in the
// editor and moves with the arrow keys; Enter or Space loads it, Delete or Backspace deletes it as the row menu's
// Delete does, the menu key or Shift+F10 opens that menu. It keeps no records of its own:
// they are the model's history store.
class HistorySidebar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int columnWidth = 234;

    explicit HistorySidebar(AppModel& model, QWidget* parent = nullptr);
    ~HistorySidebar() override;

    // Where the keyboard goes after the new button made a new note: the editor's text view
    // as it is then (none while no editor is attached).
    void setEditorTextView(std::function<QWidget*()> textView) { m_editorTextView = std::move(textView); }

    QString searchText() const;
    void setSearchText(const QString& text);
    std::optional<QUuid> hoveredHistoryID() const;
    bool showClearConfirm() const { return m_clearConfirm != nullptr; }

    QListView* listView() const { return m_list; }
    SearchField* searchField() const { return m_search; }
    ActionButton* newButton() const { return m_newButton; }
    ActionButton* clearButton() const { return m_clear; }
    ActionButton* settingsButton() const { return m_settings; }
    // The column's keyboard stops, in the order Tab visits them.
    QList<QWidget*> tabStops() const;
    HistoryListModel* listModel() const { return m_model; }
    HistoryThumbnails& thumbnails() const { return *m_thumbnails; }

    // The records the search lets through, as the list shows them.
    QList<HistoryItem> filteredItems() const;

    // Texts again in the interface language in force.
    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // The record of the list's current row, if any.
    std::optional<HistoryItem> currentRecord() const;
    // Makes `row` the current one without scrolling.
    void setCurrentRow(int row);
    bool listKeyPressed(const QKeyEvent& key);
    // Ages move on while the program stays open: each row's again when the first one would
    // read otherwise.
    void scheduleAges();
    void followSelection();
    void scrollToCentre(const QUuid& id);
    // At a viewport position; from the keyboard the menu opens with its first item active.
    void showContextMenu(const QPoint& position, bool fromKeyboard = false);
    void askToClear();
    void updateHover(std::optional<QPoint> viewportPosition);

    AppModel& m_app;
    std::function<QWidget*()> m_editorTextView;
    QLabel* m_title = nullptr;
    CapsuleBadge* m_count = nullptr;
    ActionButton* m_newButton = nullptr;
    SearchField* m_search = nullptr;
    QStackedLayout* m_pages = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    ActionButton* m_clear = nullptr;
    ActionButton* m_settings = nullptr;
    HistoryListModel* m_model = nullptr;
    HistoryThumbnails* m_thumbnails = nullptr;
    HistoryRowDelegate* m_delegate = nullptr;
    QVariantAnimation* m_scroll = nullptr;
    QTimer* m_ages = nullptr;
    QPointer<QMessageBox> m_clearConfirm;
};
