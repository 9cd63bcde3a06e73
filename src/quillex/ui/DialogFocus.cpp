#include "ui/DialogFocus.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {

QPointer<DialogFocus>& instance()
{
    static QPointer<DialogFocus> installed;
    return installed;
}

// The window at the root of a chain of dialogs (the main window under its sheet and the
// sheet's alert).
const QWidget* rootWindow(const QWidget* widget)
{
    const QWidget* window = widget->window();
    while (window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

// The dialog itself, or a window it opened: its drop-down lists, menus, completions and
// tool tips, an alert over it. Their parent chain leads to the dialog.
bool isOwnWindow(const QDialog& dialog, const QWidget* window)
{
    for (const QWidget* at = window; at; at = at->parentWidget() ? at->parentWidget()->window() : nullptr) {
        if (at == &dialog)
            return true;
    }
    return false;
}

// What Qt blocks for a shown modal dialog: every window of its chain below it, or, for a
// dialog without a parent or modal to the application, every other window. Never one of
// its own: raised over its drop-down list, a dialog would hide the list it opened.
bool blocks(const QDialog& dialog, const QWidget& window)
{
    if (isOwnWindow(dialog, window.window()))
        return false;
    // A pop-up or a tool tip opens only from a window that takes input, the dialog itself
    // when it is modal, also when nothing leads back to it: a completer's list has no parent.
    const Qt::WindowType type = window.window()->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip)
        return false;
    if (dialog.windowModality() == Qt::ApplicationModal || !dialog.parentWidget())
        return true;
    return rootWindow(&dialog) == rootWindow(&window);
}

// Straight to the window system: the keys may already be on their way elsewhere while Qt
// still counts the window as active.
void giveKeys(QWidget* window)
{
    if (QWindow* handle = window->windowHandle())
        handle->requestActivate();
    else
        window->activateWindow();
}

bool isAnswerKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape;
}

// The X server sends each repeat of a held key as a release and a press with one time stamp,
// and Qt pairs them only when the press has come in by the time the release is read: on a
// loaded machine both pass as real keys. The time stamps still pair them (Qt allows 10 ms).
// Keys made up in the program carry no time stamp.
constexpr quint64 repeatPairMs = 10;
bool pairsWith(const QKeyEvent* press, int releasedKey, quint64 releasedAt)
{
    const quint64 at = press->timestamp();
    return at != 0 && press->key() == releasedKey && at >= releasedAt && at - releasedAt <= repeatPairMs;
}

} // namespace

DialogFocus* DialogFocus::shared()
{
    return instance();
}

void DialogFocus::install()
{
    if (instance() || !qApp)
        return;
    instance() = new DialogFocus(qApp);
    qApp->installEventFilter(instance());
}

QDialog* DialogFocus::blocker(const QWidget* window)
{
    const DialogFocus* self = shared();
    if (!self || !window)
        return nullptr;
    window = window->window();
    for (auto it = self->m_shown.crbegin(); it != self->m_shown.crend(); ++it) {
        QDialog* dialog = it->dialog;
        if (!dialog || !dialog->isVisible() || dialog->windowModality() == Qt::NonModal)
            continue;
        // A window of the newest modal dialog of its chain is not blocked by older ones.
        if (isOwnWindow(*dialog, window))
            return nullptr;
        if (blocks(*dialog, *window))
            return dialog;
    }
    return nullptr;
}

QWidget* DialogFocus::presenter(QWidget* window)
{
    if (!window)
        return nullptr;
    if (QDialog* over = blocker(window))
        return over;
    return window->window();
}

void DialogFocus::dialogShown(QDialog* dialog)
{
    m_shown.removeIf([dialog](const Shown& shown) { return !shown.dialog || shown.dialog == dialog; });
    QWidget* origin = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
    if (origin == dialog)
        origin = nullptr;
    m_shown.append({dialog, origin});
    // Once it is on the screen: with no window manager nothing else gives it the keys.
    QMetaObject::invokeMethod(
        this,
        [dialog = QPointer<QDialog>(dialog)] {
            if (dialog && dialog->isVisible() && QApplication::activeWindow() != dialog)
                giveKeys(dialog);
        },
        Qt::QueuedConnection);
}

void DialogFocus::dialogHidden(QDialog* dialog)
{
    QPointer<QWidget> origin;
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.dialog == dialog)
            origin = shown.origin;
    }
    m_shown.removeIf([dialog](const Shown& shown) { return !shown.dialog || shown.dialog == dialog; });
    // Only the keys the dialog had: Qt has let go of them as it hides, or still gives them to
    // a window it blocked (its activation may not have come back from the X server yet). A
    // window the user went to meanwhile keeps them, and another program too.
    const QWidget* active = QApplication::activeWindow();
    const bool modal = dialog->windowModality() != Qt::NonModal;
    const bool hadKeys = active ? active == dialog || (modal && blocks(*dialog, *active))
                                : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!hadKeys)
        return;
    if (origin && origin->isVisible() && !origin->isMinimized())
        giveKeys(origin);
}

void DialogFocus::surfaceBlocker(QWidget* window, bool activate)
{
    // After Qt has settled the activation or the showing that brought us here.
    QMetaObject::invokeMethod(
        window,
        [window = QPointer<QWidget>(window), activate] {
            if (!window)
                return;
            QDialog* dialog = blocker(window);
            if (!dialog)
                return;
            dialog->raise();
            if (activate && QApplication::activeWindow() != dialog)
                giveKeys(dialog);
        },
        Qt::QueuedConnection);
}

// The repeat of a key that answers a dialog (Return, Enter, Escape) arriving in one.
bool DialogFocus::isHeldAnswerKey(const QObject* watched, const QKeyEvent* key) const
{
    if (!isAnswerKey(key) || !(key->isAutoRepeat() || pairsWith(key, m_released, m_releasedAt)))
        return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget && qobject_cast<const QDialog*>(widget->window());
}

bool DialogFocus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow() && !event->spontaneous())
            dialogShown(dialog);
        break;
    case QEvent::Hide:
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow() && !event->spontaneous())
            dialogHidden(dialog);
        break;
    case QEvent::WindowActivate:
        if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow()) {
            if (blocker(window)) {
                surfaceBlocker(window, true);
            } else if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isModal()
                       && !QApplication::activePopupWidget()) {
                // Given the keys while another window of the program covers it; not while
                // its own pop-up is open, which it would cover.
                dialog->raise();
            }
        }
        break;
    case QEvent::KeyRelease:
        if (const auto* key = static_cast<QKeyEvent*>(event); isAnswerKey(key) && !key->isAutoRepeat()) {
            m_released = key->key();
            m_releasedAt = key->timestamp();
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // A key held down since before the dialog came answers nothing in it: the repeats of
        // the Return that started a recognition would dismiss the alert it brought unread.
        if (isHeldAnswerKey(watched, static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Expose:
        // A window brought up over the dialog that blocks it (raised by the program, or
        // shown again): the dialog comes back on top.
        if (auto* shown = qobject_cast<QWindow*>(watched); shown && shown->isExposed() && !m_shown.isEmpty()) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->windowHandle() == shown && blocker(window)) {
                    surfaceBlocker(window, false);
                    break;
                }
            }
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
