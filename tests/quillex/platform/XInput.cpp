/*
 * Drives and inspects the X server for tests, through the xdotool program for input and through
 * Qt's own xcb connection for questions. The title wait joins the two: xdotool, a separate client,
 * renames a hidden window, and an event filter on this side counts the notification when it comes
 * back. The pointer and process queries are synchronous round trips that need no event loop, and
 * without an X11 connection they give an empty list or 0.
 */
#include "XInput.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free, not delete. A null reply, as after an error, is held without calling the deleter.
template<typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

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
        // The top bit marks an event sent by another client with SendEvent; masking it off makes
        // 156 (28 + 128) match as 28, the property notification.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            if (property->window == m_window && property->atom == XCB_ATOM_WM_NAME)
                ++changes;
        }
        // False lets Qt handle the event as usual; the filter only counts.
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
    // A program that fails to start also ends here as false, since the wait fails at once.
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
        // Asking for winId() creates the native window without showing it.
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

QList<quint32> windowsUnderPointer()
{
    xcb_connection_t* x = connection();
    if (!x)
        return {};
    xcb_window_t window = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    QList<quint32> chain;
    // A window tree is a few levels deep; the bound only keeps a broken server from looping.
    while (chain.size() < 64) {
        // Each reply names the child of the queried window that holds the pointer: root gives 5, 5
        // gives 9, 9 gives none, so the chain is [5, 9]. A failed query ends it early, keeping
        // what was found.
        const auto reply = owned(xcb_query_pointer_reply(x, xcb_query_pointer(x, window), nullptr));
        if (!reply || reply->child == XCB_NONE)
            break;
        window = reply->child;
        chain.append(window);
    }
    return chain;
}

qint64 windowProcess(quint32 window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return 0;
    static const xcb_atom_t pidAtom = [x] {
        const char name[] = "_NET_WM_PID";
        const auto reply = owned(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, sizeof name - 1, name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    }();
    if (pidAtom == XCB_NONE)
        return 0;
    const auto property = owned(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A missing property has format 0; these checks must pass before four bytes are read.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return 0;
    return *static_cast<const quint32*>(xcb_get_property_value(property.get()));
}

} // namespace XInput
