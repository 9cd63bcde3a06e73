#include "web/MathPreviewView.h"

#include "render/PreviewController.h"
#include "web/PreviewPage.h"
#include "web/WebPreviewSurface.h"

MathPreviewView::MathPreviewView(PreviewController* controller, QWidget* parent)
    : QWebEngineView(parent)
    , controller_(controller)
{
    setPage(new PreviewPage(this));
    surface_ = new WebPreviewSurface(this);
    // Dropped pictures belong to the main window, not to the page.
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    if (controller)
        controller->attach(surface_);
}
