#include "render/MathPreviewView.h"

#include "render/PreviewController.h"
#include "render/PreviewPage.h"

MathPreviewView::MathPreviewView(PreviewController* controller, QWidget* parent)
    : QWebEngineView(parent)
    , controller_(controller)
{
    setPage(new PreviewPage(this));
    // Dropped pictures belong to the main window, not to the page.
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    if (controller)
        controller->attach(this);
}
