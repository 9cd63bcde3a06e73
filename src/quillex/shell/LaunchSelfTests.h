#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QMenuBar;
class QWidget;

// The fixed outputs of the demonstration and inspection switches, read by scripts.
namespace LaunchSelfTests {

// The demo formula drawn black on white, 520 x 130.
QImage demoPicture();

// "menu: /Title/Item" for every item that is not a separator, submenus after their item;
// an empty title reads "(空)" (translated).
QStringList menuLines(const QMenuBar* menuBar);

// "[windows] <class> title=… x=… y=… w=… h=… id=…" for one window.
QString windowLine(const QWidget* window);

} // namespace LaunchSelfTests
