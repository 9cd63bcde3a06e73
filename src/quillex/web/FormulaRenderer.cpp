#include "web/FormulaRenderer.h"

#include "core/Graphemes.h"
#include "core/HeapTrim.h"
#include "core/Log.h"
#include "render/PreviewAssets.h"
#include "render/PreviewController.h"
#include "web/PreviewPage.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWebEngineLoadingInfo>

namespace {

FormulaRenderer* sharedRenderer = nullptr;

} // namespace

FormulaRenderer& FormulaRenderer::shared()
{
    static QBasicMutex lock;
    QMutexLocker locker(&lock);
    if (!sharedRenderer) {
        sharedRenderer = new FormulaRenderer;
        // Its page and timers belong to the main thread, whoever asked first.
        if (QCoreApplication::instance() && sharedRenderer->thread() != qApp->thread())
            sharedRenderer->moveToThread(qApp->thread());
    }
    return *sharedRenderer;
}

FormulaRenderer::FormulaRenderer(QObject* parent)
    : QObject(parent)
{
}

FormulaRenderer::~FormulaRenderer()
{
    // Callers waiting on a future learn that nothing comes.
    if (isRendering_ && job_.promise) {
        job_.promise->addResult(Result());
        job_.promise->finish();
    }
    for (Job& job : renderWaiters_) {
        job.promise->addResult(Result());
        job.promise->finish();
    }
    delete page_.data();
    if (sharedRenderer == this)
        sharedRenderer = nullptr;
}

QFuture<FormulaRenderer::Result> FormulaRenderer::render(const QString& latex, double timeout, const QString& typed)
{
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> future = promise->future();
    Job job{latex, typed, timeout, promise};
    if (QThread::currentThread() == thread())
        acquireRenderSlot(std::move(job));
    else
        QMetaObject::invokeMethod(this, [this, job] { acquireRenderSlot(job); }, Qt::QueuedConnection);
    return future;
}

qint64 FormulaRenderer::renderProcessPid() const
{
    return page_ ? page_->renderProcessPid() : 0;
}

void FormulaRenderer::acquireRenderSlot(Job job)
{
    if (isRendering_) {
        renderWaiters_.push_back(std::move(job));
        return;
    }
    isRendering_ = true;
    job_ = std::move(job);
    retried_ = false;
    start();
}

void FormulaRenderer::releaseRenderSlot()
{
    if (renderWaiters_.empty()) {
        isRendering_ = false;
        return;
    }
    // The slot passes straight to the next caller in arrival order.
    job_ = std::move(renderWaiters_.front());
    renderWaiters_.pop_front();
    retried_ = false;
    start();
}

void FormulaRenderer::start()
{
    const quint64 serial = ++serial_;
    begun_ = false;
    token_.clear();
    // MathJax cannot be interrupted: a formula past the longest, or the one that ran out of
    // time before, would only hold the render process (shared with the preview) again.
    const QString key = keyOf(job_);
    if (PreviewController::tooLongToRender(job_.latex) || (!key.isEmpty() && key == givenUp_)) {
        WordBridge::log(QStringLiteral("SVG 渲染放弃：") + Graphemes::firstOf(job_.latex, 40));
        finish(std::nullopt);
        return;
    }
    prepare([this, serial](PreviewPage* page) {
        if (!isCurrent(serial))
            return;
        if (!page || job_.latex.isEmpty()) {
            finish(std::nullopt);
            return;
        }
        token_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString script = QStringLiteral("window.getSVG(") + PreviewController::jsLiteral(job_.latex)
            + QStringLiteral(", ") + PreviewController::jsLiteral(token_) + QStringLiteral(", ")
            + PreviewController::jsLiteral(job_.typed) + QStringLiteral(");");
        // The page converts synchronously and answers the call with its result. MathJax
        // cannot be interrupted: a conversion not done within its time from when it began
        // (begun) is given up, as is one the page does not begin at all.
        const bool noTime = job_.timeout <= 0;
        QTimer::singleShot(noTime ? 0 : beginWithinMs, Qt::PreciseTimer, this, [this, serial, noTime] {
            if (isCurrent(serial) && (noTime || !begun_))
                timedOut();
        });
        page->runJavaScript(script, 0, [this, serial](const QVariant& value) {
            if (isCurrent(serial))
                answered(value);
        });
    });
}

void FormulaRenderer::prepare(std::function<void(PreviewPage*)> then)
{
    // A page that failed to load or whose render process died is built again (a loaded
    // page without a render process has died before its signal arrived).
    if (page_ && (failed_ || page_->isDead() || (isReady_ && page_->renderProcessPid() == 0)))
        dropPage();
    if (isReady_ && page_) {
        then(page_.data());
        return;
    }
    if (!page_) {
        buildPage();
        if (!page_) {
            then(nullptr);
            return;
        }
    }
    waiters_.push_back([this, then] { then(isReady_ ? page_.data() : nullptr); });
    // A timer left from an earlier page must not cut short the wait for a rebuilt one.
    QTimer::singleShot(pageWaitMs, this, [this, generation = pageGeneration_] {
        if (generation == pageGeneration_)
            flushWaiters();
    });
}

void FormulaRenderer::buildPage()
{
    const auto url = PreviewAssets::prepare();
    if (!url)
        return;
    auto* page = new PreviewPage(this);
    page_ = page;
    ++pageGeneration_;
    isReady_ = false;
    failed_ = false;
    loaded_ = false;
    connect(page, &QWebEnginePage::loadingChanged, this, [this, page](const QWebEngineLoadingInfo& info) {
        if (page != page_)
            return;
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            loaded_ = true;
            pageReady();
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            WordBridge::log(QStringLiteral("SVG 渲染器加载失败：") + info.errorString());
            failed_ = true;
            flushWaiters();
        }
    });
    connect(page, &PreviewPage::scriptReady, this, [this, page] {
        if (page == page_)
            pageReady();
    });
    connect(page, &PreviewPage::exportStarted, this, [this, page](const QString& token) {
        if (page == page_)
            begun(token);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (page == page_ && status != QWebEnginePage::NormalTerminationStatus)
                    renderProcessDied();
            });
    page->loadPreview(*url);

    // Drop the page before Qt WebEngine shuts down (post routines run last in, first out).
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        qAddPostRoutine([] { delete sharedRenderer; });
    }
}

void FormulaRenderer::pageReady()
{
    // Converted only once both the load has ended and MathJax has started.
    if (!loaded_ || !page_ || !page_->isScriptReady() || failed_)
        return;
    isReady_ = true;
    flushWaiters();
}

void FormulaRenderer::renderProcessDied()
{
    WordBridge::log(QStringLiteral("SVG 渲染器进程退出"));
    failed_ = true;
    isReady_ = false;
    // Only the job holding the slot waits for the page.
    if (!isRendering_) {
        flushWaiters();
        return;
    }
    waiters_.clear();
    // A conversion the page had not begun (it waited for the page, or behind a typeset of
    // the live preview that ended the process) is asked again once, of a new page. Pending
    // evaluations of a dead page never answer.
    if (!begun_ && !retried_) {
        retried_ = true;
        // Once the process has gone: a page made while it goes would join it.
        const quint64 serial = ++serial_;
        QMetaObject::invokeMethod(this, [this, serial] {
            if (isCurrent(serial))
                start();
        }, Qt::QueuedConnection);
        return;
    }
    finish(std::nullopt);
}

void FormulaRenderer::begun(const QString& token)
{
    if (!isRendering_ || begun_ || token != token_)
        return;
    begun_ = true;
    const quint64 serial = serial_;
    QTimer::singleShot(int(job_.timeout * 1000), Qt::PreciseTimer, this, [this, serial] {
        if (isCurrent(serial))
            timedOut();
    });
}

void FormulaRenderer::refuse(const QString& typed)
{
    givenUp_ = typed;
}

void FormulaRenderer::dropPage()
{
    if (page_) {
        page_->disconnect(this);
        page_->deleteLater();
    }
    page_ = nullptr;
    loaded_ = false;
    isReady_ = false;
    failed_ = false;
}

void FormulaRenderer::flushWaiters()
{
    if (waiters_.empty())
        return;
    std::deque<std::function<void()>> taken;
    taken.swap(waiters_);
    for (auto& resume : taken)
        resume();
}

void FormulaRenderer::timedOut()
{
    WordBridge::log(QStringLiteral("SVG 渲染超时：") + Graphemes::firstOf(job_.latex, 40));
    // A conversion that ran out of its own time is given up, here and by the live preview;
    // a page that never began it (hung on something else) is no fault of the formula.
    if (begun_ || job_.timeout <= 0) {
        givenUp_ = keyOf(job_);
        emit gaveUp(givenUp_);
    }
    // The page may still be typesetting it (MathJax cannot be interrupted): the renders
    // waiting behind it get a new page instead.
    if (page_) {
        page_->endRenderProcess();
        dropPage();
    }
    finish(std::nullopt);
}

void FormulaRenderer::answered(const QVariant& value)
{
    // {token, width, height, depth, svg}, or {token, error}: anything else, or another
    // caller's token, gives nothing.
    const QVariantMap answer = value.toMap();
    if (answer.value(QStringLiteral("token")).toString() != token_ || answer.contains(QStringLiteral("error"))) {
        finish(std::nullopt);
        return;
    }
    const QVariant svg = answer.value(QStringLiteral("svg"));
    if (svg.typeId() != QMetaType::QString || svg.toString().isEmpty()) {
        finish(std::nullopt);
        return;
    }
    FormulaImage::Rendered r;
    r.svg = svg.toString();
    r.widthEm = answer.value(QStringLiteral("width")).toDouble();
    r.heightEm = answer.value(QStringLiteral("height")).toDouble();
    r.depthEm = answer.value(QStringLiteral("depth")).toDouble();
    finish(r);
}

void FormulaRenderer::finish(Result result)
{
    if (!isRendering_)
        return;
    const auto promise = std::move(job_.promise);
    job_ = Job();
    token_.clear();
    ++serial_; // late answers and reports for this job are ignored
    if (promise) {
        promise->addResult(std::move(result));
        promise->finish();
    }
    releaseRenderSlot();
    HeapTrim::soon();
}
