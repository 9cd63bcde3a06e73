#include "web/WebEngineGate.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstring>

namespace {

QLoggingCategory::CategoryFilter engineFilterNext = nullptr;

// The web engine's start-up report reads the GL share context, which a program without GL
// does not have: it must stay off whatever the logging rules say.
void keepEngineReportOff(QLoggingCategory* category)
{
    if (engineFilterNext)
        engineFilterNext(category);
    if (std::strcmp(category->categoryName(), "qt.webenginecontext") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

} // namespace

namespace WebEngineGate {

QObject* open(QObject* parent)
{
    // Read once, when the web engine starts.
    static const bool settled = [] {
        // The web view draws in software, as the rest of the window does: a GL-composed view
        // would make Qt recreate the painted window (a new window for the desktop, the
        // keyboard focus lost) and start GL in every process. The engine then composes
        // its pages in software too.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        engineFilterNext = QLoggingCategory::installFilter(keepEngineReportOff);
        // Pages of one site share a process; all of ours are file: pages of one folder.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.split(' ').contains("--process-per-site"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? QByteArray("--process-per-site") : flags + " --process-per-site");
        return true;
    }();
    Q_UNUSED(settled);
    return parent;
}

} // namespace WebEngineGate
