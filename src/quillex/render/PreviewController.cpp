#include "render/PreviewController.h"

#include "l10n/L10n.h"
#include "render/HeapTrim.h"
#include "render/PreviewAssets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>

#include <memory>

namespace {

// Reads the page's __mml every 60 ms, at most 20 times. Each pending step holds it.
struct MathMLPoll : std::enable_shared_from_this<MathMLPoll>
{
    MathMLPoll(PreviewController* owner, std::function<void(const QString&)> done)
        : owner(owner), done(std::move(done)) {}

    void next()
    {
        if (polls >= PreviewController::mathMLPolls || !owner) {
            done(QString());
            return;
        }
        ++polls;
        QTimer::singleShot(PreviewController::mathMLPollMs, owner, [self = shared_from_this()] { self->read(); });
    }

    void read()
    {
        PreviewSurface* surface = owner ? owner->attachedSurface() : nullptr;
        if (!surface) {
            done(QString());
            return;
        }
        surface->runScript(QStringLiteral("window.__mml || ''"), [self = shared_from_this()](const QVariant& v) {
            const QString mml = v.typeId() == QMetaType::QString ? v.toString() : QString();
            if (!mml.isEmpty())
                self->done(mml);
            else
                self->next();
        });
    }

    QPointer<PreviewController> owner;
    std::function<void(const QString&)> done;
    int polls = 0;
};

} // namespace

PreviewController::PreviewController(QObject* parent)
    : QObject(parent)
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { apply(pendingTeX_); });
    abandon_.setSingleShot(true);
    abandon_.setInterval(abandonAfterMs);
    connect(&abandon_, &QTimer::timeout, this, &PreviewController::abandonIfUntaken);
}

QString PreviewController::jsLiteral(const QString& s)
{
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact));
    if (array.size() < 4 || !array.startsWith(QLatin1Char('[')) || !array.endsWith(QLatin1Char(']')))
        return QStringLiteral("\"\"");
    return array.mid(1, array.size() - 2);
}

void PreviewController::render(const QString& tex, Timing timing)
{
    pendingTeX_ = tex;
    // A page whose render process died is loaded again; its finished load applies the text.
    if (surface_ && surface_->isDead() && !abandoning_) {
        isReady_ = false;
        loadPage();
    }
    if (timing == Timing::now) {
        debounce_.stop();
        apply(tex);
        return;
    }
    debounce_.start();
}

void PreviewController::apply(const QString& tex)
{
    if (!surface_ || !isReady_)
        return;
    lastTeX_ = tex;
    // Style first, so a fresh page has its style before its first render.
    const QString script = QStringLiteral("window.setStyle(") + style_.jsOptions() + QStringLiteral("); window.renderTeX(")
        + jsLiteral(tex) + QStringLiteral(", ") + jsLiteral(style_.styled(tex)) + QStringLiteral(");");
    emit scriptSent(script);
    // The page takes a render at once and typesets it later: a page that does not answer is
    // still typesetting an older text, which this one supersedes.
    const quint64 serial = ++sentRenders_;
    surface_->runScript(script, [self = QPointer<PreviewController>(this), serial](const QVariant&) {
        if (self)
            self->takenRenders_ = std::max(self->takenRenders_, serial);
    });
    abandon_.start();
}

void PreviewController::abandonIfUntaken()
{
    if (!surface_ || takenRenders_ >= sentRenders_ || abandoning_)
        return;
    // The process goes with the typesetting; the page is loaded again once it has gone and
    // then renders the newest text.
    abandoning_ = true;
    isReady_ = false;
    takenRenders_ = sentRenders_;
    if (!surface_->endRenderProcess())
        onRenderProcessEnded();
}

void PreviewController::onRenderProcessEnded()
{
    if (!abandoning_)
        return;
    abandoning_ = false;
    loadPage();
}

void PreviewController::setStyle(const PreviewStyle& s)
{
    if (s == style_)
        return;
    const bool rerender = s.lettersItalic != style_.lettersItalic || s.lettersBold != style_.lettersBold
        || s.digitsBold != style_.digitsBold;
    style_ = s;
    pushStyle();
    if (rerender) {
        const QString text = lastTeX_.isEmpty() ? pendingTeX_ : lastTeX_;
        if (!text.isEmpty())
            apply(text);
    }
}

void PreviewController::pushStyle()
{
    if (surface_ && isReady_)
        evaluate(QStringLiteral("window.setStyle(") + style_.jsOptions() + QStringLiteral(");"));
}

void PreviewController::retranslate()
{
    if (surface_ && isReady_)
        evaluate(QStringLiteral("window.setTexts(") + jsLiteral(L(QStringLiteral("在左侧输入 LaTeX，这里实时预览")))
                 + QStringLiteral(", ") + jsLiteral(L(QStringLiteral("渲染失败："))) + QStringLiteral(");"));
}

void PreviewController::evaluate(const QString& script)
{
    if (!surface_)
        return;
    emit scriptSent(script);
    surface_->runScript(script);
    HeapTrim::soon();
}

void PreviewController::attach(PreviewSurface* surface)
{
    if (!surface || surface == surface_)
        return;
    if (surface_)
        surface_->disconnect(this);
    surface_ = surface;
    isReady_ = false;
    connect(surface, &PreviewSurface::loadFinished, this, &PreviewController::onLoadFinished);
    connect(surface, &PreviewSurface::renderProcessEnded, this, &PreviewController::onRenderProcessEnded,
            Qt::QueuedConnection);
    loadPage();
}

void PreviewController::loadPage()
{
    if (!surface_)
        return;
    const auto url = PreviewAssets::prepare();
    if (!url) {
        isReady_ = false;
        return;
    }
    // isReady_ stays as it was until this load finishes.
    surface_->loadPage(*url);
}

void PreviewController::onLoadFinished(bool ok)
{
    emit pageLoadFinished(ok);
    if (!ok)
        return;
    isReady_ = true;
    retranslate();
    pushStyle();
    if (!pendingTeX_.isEmpty())
        apply(pendingTeX_);
}

QFuture<QImage> PreviewController::snapshot()
{
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> future = promise->future();
    if (!surface_ || !isReady_) {
        promise->addResult(QImage());
        promise->finish();
        return future;
    }
    QTimer::singleShot(snapshotDelayMs, this, [this, promise] {
        const QImage image = surface_ ? surface_->picture() : QImage();
        promise->addResult(image);
        promise->finish();
    });
    return future;
}

QFuture<QString> PreviewController::mathML(const QString& tex)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    auto done = [promise](const QString& mml) {
        promise->addResult(mml);
        promise->finish();
    };
    if (!surface_ || !isReady_) {
        done(QString());
        return future;
    }

    // The page converts asynchronously into __mml; poll it.
    const auto poll = std::make_shared<MathMLPoll>(this, std::move(done));
    const QString script = QStringLiteral("window.getMathML(") + jsLiteral(tex) + QStringLiteral(");");
    emit scriptSent(script);
    surface_->runScript(script, [poll](const QVariant&) { poll->next(); });
    return future;
}
