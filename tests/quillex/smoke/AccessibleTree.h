#pragma once

#include <QList>
#include <QRect>
#include <QStringList>

#include <optional>

// What a running program shows, read the way a screen reader reads it: through the
// accessibility bus (AT-SPI over D-Bus). Qt publishes its widgets there when the program
// runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. Every call waits a bounded time, so a
// frozen program makes a read come back empty, never hang.
namespace AccessibleTree {

// The names of every accessible object of process `pid` on screen (labels read as their
// text, buttons as their title) and the contents of its text fields, in tree order. Empty
// when the bus or the program cannot be reached.
QStringList texts(qint64 pid);
// Where on the screen the first shown object named `name` lies; empty when none is. With
// `role` (the bus's role name: "menu item", "push button", ...) only objects of that role count.
std::optional<QRect> extents(qint64 pid, const QString& name, const QString& role = {});

// One object as the bus shows it.
struct Object
{
    QString name;
    QString role; // the bus's role name: "push button", "list item", ...
    QRect extents; // on the screen
};
// The shown objects of process `pid` that can take the keyboard now (enabled ones), in
// tree order. Shown: it and all that hold it (the rows of a closed list are not). With
// `window`, those of its windows titled so only.
QList<Object> focusables(qint64 pid, const QString& window = {});
// The shown object of process `pid` that has the keyboard now (the innermost one: a list's
// current row rather than the list); empty when none has.
std::optional<Object> focused(qint64 pid);

// Open menus are not among a program's windows on the bus; the program announces each as it
// shows. Start listening before the menus open (best before the program starts).
void watchMenus();
// Where the shown item named `name` of an open menu of process `pid` lies; empty when none is.
std::optional<QRect> menuItemExtents(qint64 pid, const QString& name);

} // namespace AccessibleTree
