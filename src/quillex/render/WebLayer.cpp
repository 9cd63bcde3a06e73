#include "render/WebLayer.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPromise>
#include <QThread>

#include <memory>

QT_BEGIN_NAMESPACE
// Qt's hook for the context all of the program's GL contexts share with. A program linking
// the web engine gets it as the application object is made, before anything can paint.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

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

QOpenGLContext* madeShareContext = nullptr;

// The web engine's compositor hands its frames to the window's through textures of the
// global share context; made here, just before the engine loads, and gone after it.
void provideShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto context = std::make_unique<QOpenGLContext>();
    if (!context->create())
        return;
    madeShareContext = context.release();
    qt_gl_set_global_share_context(madeShareContext);
    // Post routines run last-in first-out: the web engine's own, added as it loads, ends
    // it before this one takes its context away.
    qAddPostRoutine([] {
        qt_gl_set_global_share_context(nullptr);
        delete madeShareContext;
        madeShareContext = nullptr;
    });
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
    state.tried = true;
    provideShareContext();
    // Only the program's own copy, by its full path: never one found on a search path.
    QLibrary module(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(moduleFile));
    using Entry = const WebLayer* (*)();
    const auto entry = reinterpret_cast<Entry>(module.resolve(entryPoint));
    if (!entry) {
        state.error = module.errorString();
        WordBridge::log(QStringLiteral("web layer not loaded: ") + state.error);
        return nullptr;
    }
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
            layer->render(latex, timeout, typed).then(app, [promise](const Rendered& rendered) {
                promise->addResult(rendered);
                promise->finish();
            });
        },
        Qt::QueuedConnection);
    return future;
}
