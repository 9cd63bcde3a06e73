#pragma once

#include "ui/ActionButton.h"

#include <QPointer>

#include <QMenu>

// A borderless button that opens a menu under itself, drawn without the menu indicator:
// its label (text and symbols, as an ActionButton's) is all that shows. The menu is not
// owned unless its parent is this button.
class MenuButton : public ActionButton
{
    Q_OBJECT

public:
    explicit MenuButton(QWidget* parent = nullptr);

    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }
    // Opens the menu under the button (what a click does).
    void showMenu();

private:
    QPointer<QMenu> m_menu;
};
