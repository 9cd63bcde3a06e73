/*
 * Lets the preview's controller drive the page in a web view without touching the view itself.
 * Loads, scripts and the ending of the render process go to whatever PreviewPage the view holds at
 * the time of the call, while signals are passed on from the page found or set in the constructor.
 * The view is held weakly: once it is gone, calls do nothing or return false or a null image.
 */
#include "web/WebPreviewSurface.h"

#include "web/PreviewPage.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

WebPreviewSurface::WebPreviewSurface(QWebEngineView* view)
    : PreviewSurface(view)
    , view_(view)
{
    // A PreviewPage already set, as MathPreviewView does, is kept.
    if (!qobject_cast<PreviewPage*>(view->page()))
        view->setPage(new PreviewPage(view));
    view->page()->setBackgroundColor(Qt::transparent);
    // No scroll bars: the page scrolls only by gesture.
    view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    QWebEnginePage* shown = view->page();
    connect(shown, &QWebEnginePage::loadFinished, this, [this, shown](bool ok) {
        // News from a page the view has since replaced is not passed on.
        if (page() == shown)
            emit loadFinished(ok);
    });
    connect(shown, &QWebEnginePage::renderProcessTerminated, this, [this, shown] {
        if (page() == shown)
            emit renderProcessEnded();
    });
    if (auto* preview = qobject_cast<PreviewPage*>(shown)) {
        connect(preview, &PreviewPage::typesetStarted, this, &PreviewSurface::typesetStarted);
        connect(preview, &PreviewPage::typesetEnded, this, &PreviewSurface::typesetEnded);
        connect(preview, &PreviewPage::typesetShown, this, &PreviewSurface::typesetShown);
    }
}

PreviewPage* WebPreviewSurface::page() const
{
    return view_ ? qobject_cast<PreviewPage*>(view_->page()) : nullptr;
}

void WebPreviewSurface::loadPage(const QUrl& pageUrl)
{
    if (PreviewPage* p = page())
        p->loadPreview(pageUrl);
}

void WebPreviewSurface::runScript(const QString& script, std::function<void(const QVariant&)> done)
{
    PreviewPage* p = page();
    // Without a page `done` is not called, so a caller cannot count on an answer.
    if (!p)
        return;
    if (done)
        p->runJavaScript(script, 0, std::move(done));
    else
        p->runJavaScript(script);
}

bool WebPreviewSurface::isDead() const
{
    const PreviewPage* p = page();
    return p && p->isDead();
}

bool WebPreviewSurface::endRenderProcess()
{
    PreviewPage* p = page();
    return p && p->endRenderProcess();
}

QImage WebPreviewSurface::picture() const
{
    if (!view_)
        return QImage();
    // Only the page: grab() would also paint the window background that shows through the
    // transparent page, and the exports flatten onto white.
    const qreal dpr = view_->devicePixelRatioF();
    // The image is sized in device pixels: a 400x300 view at ratio 2 gives 800x600, still painted
    // in the view's own coordinates.
    QImage image(view_->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised memory, which would show through the transparent page.
    image.fill(Qt::transparent);
    view_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
