#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QLabel;
class QPainter;
class QRectF;
class QWidget;

// The look every window of the program shares, the same on every machine: one UI font
// (Latin from Inter, Chinese from Noto Sans CJK SC), one monospaced font, a fixed light
// palette and the Fusion style.
//
// Sizes are in points, and a point is one device-independent pixel. Font sizes may be
// fractional (10.5): font() converts them with setPointSizeF(points * 72 / logical DPI).
//
// Colours follow the light appearance the views are drawn for: text black at 85 %, 50 %
// and 26 % for the primary, secondary and tertiary styles; fills, hairlines and hover
// tints are black at a low opacity (primary(0.06)); the accent and the signal colours
// take an opacity too (accent(0.16) for a selection).
class Style
{
public:
    Style() = delete;

    // Weights as the views name them. Inter has all four; the installed CJK face has
    // Regular and Bold only, so Chinese medium draws as regular and semibold as bold.
    enum class Weight { regular, medium, semibold, bold };

    // Latin text in a proportional Latin face: the CJK face draws quotation marks and
    // apostrophes full-width. Every character Inter lacks comes from the CJK face.
    static constexpr const char* uiFamily = "Inter";
    static constexpr const char* uiCJKFamily = "Noto Sans CJK SC";
    static constexpr const char* monospaceFamily = "DejaVu Sans Mono";
    static constexpr const char* monospaceFallback = "Noto Sans Mono CJK SC";

    // The UI font at a size in points (Inter, then Noto Sans CJK SC).
    static QFont font(qreal points, Weight weight = Weight::regular);
    // The monospaced font (DejaVu Sans Mono; CJK characters from Noto Sans Mono CJK SC).
    static QFont monospaceFont(qreal points, Weight weight = Weight::regular);
    // The Qt point size that shows `points` device-independent pixels on this screen.
    static qreal qtPointSize(qreal points);

    // Black at an opacity: the "primary colour" of fills, hairlines and tints.
    static QColor primary(qreal opacity);
    static QColor textPrimary();   // black, 85 %
    static QColor textSecondary(); // black, 50 %
    static QColor textTertiary();  // black, 26 %
    static QColor accent(qreal opacity = 1);  // #007AFF
    static QColor green(qreal opacity = 1);   // #28CD41
    static QColor orange(qreal opacity = 1);  // #FF9500
    static QColor red(qreal opacity = 1);     // #FF3B30
    static QColor windowBackground();         // #ECECEC
    static QColor textBackground();           // white
    // The opaque colour that `color` shows as when laid over the opaque `backdrop`.
    static QColor over(const QColor& color, const QColor& backdrop);

    // The keyboard's focus mark, the same on every control of the kit: shown while `widget`
    // has the focus and the keyboard moved it there (a click shows none, as the platform
    // styles do).
    static bool showsFocusRing(const QWidget* widget);
    // The mark: a ring 2 wide in the accent colour at 60 %, just inside `rect`, with corners
    // of `radius`.
    static void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

    // The fixed light palette (window, base, text, button, highlight, tooltip, placeholder).
    static QPalette palette();
    // Fusion, the palette and the UI font for the whole application; call once after the
    // application object exists (the program's start-up and widget tests do).
    static void applyTo(QApplication& application);

    // Helpers for plain Qt widgets: the UI font, and a text colour for labels and buttons.
    static void setFont(QWidget* widget, qreal points, Weight weight = Weight::regular);
    static void setTextColor(QWidget* widget, const QColor& color);
    // A label in the UI font drawn in `color`; what it is given shows as plain text, never
    // as markup (texts from outside among them).
    static QLabel* label(qreal points, const QColor& color, QWidget* parent, Weight weight = Weight::regular);
};
