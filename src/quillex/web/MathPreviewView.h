#pragma once

#include "render/PreviewController.h"

#include <QPointer>
#include <QWebEngineView>

class WebPreviewSurface;

// The live preview's web view: a guarded page on a transparent background, attached to
// its controller at creation. It takes the keyboard focus only from the user's click (it is
// no Tab stop): the web engine focuses its view by itself when a page comes back after its
// render process died or was ended, and the keys typed into the editor meanwhile would go to
// the page instead.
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

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void guardFocusOf(QObject* child);
    void noteFocusIn(Qt::FocusReason reason);
    bool holds(const QWidget* widget) const;
    void onFocusChanged(QWidget* old, QWidget* now);

    QPointer<PreviewController> controller_;
    WebPreviewSurface* surface_ = nullptr;
    // Where the focus was before it came into the view.
    QPointer<QWidget> focusBefore_;
    // The focus coming in now was given by the program, not by the user.
    bool givenByProgram_ = false;
};
