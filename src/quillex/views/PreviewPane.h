#pragma once

#include <QPointer>
#include <QWidget>

class ActionButton;
class AppModel;
class MenuButton;
class PaneHeader;
#include "ui/Popover.h"
class PreviewBusyIndicator;
class PreviewStylePanel;
class QAction;
class QMenu;
class QStackedLayout;

// The right pane of the split: a header with the style popover, copy as picture and the
// export menu, over the live preview. The preview is asked to render when the formula
// changes, when another history record is loaded (even with the same text) and each time
// the pane is shown; the preview controller debounces. Its web view is made right after
// the pane first paints, so that the window never waits for the web engine; until the
// page has loaded the pane shows a spinner, and another over the page while a formula
// takes long to show.
class PreviewPane : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewPane(AppModel& model, QWidget* parent = nullptr);

    PaneHeader* header() const { return m_header; }
    ActionButton* styleButton() const { return m_styleButton; }
    ActionButton* copyImageButton() const { return m_copyImage; }
    MenuButton* exportButton() const { return m_export; }
    QMenu* exportMenu() const { return m_exportMenu; }
    // Absent until the pane has first painted.
    QWidget* previewView() const { return m_view; }
    // Over the preview while a formula takes long to show; made with the preview.
    PreviewBusyIndicator* busyIndicator() const { return m_busy; }
    // The style popover, made on first use.
    Popover* stylePopover() const { return m_popover; }
    bool isStylePopoverShown() const;
    void toggleStylePopover();

    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void startPreview();

    AppModel& m_model;
    PaneHeader* m_header = nullptr;
    ActionButton* m_styleButton = nullptr;
    ActionButton* m_copyImage = nullptr;
    MenuButton* m_export = nullptr;
    QMenu* m_exportMenu = nullptr;
    QAction* m_copySVG = nullptr;
    QAction* m_exportPNG = nullptr;
    QAction* m_exportMathML = nullptr;
    QWidget* m_body = nullptr;
    QStackedLayout* m_bodyLayout = nullptr;
    QPointer<QWidget> m_waiting;
    bool m_startQueued = false;
    QWidget* m_view = nullptr;
    PreviewBusyIndicator* m_busy = nullptr;
    QPointer<Popover> m_popover;
    PreviewStylePanel* m_stylePanel = nullptr;
};
