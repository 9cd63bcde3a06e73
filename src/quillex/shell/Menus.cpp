/*
 * Builds two menus whose items either call a member function of the delegate or act on the widget
 * or window in use when they are chosen. Titles are looked up while a menu is built, so another
 * language needs new menus. Lambdas hold the delegate by reference and have it as their
 * connection's context, so they stop with it. The caller owns the menu returned, which in turn
 * owns its submenus and actions.
 */
#include "shell/Menus.h"

#include "core/AppVersion.h"
#include "l10n/L10n.h"
#include "shell/AppDelegate.h"
#include "shell/MainMenuBar.h"
#include "shell/MainWindowController.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>

namespace Menus {

namespace {

using Command = void (AppDelegate::*)();

// Titles go through the lookup; a literal ampersand must not become a mnemonic.
QString menuText(const char* source)
{
    // Doubled after the lookup, so that ampersands in the translation are covered too: "A & B"
    // becomes "A && B" and shows one.
    return L(QString::fromUtf8(source)).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A top menu's title with its mnemonic: Alt+key opens the menu. The letter is marked where
// the title has it ("&File"), else added after the title, as Chinese programs do ("文件(&F)").
QString topMenuTitle(const char* source, QChar key)
{
    // "Quillex" with Q gives "&Quillex". The first match in either case counts, and the title
    // keeps its own letter.
    const QString title = menuText(source);
    for (qsizetype i = 0; i < title.size(); ++i) {
        // menuText has doubled each ampersand, so both halves are passed together: in "R&&D" with
        // key D the index goes from 1 to 3, and the title becomes "R&&&D".
        if (title.at(i) == u'&') {
            ++i; // an escaped ampersand
            continue;
        }
        if (title.at(i).toUpper() == key.toUpper())
            return title.left(i) + u'&' + title.mid(i);
    }
    return title + QStringLiteral("(&") + key + u')';
}

// An empty `key` leaves the item without a shortcut.
QAction* addItem(QMenu* menu, const char* title, const QKeySequence& key, AppDelegate& delegate, Command command)
{
    QAction* action = menu->addAction(menuText(title));
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, &delegate, command);
    return action;
}

// What the focused widget does with a standard editing command, as the responder chain would.
QAction* addResponderItem(QMenu* menu, const char* title, const QKeySequence& key, const char* slot)
{
    // Climbs from the focused widget through its parents and calls the first one whose meta-object
    // has the slot without arguments. With no focused widget, or none that has the slot, nothing
    // happens. `slot` is kept as a bare pointer, so it must outlive the action, as a string
    // literal does.
    QAction* action = menu->addAction(menuText(title));
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, action, [slot] {
        for (QObject* target = QApplication::focusWidget(); target; target = target->parent()) {
            // "undo" is looked up as "undo()"; a method the meta-object does not list is not
            // found, even if the class has it.
            if (target->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(QByteArray(slot) + "()")) >= 0) {
                QMetaObject::invokeMethod(target, slot);
                return;
            }
            // The window itself has been asked by now; going further would let a command given in
            // a dialog reach the window behind it.
            if (qobject_cast<QWidget*>(target) && static_cast<QWidget*>(target)->isWindow())
                return;
        }
    });
    return action;
}

// The active window may be a dialog; the main window stands in when none of the application's
// windows is active. Null when there is no main window either, so callers test the result before
// calling into it.
QWidget* activeWindowOr(AppDelegate& delegate)
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return delegate.mainWindow() ? delegate.mainWindow()->window() : nullptr;
}

} // namespace

std::unique_ptr<QMenuBar> mainMenu(AppDelegate& delegate)
{
    auto bar = std::make_unique<MainMenuBar>();

    QMenu* app = bar->addMenu(topMenuTitle("Quillex", u'Q'));
    QAction* about = app->addAction(menuText("关于 Quillex"));
    about->setMenuRole(QAction::NoRole);
    QObject::connect(about, &QAction::triggered, &delegate, [&delegate] {
        QMessageBox::about(activeWindowOr(delegate), L(QStringLiteral("关于 Quillex")),
                           QStringLiteral("Quillex ") + AppVersion::display());
    });
    app->addSeparator();
    addItem(app, "设置…", QKeySequence(Qt::CTRL | Qt::Key_Comma), delegate, &AppDelegate::settingsAction);
    app->addSeparator();
    QAction* hide = app->addAction(menuText("隐藏 Quillex"));
    hide->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    QObject::connect(hide, &QAction::triggered, &delegate, [&delegate] {
        // With a tray the windows can go; without one they are minimised, so that the
        // taskbar still leads back. The tray icon is a top-level widget of Qt's own: it stays.
        const bool tray = delegate.statusItem() != nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Windows already hidden must be skipped, as showMinimized() would make them appear in
            // the taskbar; popups such as an open menu are left alone.
            if (!window->isVisible() || window->windowType() == Qt::Popup || window->inherits("QSystemTrayIconSys"))
                continue;
            if (tray)
                window->hide();
            else
                window->showMinimized();
        }
    });
    app->addSeparator();
    addItem(app, "退出 Quillex", QKeySequence(Qt::CTRL | Qt::Key_Q), delegate, &AppDelegate::quitAction);

    QMenu* file = bar->addMenu(topMenuTitle("文件", u'F'));
    addItem(file, "新建公式", QKeySequence(Qt::CTRL | Qt::Key_N), delegate, &AppDelegate::newNoteAction);
    file->addSeparator();
    addItem(file, "截图识别", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2), delegate, &AppDelegate::captureAction);
    addItem(file, "粘贴图片并识别", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), delegate, &AppDelegate::pasteAction);
    addItem(file, "打开图片…", QKeySequence(Qt::CTRL | Qt::Key_O), delegate, &AppDelegate::openAction);
    file->addSeparator();
    addItem(file, "重新识别", QKeySequence(Qt::CTRL | Qt::Key_R), delegate, &AppDelegate::recognizeAction);
    addItem(file, "复制 LaTeX", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), delegate, &AppDelegate::copyLatexAction);
    addItem(file, "复制 SVG 源码", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), delegate, &AppDelegate::copySVGSourceAction);
    addItem(file, "插入到 Word", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), delegate, &AppDelegate::insertWordAction);
    addItem(file, "插入到 Word（独立成行）", QKeySequence(), delegate, &AppDelegate::insertWordDisplayAction);
    addItem(file, "插入到 Word（纯公式，点不回本应用）", QKeySequence(), delegate, &AppDelegate::insertWordPlainAction);
    file->addSeparator();
    addItem(file, "导出 PNG…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), delegate, &AppDelegate::exportPNAction);
    file->addSeparator();
    QAction* close = file->addAction(menuText("关闭窗口"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, &delegate, [&delegate] {
        // Closes a dialog when that is the active window, else the main window, which is only
        // hidden by it.
        if (QWidget* window = activeWindowOr(delegate))
            window->close();
    });

    QMenu* edit = bar->addMenu(topMenuTitle("编辑", u'E'));
    // The names are those of the editing slots of Qt's own text widgets; another widget takes part
    // by having slots of the same names.
    addResponderItem(edit, "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    QAction* redo = addResponderItem(edit, "重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    // Ctrl+Y redoes too on this desktop; the menu shows the first key.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addSeparator();
    addResponderItem(edit, "剪切", QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    addResponderItem(edit, "拷贝", QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    // A plain Ctrl+V in the visible main window does not come this way, as MainWindowController
    // keeps it from the shortcut; choosing the item with the mouse does, and pastes by the focused
    // widget's slot alone.
    addResponderItem(edit, "粘贴", QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    addResponderItem(edit, "全选", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");
    edit->addSeparator();
    addItem(edit, "公式面板", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E), delegate, &AppDelegate::paletteAction);

    QMenu* window = bar->addMenu(topMenuTitle("窗口", u'W'));
    QAction* minimize = window->addAction(menuText("最小化"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QObject::connect(minimize, &QAction::triggered, &delegate, [&delegate] {
        if (QWidget* w = activeWindowOr(delegate))
            w->showMinimized();
    });
    QAction* zoom = window->addAction(menuText("缩放"));
    QObject::connect(zoom, &QAction::triggered, &delegate, [&delegate] {
        if (QWidget* w = activeWindowOr(delegate))
            w->isMaximized() ? w->showNormal() : w->showMaximized();
    });
    return bar;
}

std::unique_ptr<QMenu> statusMenu(AppDelegate& delegate, EngineKind engine)
{
    auto menu = std::make_unique<QMenu>();
    addItem(menu.get(), "截图识别", QKeySequence(), delegate, &AppDelegate::captureAction);
    addItem(menu.get(), "从剪贴板识别", QKeySequence(), delegate, &AppDelegate::pasteAction);
    menu->addSeparator();
    QMenu* engines = menu->addMenu(menuText("识别引擎"));
    for (const EngineKind kind : EngineKinds::allCases()) {
        // Engine titles come from EngineKinds and skip menuText, so their ampersands are doubled
        // here.
        QAction* item = engines->addAction(EngineKinds::title(kind).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setData(EngineKinds::rawValue(kind));
        item->setCheckable(true);
        item->setChecked(kind == engine);
        // `item` is the sender, so it exists whenever this runs; its data carries the raw value,
        // which names the engine to the delegate.
        QObject::connect(item, &QAction::triggered, &delegate, [&delegate, item] { delegate.selectEngine(item->data()); });
    }
    menu->addSeparator();
    addItem(menu.get(), "打开主窗口", QKeySequence(), delegate, &AppDelegate::showWindowAction);
    addItem(menu.get(), "设置…", QKeySequence(), delegate, &AppDelegate::settingsAction);
    menu->addSeparator();
    addItem(menu.get(), "退出 Quillex", QKeySequence(), delegate, &AppDelegate::quitAction);
    return menu;
}

} // namespace Menus
