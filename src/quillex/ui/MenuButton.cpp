#include "ui/MenuButton.h"

#include <QMenu>

MenuButton::MenuButton(QWidget* parent)
    : ActionButton(Look::plain, parent)
{
    connect(this, &QAbstractButton::pressed, this, &MenuButton::showMenu);
}

void MenuButton::setMenu(QMenu* menu)
{
    m_menu = menu;
}

void MenuButton::showMenu()
{
    if (!m_menu)
        return;
    // The press opened the menu: the button must not stay down behind it.
    setDown(false);
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}
