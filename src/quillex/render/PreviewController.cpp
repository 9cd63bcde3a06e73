#include "render/PreviewController.h"

#include "core/HeapTrim.h"
#include "l10n/L10n.h"
#include "render/PreviewAssets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QUrlQuery>

#include <array>
#include <memory>
#include <utility>

PreviewController::PreviewController(QObject* parent)
    : QObject(parent)
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        // A pause that ends on the text the page is still typesetting (the note saved as an
        // entry re-asks for it) has nothing new for it: a long formula would go through twice.
        if (!(waiting_ && isReady_ && pendingTeX_ == lastTeX_))
            apply(pendingTeX_);
    });
    budget_.setSingleShot(true);
    budget_.setInterval(renderBudgetMs);
    connect(&budget_, &QTimer::timeout, this, &PreviewController::giveUpTypesetting);
    take_.setSingleShot(true);
    take_.setInterval(takeWithinMs);
    connect(&take_, &QTimer::timeout, this, &PreviewController::onTakeOverdue);
    slowTimer_.setSingleShot(true);
    slowTimer_.setInterval(slowAfterMs);
    connect(&slowTimer_, &QTimer::timeout, this, [this] { setSlow(waiting_); });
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
    if (tex != pendingTeX_)
        comebacks_ = 0;
    pendingTeX_ = tex;
    // A page whose render process died is loaded again for the next text; its finished
    // load applies it.
    if (surface_ && surface_->isDead() && !loading_ && !ending_) {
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
    const quint64 serial = ++sentRenders_;
    QString script;
    if (!tex.isEmpty() && (tex == givenUp_ || tooLongToRender(tex))) {
        showsTooLong_ = true;
        script = QStringLiteral("window.showTooLong(") + QString::number(serial) + QStringLiteral(");");
    } else {
        showsTooLong_ = false;
        // Style first, so a fresh page has its style before its first render.
        script = QStringLiteral("window.setStyle(") + style_.jsOptions() + QStringLiteral("); window.renderTeX(")
            + jsLiteral(tex) + QStringLiteral(", ") + jsLiteral(style_.styled(tex)) + QStringLiteral(", ")
            + QString::number(serial) + QStringLiteral(");");
    }
    // Whatever the page shows for it (the formula, its words) waits behind a typeset under way.
    beginWait();
    emit scriptSent(script);
    sent_[serial] = tex;
    // Only the few newest can still begin.
    while (sent_.size() > 4)
        sent_.erase(sent_.begin());
    // The page takes a render at once and typesets it a frame later; a page that takes
    // nothing is busy with something else.
    surface_->runScript(script, [self = QPointer<PreviewController>(this), serial](const QVariant&) {
        if (self && serial == self->sentRenders_)
            self->take_.stop();
    });
    if (!typesetting_)
        take_.start();
}

void PreviewController::onTypesetStarted(quint64 serial)
{
    const auto it = sent_.find(serial);
    if (it == sent_.end())
        return;
    typesetting_ = Typesetting{serial, it->second};
    sent_.erase(sent_.begin(), it);
    take_.stop();
    budget_.start();
}

void PreviewController::onTypesetEnded(quint64 serial)
{
    sent_.erase(sent_.begin(), sent_.upper_bound(serial));
    if (!typesetting_ || typesetting_->serial != serial)
        return;
    typesetting_.reset();
    budget_.stop();
    // A newer text sent meanwhile is taken now.
    if (!sent_.empty())
        take_.start();
    HeapTrim::soon();
}

void PreviewController::onTypesetShown(quint64 serial)
{
    if (serial == sentRenders_)
        endWait();
}

void PreviewController::giveUp(const QString& tex)
{
    givenUp_ = tex;
    emit gaveUp(tex);
}

void PreviewController::refuse(const QString& tex)
{
    // Its process is being ended with it: the page that comes back says so.
    givenUp_ = tex;
}

void PreviewController::giveUpTypesetting()
{
    if (!typesetting_)
        return;
    giveUp(typesetting_->tex);
    endRenderProcess();
}

void PreviewController::onTakeOverdue()
{
    // The preview's own typesets answer to their budget; this is a page that does not
    // answer at all. Nothing of the preview is to blame: the newest text is sent again.
    if (!typesetting_)
        endRenderProcess();
}

void PreviewController::endRenderProcess()
{
    if (!surface_ || ending_)
        return;
    // The process goes with the typesetting; the page is loaded again once it has gone.
    ending_ = true;
    isReady_ = false;
    forgetRenders();
    if (!surface_->endRenderProcess())
        onRenderProcessEnded();
}

void PreviewController::onRenderProcessEnded()
{
    if (ending_) {
        ending_ = false;
        loadPage();
        return;
    }
    // Died on its own, or with a render of the offscreen renderer that shares it; a load
    // under way went with it. The text it was typesetting is given up, and so is a text it
    // dies with a second time (a typeset that ends well and then takes its process down
    // would come back forever).
    isReady_ = false;
    loading_ = false;
    if (typesetting_)
        giveUp(typesetting_->tex);
    else if (comebacks_ > 0 && !pendingTeX_.isEmpty() && pendingTeX_ != givenUp_ && !tooLongToRender(pendingTeX_))
        giveUp(pendingTeX_);
    forgetRenders();
    // Back with its text, or to say that the text was given up: the preview is never left
    // without a page while it has something to show. Not again for the same text after that.
    if (comebacks_ < maxComebacks) {
        ++comebacks_;
        loadPage();
    } else {
        endWait();
    }
}

void PreviewController::forgetRenders()
{
    typesetting_.reset();
    sent_.clear();
    budget_.stop();
    take_.stop();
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

namespace {

// The page's own words in the language in force: placeholder, failure prefix, too long.
std::array<QString, 3> pageTexts()
{
    return {L(QStringLiteral("在左侧输入 LaTeX，这里实时预览")), L(QStringLiteral("渲染失败：")),
            L(QStringLiteral("公式太长，无法预览"))};
}

} // namespace

void PreviewController::retranslate()
{
    if (!surface_ || !isReady_)
        return;
    const auto texts = pageTexts();
    evaluate(QStringLiteral("window.setTexts(") + jsLiteral(texts[0]) + QStringLiteral(", ") + jsLiteral(texts[1])
             + QStringLiteral(", ") + jsLiteral(texts[2]) + QStringLiteral(");"));
}

QUrl PreviewController::pageUrlWithTexts(const QUrl& page)
{
    const auto texts = pageTexts();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("placeholder"), QString::fromLatin1(QUrl::toPercentEncoding(texts[0])));
    query.addQueryItem(QStringLiteral("failure"), QString::fromLatin1(QUrl::toPercentEncoding(texts[1])));
    query.addQueryItem(QStringLiteral("tooLong"), QString::fromLatin1(QUrl::toPercentEncoding(texts[2])));
    QUrl url = page;
    url.setQuery(query);
    return url;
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
    ending_ = false;
    forgetRenders();
    endWait();
    connect(surface, &PreviewSurface::loadFinished, this, &PreviewController::onLoadFinished);
    connect(surface, &PreviewSurface::renderProcessEnded, this, &PreviewController::onRenderProcessEnded,
            Qt::QueuedConnection);
    connect(surface, &PreviewSurface::typesetStarted, this, &PreviewController::onTypesetStarted);
    connect(surface, &PreviewSurface::typesetEnded, this, &PreviewController::onTypesetEnded);
    connect(surface, &PreviewSurface::typesetShown, this, &PreviewController::onTypesetShown);
    loadPage();
}

void PreviewController::loadPage()
{
    if (!surface_)
        return;
    const auto url = PreviewAssets::prepare();
    if (!url) {
        isReady_ = false;
        endWait();
        return;
    }
    // isReady_ stays as it was until this load finishes.
    loading_ = true;
    surface_->loadPage(pageUrlWithTexts(*url));
}

void PreviewController::onLoadFinished(bool ok)
{
    loading_ = false;
    emit pageLoadFinished(ok);
    if (!ok) {
        endWait();
        return;
    }
    isReady_ = true;
    forgetRenders();
    showsTooLong_ = false;
    retranslate();
    pushStyle();
    // Text still being typed is sent once the pause after it has come.
    if (!pendingTeX_.isEmpty() && !debounce_.isActive())
        apply(pendingTeX_);
    else
        endWait();
}

void PreviewController::beginWait()
{
    waiting_ = true;
    // A wait that goes on into a newer text keeps its start.
    if (!isSlow_ && !slowTimer_.isActive())
        slowTimer_.start();
}

void PreviewController::endWait()
{
    waiting_ = false;
    slowTimer_.stop();
    setSlow(false);
}

void PreviewController::setSlow(bool slow)
{
    if (slow == isSlow_)
        return;
    isSlow_ = slow;
    emit slowChanged(slow);
}

QFuture<QImage> PreviewController::snapshot()
{
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> future = promise->future();
    if (!surface_ || !isReady_ || showsTooLong_) {
        promise->addResult(QImage());
        promise->finish();
        return future;
    }
    QTimer::singleShot(snapshotDelayMs, this, [this, promise] {
        const QImage image = surface_ && !showsTooLong_ ? surface_->picture() : QImage();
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
    // A text the page cannot typeset in time cannot be converted in time either.
    if (!surface_ || !isReady_ || tooLongToRender(tex) || (!tex.isEmpty() && tex == givenUp_)) {
        done(QString());
        return future;
    }

    // The page converts synchronously and answers the call itself. A page busy past the
    // bound (typesetting a long formula) gives "".
    auto answered = std::make_shared<bool>(false);
    auto once = [answered, done = std::move(done)](const QString& mml) {
        if (!std::exchange(*answered, true))
            done(mml);
    };
    // Without a context: the caller learns of it even if the controller goes first.
    QTimer::singleShot(mathMLWithinMs, [once] { once(QString()); });
    const QString script = QStringLiteral("window.getMathML(") + jsLiteral(tex) + QStringLiteral(");");
    emit scriptSent(script);
    surface_->runScript(script, [once](const QVariant& v) {
        once(v.typeId() == QMetaType::QString ? v.toString() : QString());
    });
    return future;
}
