#include "web/WebEngineGate.h"

#include <QByteArray>
#include <QList>

namespace WebEngineGate {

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
    return parent;
}

} // namespace WebEngineGate
