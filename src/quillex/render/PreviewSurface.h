#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

// The page the live preview shows, as its controller drives it. The web layer makes it
// with the preview's view; the controller holds no web engine type, so that the window is
// built and painted before the web engine is loaded.
class PreviewSurface : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the page file; loadFinished follows.
    virtual void loadPage(const QUrl& pageUrl) = 0;
    // Runs a script in the page; `done`, when given, gets its value on this thread.
    virtual void runScript(const QString& script, std::function<void(const QVariant&)> done = {}) = 0;
    // True once the render process died; the page is loaded again before it renders.
    virtual bool isDead() const = 0;
    // Ends the render process with whatever script it runs; false when there is none.
    virtual bool endRenderProcess() = 0;
    // The page as shown, on a transparent background.
    virtual QImage picture() const = 0;

signals:
    void loadFinished(bool ok);
    void renderProcessEnded();
    // The page began and ended typesetting the render sent with this serial (ended: shown,
    // or its failure shown), then painted the result. A render superseded before it began
    // reports none of them.
    void typesetStarted(quint64 serial);
    void typesetEnded(quint64 serial);
    void typesetShown(quint64 serial);
};
