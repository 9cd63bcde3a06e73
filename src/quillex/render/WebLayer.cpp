/*
 * Looks for the web layer at most once and passes renders to it from whichever thread asks. The
 * state sits in one Loaded record: install() may fill in the layer beforehand, otherwise the first
 * get() resolves the module's entry point and keeps the layer or the error text. renderSVG() calls
 * the layer directly on the main thread and posts the work there from another thread.
 */
#include "render/WebLayer.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPromise>
#include <QThread>

#include <memory>

namespace {

struct Loaded
{
    const WebLayer* layer = nullptr;
    bool tried = false;
    QString error;
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

} // namespace

void WebLayer::install(const WebLayer* layer)
{
    loaded().layer = layer;
}

const WebLayer* WebLayer::get()
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == qApp->thread());
    Loaded& state = loaded();
    if (state.layer || state.tried)
        return state.layer;
    // Set before the attempt, so a failed load is not tried again: later calls return null at once
    // and the first error text stays.
    state.tried = true;
    // Only the program's own copy, by its full path: never one found on a search path.
    QLibrary module(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(moduleFile));
    using Entry = const WebLayer* (*)();
    const auto entry = reinterpret_cast<Entry>(module.resolve(entryPoint));
    if (!entry) {
        state.error = module.errorString();
        WordBridge::log(QStringLiteral("web layer not loaded: ") + state.error);
        return nullptr;
    }
    // QLibrary's destructor does not unload the module, so the layer stays usable after the local
    // object is gone.
    state.layer = entry();
    return state.layer;
}

QString WebLayer::loadError()
{
    return loaded().error;
}

QFuture<WebLayer::Rendered> WebLayer::renderSVG(const QString& latex, double timeout, const QString& typed)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return QtFuture::makeReadyFuture(Rendered());
    if (QThread::currentThread() == app->thread()) {
        const WebLayer* layer = get();
        return layer ? layer->render(latex, timeout, typed) : QtFuture::makeReadyFuture(Rendered());
    }
    // The layer loads and renders on the main thread; the caller's thread only waits.
    auto promise = std::make_shared<QPromise<Rendered>>();
    promise->start();
    QFuture<Rendered> future = promise->future();
    QMetaObject::invokeMethod(
        app,
        [app, promise, latex, timeout, typed] {
            const WebLayer* layer = get();
            if (!layer) {
                promise->addResult(Rendered());
                promise->finish();
                return;
            }
            // If the layer's future is cancelled, this continuation does not run. The last
            // reference to the promise then goes, and its destructor cancels the caller's future,
            // so a waiting thread is still released.
            layer->render(latex, timeout, typed).then(app, [promise](const Rendered& rendered) {
                promise->addResult(rendered);
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    return future;
}
