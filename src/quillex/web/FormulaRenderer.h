#pragma once

#include "render/FormulaImage.h"
#include "render/PreviewController.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class PreviewPage;

// Turns LaTeX into MathJax's SVG with its metrics, offscreen: one view-less page that
// loads the preview page once and serves every export, one render at a time in the
// order the callers asked. Lives on the main thread; render() may be called from any.
class FormulaRenderer : public QObject
{
    Q_OBJECT

public:
    using Result = std::optional<FormulaImage::Rendered>;

    // The one renderer of the process, made on first use; its page is dropped before
    // the application object goes away.
    static FormulaRenderer& shared();

    explicit FormulaRenderer(QObject* parent = nullptr);
    ~FormulaRenderer() override;

    // Nothing for an empty text, a page that cannot be loaded, an error reported by the
    // page, an empty SVG, or when the conversion runs `timeout` seconds without a result.
    // The time counts from the moment the page begins the conversion: the page may first be
    // busy typesetting the live preview, which shares its render process (a page that has
    // not begun within beginWithinMs is taken for hung). A text that ran out of time is
    // given up: asked for again, it gives nothing at once, as does one past
    // PreviewController::longestFormula or one the live preview gave up (refuse).
    // `typed`, when given, is the text `latex` was restyled from: where MathJax rejects the
    // restyled text or marks an error in it, `typed` is rendered instead, as the preview does.
    QFuture<Result> render(const QString& latex, double timeout, const QString& typed = QString());

    // The page's render process (0 while there is none), for diagnostics.
    qint64 renderProcessPid() const;

    // How long the first render waits for the page to load. Loading MathJax cold takes
    // over 6 s on a busy machine; a page that fails to load says so at once.
    static constexpr int pageWaitMs = 30000;
    // How long a conversion may wait for the page to begin it.
    static constexpr int beginWithinMs = PreviewController::takeWithinMs;

public slots:
    // A formula (as typed) the live preview gave up: MathJax could not typeset it in its
    // time in the same render process, so it is not tried here either.
    void refuse(const QString& typed);

signals:
    // A formula (as typed, else as given) ran out of its time here and is given up.
    void gaveUp(const QString& typed);

private:
    struct Job
    {
        QString latex;
        QString typed;
        double timeout = 0;
        std::shared_ptr<QPromise<Result>> promise;
    };

    void acquireRenderSlot(Job job);
    void releaseRenderSlot();
    void start(); // runs the job holding the slot
    void prepare(std::function<void(PreviewPage*)> then);
    void flushWaiters();
    void buildPage();
    void dropPage();
    void pageReady();
    void answered(const QVariant& value);
    void begun(const QString& token);
    void timedOut();
    void renderProcessDied();
    // What a given-up formula is known by: the text as typed, else as given.
    static QString keyOf(const Job& job) { return job.typed.isEmpty() ? job.latex : job.typed; }
    void finish(Result result);
    bool isCurrent(quint64 serial) const { return isRendering_ && serial == serial_; }

    QPointer<PreviewPage> page_;
    quint64 pageGeneration_ = 0;
    // Loaded, and its MathJax started (the two arrive in either order).
    bool loaded_ = false;
    bool isReady_ = false;
    bool failed_ = false;
    std::deque<std::function<void()>> waiters_;
    bool isRendering_ = false;
    std::deque<Job> renderWaiters_;

    // The job holding the slot.
    Job job_;
    quint64 serial_ = 0;
    QString token_;
    // The page began converting the job holding the slot.
    bool begun_ = false;
    // That job was asked again of a new page, its first page having died before it began.
    bool retried_ = false;
    // The last text (as typed) that ran out of time, here or in the live preview.
    QString givenUp_;
};
