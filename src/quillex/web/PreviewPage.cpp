/*
 * Confines a web page to one local file and its folder, and turns the page's console lines into
 * signals. loadPreview records the file's URL and puts a request guard for its folder in place
 * before the load starts; from then on navigations and console messages are compared with that
 * URL, and requests with that folder. Two flags follow the page: scriptReady_ is cleared at each
 * load start and set by the ready message, dead_ is set when the render process ends abnormally or
 * is killed, and cleared by the next loadPreview.
 */
#include "web/PreviewPage.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWebEngineSettings>

#include <csignal>

PreviewRequestGuard::PreviewRequestGuard(const QString& folder, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , folder_(QDir::cleanPath(folder))
{
}

bool PreviewRequestGuard::allows(const QUrl& url, const QString& folder)
{
    if (url.scheme() == QLatin1String("data"))
        return true;
    // An empty folder has to be refused here: below, its prefix would be a bare "/", which every
    // absolute path starts with.
    if (!url.isLocalFile() || folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    return path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

void PreviewRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!allows(info.requestUrl(), folder_))
        info.block(true);
}

PreviewPage::PreviewPage(QObject* parent)
    : QWebEnginePage(parent)
{
    setBackgroundColor(Qt::transparent);
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // Each load starts its MathJax again (the page's own recovery reloads it too).
    connect(this, &QWebEnginePage::loadStarted, this, [this] { scriptReady_ = false; });
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) {
                if (status != NormalTerminationStatus)
                    dead_ = true;
            });
}

void PreviewPage::loadPreview(const QUrl& pageUrl)
{
    // Set before load(), since acceptNavigationRequest refuses a URL that does not match it.
    pageUrl_ = pageUrl;
    dead_ = false;
    const QString folder = QFileInfo(pageUrl.toLocalFile()).absolutePath();
    if (guard_)
        guard_->deleteLater();
    guard_ = new PreviewRequestGuard(folder, this);
    setUrlRequestInterceptor(guard_);
    load(pageUrl);
}

bool PreviewPage::endRenderProcess()
{
    const qint64 pid = renderProcessPid();
    // kill() with pid 0 would signal this program's own process group.
    if (pid <= 0)
        return false;
    // Set at once, so that isDead() holds before the termination signal arrives.
    dead_ = true;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

bool PreviewPage::isSamePage(const QUrl& url, const QUrl& pageUrl)
{
    if (!url.isLocalFile() || !pageUrl.isLocalFile())
        return false;
    return url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == pageUrl.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery);
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // Frames inside the page are refused whatever their URL, even the page's own.
    if (isMainFrame && isSamePage(url, pageUrl_))
        return true;
    emit navigationRefused(url);
    return false;
}

QWebEnginePage* PreviewPage::createWindow(WebWindowType)
{
    return nullptr;
}

void PreviewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                           const QString& source)
{
    // The page reports its failures in its own content; console chatter stays out of stderr.
    // Its messages for the program, from the page's own script: that MathJax has started,
    // where a typeset stands and that an export began (a message survives a busy page,
    // which answers no script).
    static const QRegularExpression typeset(QStringLiteral("^quillex-typeset (start|done|shown) (\\d{1,19})$"));
    // The source must be the page file itself, so info messages logged by other scripts in the
    // folder are dropped too.
    if (level != InfoMessageLevel || !isSamePage(QUrl(source), pageUrl_))
        return;
    if (message == QLatin1String("quillex-page ready")) {
        scriptReady_ = true;
        emit scriptReady();
        return;
    }
    static const QLatin1String exportStart("quillex-export start ");
    if (message.startsWith(exportStart)) {
        emit exportStarted(message.mid(exportStart.size()));
        return;
    }
    const QRegularExpressionMatch m = typeset.match(message);
    if (!m.hasMatch())
        return;
    bool ok = false;
    // At most 19 digits match, and 9999999999999999999 is below 2^64 (about 1.8e19), so the serial
    // fits.
    const quint64 serial = m.captured(2).toULongLong(&ok);
    if (!ok)
        return;
    if (m.captured(1) == QLatin1String("start"))
        emit typesetStarted(serial);
    else if (m.captured(1) == QLatin1String("done"))
        emit typesetEnded(serial);
    else
        emit typesetShown(serial);
}
