#include "shell/MainMenuBar.h"

#include <QActionEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyleOptionMenuItem>

MainMenuBar::MainMenuBar(QWidget* parent)
    : QMenuBar(parent)
{
}

void MainMenuBar::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenuBar::initStyleOption(option, action);
    // The style highlights a title only while its menu is open: a bar that holds the keys
    // with every menu closed would show nothing of it.
    if (hasFocus() && (option->state & QStyle::State_Selected))
        option->state |= QStyle::State_Sunken;
}

void MainMenuBar::actionEvent(QActionEvent* event)
{
    QMenuBar::actionEvent(event);
    if (event->type() == QEvent::ActionAdded && event->action()->menu())
        event->action()->menu()->installEventFilter(this);
}

void MainMenuBar::focusInEvent(QFocusEvent* event)
{
    QMenuBar::focusInEvent(event);
    update();
}

void MainMenuBar::focusOutEvent(QFocusEvent* event)
{
    QMenuBar::focusOutEvent(event);
    update();
}

bool MainMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || m_closing)
        return QMenuBar::eventFilter(watched, event);
    auto* menu = qobject_cast<QMenu*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!menu || key->key() != Qt::Key_Escape || !actions().contains(menu->menuAction()))
        return QMenuBar::eventFilter(watched, event);
    // The menu closes as it does by itself (which leaves the bar holding the keys), then the
    // bar lets them go, within this one key press.
    m_closing = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, key->modifiers());
    QCoreApplication::sendEvent(menu, &escape);
    m_closing = false;
    leaveKeyboardMode();
    return true;
}

void MainMenuBar::leaveKeyboardMode()
{
    if (!hasFocus())
        return;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &escape);
}
