#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

// Lets the preview page fetch only its own files (the page and the MathJax scripts
// beside it) and data URLs: nothing remote, nothing else from the disk.
class PreviewRequestGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    PreviewRequestGuard(const QString& folder, QObject* parent);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    static bool allows(const QUrl& url, const QString& folder);

private:
    const QString folder_;
};

// The web page both the live preview and the offscreen renderer typeset in. It stays
// on its own file URL: links in formulas (MathJax turns \href into a live link) and any
// other navigation do nothing, no new windows open, and requests stay in the page folder.
class PreviewPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit PreviewPage(QObject* parent = nullptr);

    // Loads the page file; its folder is the only place the page may read.
    void loadPreview(const QUrl& pageUrl);
    QUrl pageUrl() const { return pageUrl_; }

    // True once the render process died; the owner drops or reloads the page.
    bool isDead() const { return dead_; }
    // The loaded page can convert: its MathJax has started (or is missing, which its
    // conversions then report). A load ends before MathJax may have started.
    bool isScriptReady() const { return scriptReady_; }
    // Ends the render process with whatever script it is running (a typeset cannot be
    // interrupted otherwise); false when there is none. The page is dead afterwards.
    bool endRenderProcess();

    // The same file, any fragment ("#plain" is the page's own recovery mode).
    static bool isSamePage(const QUrl& url, const QUrl& pageUrl);

signals:
    // A navigation away from the page was asked for and refused.
    void navigationRefused(const QUrl& url);
    // The page began and ended typesetting the live render with this serial, and painted it.
    void typesetStarted(quint64 serial);
    void typesetEnded(quint64 serial);
    void typesetShown(quint64 serial);
    // The page's MathJax has started (isScriptReady).
    void scriptReady();
    // The page began the export conversion (getSVG) asked for with this token.
    void exportStarted(const QString& token);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    QUrl pageUrl_;
    PreviewRequestGuard* guard_ = nullptr;
    bool dead_ = false;
    bool scriptReady_ = false;
};
