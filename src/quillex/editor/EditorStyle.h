#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Sizes, fonts, colours and line-drawn symbols of the editor pane and the symbol palette.
// Sizes are device-independent pixels; fonts are sized so that `size` pixels come out.
namespace EditorStyle {

enum class Symbol { grid, pencil, warning, magnifier, xmark, xmarkCircle, chevronUp, chevronDown };

QFont font(const QWidget* widget, double size, QFont::Weight weight = QFont::Normal);
QFont monospaceFont(const QWidget* widget, double size);

QColor accent(const QWidget* widget);
// The text colour at an opacity: primary 1 (or the given tint), secondary about one half,
// tertiary about a quarter.
QColor primary(const QWidget* widget, double opacity = 1.0);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
QColor withOpacity(QColor color, double opacity);
QColor warningColor();
QColor errorColor();

// Gives a label (or any widget drawing text in its window-text role) a text colour.
void setTextColor(QWidget* widget, const QColor& color);

// Draws `symbol` fitted into `box`, in `color`.
void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

// Key glyphs of shortcut texts ("⌘⌥E", "⌘V") in the form this desktop shows them ("Ctrl+Alt+E").
QString nativeShortcuts(const QString& text);

} // namespace EditorStyle
