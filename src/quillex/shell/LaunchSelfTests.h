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
// titles as shown, without mnemonics; an empty title reads "(空)" (translated).
QStringList menuLines(const QMenuBar* menuBar);

// A menu title as shown: "文件(&F)" reads "文件", "&File" reads "File", "A && B" reads "A & B".
QString withoutMnemonic(const QString& title);

// "texo: installed=true|false dir=<folder>" for the default Texo folder.
QString texoStatusLine();
// "word-ribbon: installed=true|false bundled=<path>|nil".
QString wordRibbonStatusLine();

// "[windows] <class> title=… x=… y=… w=… h=… id=…" for one window.
QString windowLine(const QWidget* window);

} // namespace LaunchSelfTests
