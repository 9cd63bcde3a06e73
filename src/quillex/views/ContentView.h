#pragma once

#include "views/EditorSeam.h"

#include <QWidget>

#include <memory>

class AppModel;
class DropOverlay;
class EditorPane;
class ErrorAlertHost;
class HistorySidebar;
class LibrarySidebar;
class InputBar;
class PreviewPane;
class QMimeData;
class QVBoxLayout;
class RevealSlot;
class SettingsSheetHost;
class SourceStrip;
class SplitArea;
class StatusBar;

// The main window's root view: the library column (232 px), the detail column and the
// history column (234 px). The detail column stacks the toolbar, the picture strip (while
// there is a picture), the editor and preview split, the symbol palette (while the model
// shows it) and the status bar, and takes dropped pictures and picture files. The root
// owns the window's one editor controller, presents the settings sheet and the error
// alert, and looks every text up again when the interface language changes.
//
// Keys: Tab and Shift+Tab visit every control left to right, the library column first and
// the history column last; F6 and Shift+F6 move between the regions (the library's search,
// the editor, the palette's search while it shows, the history's search). A palette that
// goes while it has the keys gives them to the editor.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int libraryWidth = 232;
    static constexpr int historyWidth = 234;

    explicit ContentView(AppModel& model, QWidget* parent = nullptr);
    ~ContentView() override;

    // Whether a drag carrying this data may be dropped: a picture, or a local file first.
    static bool acceptsDrop(const QMimeData* data);
    // Takes the first dropped item only: a picture, or a local file that reads as one, goes
    // to the model as a dropped picture; any other local file to AppModel::loadFile (which
    // reports what it cannot read). Files are read off the GUI thread. True when something
    // started loading, false when the drop is refused.
    bool handleDrop(const QMimeData* data);
    bool isDropTargeted() const { return m_dropTargeted; }

    EditorSeam::Controller& editor() const { return *m_editor; }
    QWidget* libraryColumn() const { return m_library; }
    QWidget* historyColumn() const { return m_history; }
    LibrarySidebar* librarySidebar() const { return m_librarySidebar; }
    HistorySidebar* historySidebar() const { return m_historySidebar; }
    QWidget* detailColumn() const { return m_detail; }
    InputBar* inputBar() const { return m_inputBar; }
    SourceStrip* sourceStrip() const { return m_sourceStrip; }
    SplitArea* splitArea() const { return m_split; }
    EditorPane* editorPane() const { return m_editorPane; }
    PreviewPane* previewPane() const { return m_previewPane; }
    QWidget* paletteBar() const { return m_palette; }
    // The palette's place above the status bar; none before the palette is first shown.
    RevealSlot* paletteSlot() const { return m_paletteSlot; }
    StatusBar* statusBar() const { return m_statusBar; }
    DropOverlay* dropOverlay() const { return m_overlay; }
    ErrorAlertHost* errorAlert() const { return m_alert; }
    SettingsSheetHost* settingsSheet() const { return m_settings; }

    void setDropTargeted(bool targeted);
    // Every keyboard stop of the window, in the order Tab visits them (hidden ones too).
    QList<QWidget*> tabStops() const;
    // F6: the keyboard into the next region (previous with `forward` false).
    void moveToRegion(bool forward);
    void retranslate();
    // The menu's new note (Ctrl+N): an empty note with the keyboard in the editor, whatever
    // had it.
    void newNote();

private:
    void followPicture();
    void followPalette();
    void arrangeTabOrder();

    AppModel& m_model;
    std::unique_ptr<EditorSeam::Controller> m_editor;
    QWidget* m_library = nullptr;
    QWidget* m_history = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    LibrarySidebar* m_librarySidebar = nullptr;
    HistorySidebar* m_historySidebar = nullptr;
    InputBar* m_inputBar = nullptr;
    SourceStrip* m_sourceStrip = nullptr;
    QWidget* m_stripDivider = nullptr;
    SplitArea* m_split = nullptr;
    EditorPane* m_editorPane = nullptr;
    PreviewPane* m_previewPane = nullptr;
    QWidget* m_palette = nullptr;
    RevealSlot* m_paletteSlot = nullptr;
    // Set by the toolbar toggle and the editor footer's switch just before they flip the
    // palette: only those two move it in and out.
    bool m_paletteMotion = false;
    StatusBar* m_statusBar = nullptr;
    DropOverlay* m_overlay = nullptr;
    ErrorAlertHost* m_alert = nullptr;
    SettingsSheetHost* m_settings = nullptr;
    bool m_dropTargeted = false;
};
