#pragma once

#include "render/PreviewController.h"

#include <QPointer>
#include <QWebEngineView>

class WebPreviewSurface;

// The live preview's web view: a guarded page on a transparent background, attached to
// its controller at creation.
class MathPreviewView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit MathPreviewView(PreviewController* controller, QWidget* parent = nullptr);

    PreviewController* controller() const { return controller_.data(); }
    // The page as the controller drives it.
    WebPreviewSurface* surface() const { return surface_; }

public slots:
    // The Edit menu's commands, as for any focused text widget.
    void undo() { triggerPageAction(QWebEnginePage::Undo); }
    void redo() { triggerPageAction(QWebEnginePage::Redo); }
    void cut() { triggerPageAction(QWebEnginePage::Cut); }
    void copy() { triggerPageAction(QWebEnginePage::Copy); }
    void paste() { triggerPageAction(QWebEnginePage::Paste); }
    void selectAll() { triggerPageAction(QWebEnginePage::SelectAll); }

private:
    QPointer<PreviewController> controller_;
    WebPreviewSurface* surface_ = nullptr;
};
