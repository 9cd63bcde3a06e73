#include "render/WebEngineGate.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// Qt's own hooks for the context every GL context of the process shares with (exported
// by Qt GUI, declared only in its private headers).
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace WebEngineGate {

namespace {

QOpenGLContext* held = nullptr;

void release()
{
    if (qt_gl_global_share_context() == held)
        qt_gl_set_global_share_context(nullptr);
    delete held;
    held = nullptr;
}

} // namespace

void holdBack()
{
    if (held || QCoreApplication::instance())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Both Qt and the web engine skip making a shared context when one is set.
    held = new QOpenGLContext;
    qt_gl_set_global_share_context(held);
    qAddPostRoutine(release);
}

QObject* open(QObject* parent)
{
    // Read once, when the web engine starts. Pages of one site share a process; all of ours
    // are file: pages of one folder.
    static const bool sharedRenderer = [] {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.split(' ').contains("--process-per-site"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--process-per-site") : flags + " --process-per-site");
        return true;
    }();
    Q_UNUSED(sharedRenderer);
    if (held && !held->isValid() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        held->setScreen(QGuiApplication::primaryScreen());
        held->create();
    }
    return parent;
}

} // namespace WebEngineGate
