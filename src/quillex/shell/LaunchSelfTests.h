#pragma once

#include "render/FormulaImage.h"

#include <QImage>
#include <QString>
#include <QStringList>

class QMenuBar;
class QWidget;

// The fixed outputs of the demonstration and inspection switches, read by scripts.
namespace LaunchSelfTests {

// The demo formula drawn black on white, 520 x 130.
QImage demoPicture();

// A double as the status lines print it: the shortest text that reads back as the same
// value, with at least one digit after the point (2.0); exponent form below 0.0001 and
// from 2^53 on (5e-05, 1e+16).
QString shortestDouble(double value);

// "render-svg: w=…em h=…em depth=…em svg=…B png=…B web=…B".
QString renderLine(const FormulaImage::Rendered& rendered, qsizetype svgCharacters, qsizetype pngBytes,
                   qsizetype webCharacters);

// "menu: /Title/Item" for every item that is not a separator, submenus after their item;
// an empty title reads "(空)" (translated).
QStringList menuLines(const QMenuBar* menuBar);

// "[windows] <class> title=… x=… y=… w=… h=… id=…" for one window.
QString windowLine(const QWidget* window);

} // namespace LaunchSelfTests
