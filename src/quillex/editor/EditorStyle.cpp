/*
 * Supplies the look of the editor: fonts sized in pixels, colours derived from a widget's palette,
 * small symbols drawn with a painter, and shortcut glyphs turned into native text. The functions
 * keep no state of their own. Those that read a font or palette accept a null widget and then fall
 * back to the application's, whereas setTextColor needs a real widget.
 */
#include "editor/EditorStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace EditorStyle {

QFont font(const QWidget* widget, double size, QFont::Weight weight)
{
    QFont f = widget ? widget->font() : QApplication::font();
    const int dpi = widget ? widget->logicalDpiY() : 96;
    // Converts pixels to points: 12 pixels at 96 dpi become 9 points. The lower bound on dpi
    // prevents a division by zero.
    f.setPointSizeF(size * 72.0 / std::max(1, dpi));
    f.setWeight(weight);
    // Every attribute counts as chosen: inside the text view the family would otherwise
    // come from its monospaced font.
    f.setResolveMask(QFont::AllPropertiesResolved);
    return f;
}

QFont monospaceFont(const QWidget* widget, double size)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    const int dpi = widget ? widget->logicalDpiY() : 96;
    f.setPointSizeF(size * 72.0 / std::max(1, dpi));
    // As in font, marks every attribute as set so that a parent's font cannot replace any of them.
    f.setResolveMask(QFont::AllPropertiesResolved);
    return f;
}

QColor accent(const QWidget* widget)
{
    return (widget ? widget->palette() : QApplication::palette()).color(QPalette::Highlight);
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha already there instead of replacing it: a colour at 0.5 with opacity 0.5
    // ends at 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor primary(const QWidget* widget, double opacity)
{
    return withOpacity((widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText), opacity);
}

QColor secondary(const QWidget* widget)
{
    return primary(widget, 0.55);
}

QColor tertiary(const QWidget* widget)
{
    return primary(widget, 0.38);
}

QColor warningColor()
{
    return QColor(0xE6, 0x7E, 0x00);
}

QColor errorColor()
{
    return QColor(0xE0, 0x2F, 0x26);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // The role is set as well as the colour, so a widget that draws its text in another role picks
    // up the change. The remaining palette entries are kept.
    widget->setForegroundRole(QPalette::WindowText);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color)
{
    // Symbols are drawn in the largest centred square: a box of 40 by 20 gives a side of 20,
    // starting 10 from the left.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the symbol but never gets thinner than one unit, which keeps small
    // icons visible.
    QPen pen(color, std::max(1.0, s * 0.11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Maps fractions of the square to painter coordinates, so the shapes below are independent of
    // size.
    const auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    switch (symbol) {
    case Symbol::grid: {
        // Each cell is 0.4 wide, covering 0.06 to 0.46 and 0.54 to 0.94, which leaves a gap of
        // 0.08 in the middle.
        const double g = 0.4;
        for (const QPointF& o : {QPointF(0.06, 0.06), QPointF(0.54, 0.06), QPointF(0.06, 0.54), QPointF(0.54, 0.54)})
            painter.drawRoundedRect(QRectF(at(o.x(), o.y()), QSizeF(g * s, g * s)), s * 0.08, s * 0.08);
        break;
    }
    case Symbol::pencil: {
        QPainterPath body;
        body.moveTo(at(0.78, 0.08));
        body.lineTo(at(0.94, 0.24));
        body.lineTo(at(0.32, 0.86));
        body.lineTo(at(0.1, 0.92));
        body.lineTo(at(0.16, 0.7));
        body.closeSubpath();
        painter.drawPath(body);
        // Runs parallel to the pencil's blunt end and sets it off from the shaft.
        painter.drawLine(at(0.66, 0.2), at(0.82, 0.36));
        break;
    }
    case Symbol::warning: {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.04));
        triangle.lineTo(at(0.98, 0.92));
        triangle.lineTo(at(0.02, 0.92));
        triangle.closeSubpath();
        painter.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(color);
        painter.drawPath(triangle);
        // The exclamation mark sits on a filled triangle, so it turns black on light fills and
        // white on darker ones.
        const QColor mark = color.lightness() > 160 ? Qt::black : Qt::white;
        painter.setPen(QPen(mark, s * 0.12, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at(0.5, 0.36), at(0.5, 0.6));
        // A point drawn with a round cap comes out as a disc as wide as the pen.
        painter.drawPoint(at(0.5, 0.77));
        break;
    }
    case Symbol::magnifier:
        // The lens is centred at 0.38 with radius 0.3, so its rim crosses the diagonal near 0.59,
        // where the handle begins.
        painter.drawEllipse(QRectF(at(0.08, 0.08), QSizeF(0.6 * s, 0.6 * s)));
        painter.drawLine(at(0.6, 0.6), at(0.92, 0.92));
        break;
    case Symbol::xmark:
        painter.drawLine(at(0.15, 0.15), at(0.85, 0.85));
        painter.drawLine(at(0.85, 0.15), at(0.15, 0.85));
        break;
    case Symbol::xmarkCircle: {
        // Without an outline the disc stays within the square; a pen would spread half its width
        // outside.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(r);
        painter.setPen(QPen(Qt::white, s * 0.12, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at(0.33, 0.33), at(0.67, 0.67));
        painter.drawLine(at(0.67, 0.33), at(0.33, 0.67));
        break;
    }
    case Symbol::chevronUp:
        painter.drawPolyline(QList<QPointF>{at(0.2, 0.65), at(0.5, 0.35), at(0.8, 0.65)});
        break;
    case Symbol::chevronDown:
        painter.drawPolyline(QList<QPointF>{at(0.2, 0.35), at(0.5, 0.65), at(0.8, 0.35)});
        break;
    }
    painter.restore();
}

// Scans for runs of modifier glyphs and rewrites a run only if an ASCII letter or digit follows;
// other text is copied unchanged. For "⌘V", j stops at 1, the key becomes Ctrl+V on desktops that
// write it so, and scanning resumes at 2.
QString nativeShortcuts(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        Qt::KeyboardModifiers modifiers;
        qsizetype j = i;
        for (; j < text.size(); ++j) {
            const char16_t c = text[j].unicode();
            if (c == u'⌘')
                modifiers |= Qt::ControlModifier;
            else if (c == u'⌥')
                modifiers |= Qt::AltModifier;
            else if (c == u'⇧')
                modifiers |= Qt::ShiftModifier;
            else if (c == u'⌃')
                modifiers |= Qt::MetaModifier;
            else
                break;
        }
        // Modifier glyphs followed by one key letter or digit make a shortcut.
        if (j > i && j < text.size() && text[j].unicode() < 0x80 && text[j].isLetterOrNumber()) {
            // Qt's key codes for letters equal the upper-case ASCII codes, so a lower-case letter
            // is raised first.
            const QKeySequence key(modifiers | Qt::Key(text[j].toUpper().unicode()));
            out += key.toString(QKeySequence::NativeText);
            i = j + 1;
        } else {
            // Copies a single character and not the whole run, so a later glyph of the same run
            // gets its own try.
            out += text[i];
            ++i;
        }
    }
    return out;
}

} // namespace EditorStyle
