#include "XInput.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

// Counts the title changes of one window of ours, as the X server reports them.
class TitleWatch : public QAbstractNativeEventFilter
{
public:
    explicit TitleWatch(xcb_window_t window) : m_window(window) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            if (property->window == m_window && property->atom == XCB_ATOM_WM_NAME)
                ++changes;
        }
        return false;
    }

    int changes = 0;

private:
    xcb_window_t m_window;
};

} // namespace

namespace XInput {

bool available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
           && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool xdotool(const QStringList& args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("xdotool"), args);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

bool waitForDelivery()
{
    // Made once and kept to the end of the process: destroyed after the application they
    // would outlive its platform connection.
    static QWindow* window = nullptr;
    static TitleWatch* watch = nullptr;
    if (!window) {
        window = new QWindow;
        watch = new TitleWatch(xcb_window_t(window->winId()));
        QAbstractEventDispatcher::instance()->installNativeEventFilter(watch);
    }
    static int round = 0;
    const int before = watch->changes;
    if (!xdotool({QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("delivered-%1").arg(++round),
                  QString::number(window->winId())}))
        return false;
    if (!QTest::qWaitFor([&] { return watch->changes > before; }, 5000))
        return false;
    // What handling those events queued runs now.
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace XInput
