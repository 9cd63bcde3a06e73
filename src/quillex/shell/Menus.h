#pragma once

#include "core/Models.h"

#include <memory>

class AppDelegate;
class QMenu;
class QMenuBar;

// The menu bar of the main window and the tray's menu, built afresh in the language in
// force; their commands run the delegate's actions. Linux has no global menu bar, so the
// four top menus carry titles: "Quillex", "文件", "编辑", "窗口", with the mnemonics Q, F, E
// and W (Alt+letter opens them). Ctrl stands for Command.
namespace Menus {

std::unique_ptr<QMenuBar> mainMenu(AppDelegate& delegate);
// The engine submenu marks `engine`.
std::unique_ptr<QMenu> statusMenu(AppDelegate& delegate, EngineKind engine);

} // namespace Menus
