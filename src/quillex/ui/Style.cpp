/*
 * Supplies the fonts, colours, palette and focus ring for the user interface from static functions
 * that keep no state. Translucent colours come from withOpacity(), and both font builders convert
 * their sizes through qtPointSize(). palette() assembles the colours by role, and applyTo()
 * installs it with the style and fonts for the whole application. The last helpers override font
 * or text colour on a single widget.
 */
#include "ui/Style.h"

#include "ui/AppStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// Replaces the colour's alpha instead of multiplying it, and clamps first, as setAlphaF() accepts
// only 0 to 1.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

QFont::Weight qtWeight(Style::Weight weight)
{
    switch (weight) {
    case Style::Weight::regular: return QFont::Normal;
    case Style::Weight::medium: return QFont::Medium;
    case Style::Weight::semibold: return QFont::DemiBold;
    case Style::Weight::bold: return QFont::Bold;
    }
    // Reached only by a value outside the four enumerators.
    return QFont::Normal;
}

} // namespace

// At 96 dpi 12 becomes 9 Qt points, which Qt draws 12 pixels high, and 11.5 becomes 8.625. Without
// a primary screen, or with a dpi of 0 or less, 96 is assumed, so the division is always defined.
qreal Style::qtPointSize(qreal points)
{
    qreal dpi = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchY();
    return points * 72.0 / (dpi > 0 ? dpi : 96);
}

QFont Style::font(qreal points, Weight weight)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(uiFamily), QString::fromLatin1(uiCJKFamily)});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(qtPointSize(points));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont Style::monospaceFont(qreal points, Weight weight)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(monospaceFamily), QString::fromLatin1(monospaceFallback)});
    // The hint and the fixed pitch guide Qt's choice of a substitute when neither family is
    // installed.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(qtPointSize(points));
    font.setWeight(qtWeight(weight));
    return font;
}

QColor Style::primary(qreal opacity)
{
    return withOpacity(Qt::black, opacity);
}

QColor Style::textPrimary()
{
    return primary(0.85);
}

QColor Style::textSecondary()
{
    return primary(0.50);
}

QColor Style::textTertiary()
{
    return primary(0.26);
}

QColor Style::accent(qreal opacity)
{
    return withOpacity(QColor(0x00, 0x7A, 0xFF), opacity);
}

QColor Style::green(qreal opacity)
{
    return withOpacity(QColor(0x28, 0xCD, 0x41), opacity);
}

QColor Style::orange(qreal opacity)
{
    return withOpacity(QColor(0xFF, 0x95, 0x00), opacity);
}

QColor Style::red(qreal opacity)
{
    return withOpacity(QColor(0xFF, 0x3B, 0x30), opacity);
}

QColor Style::windowBackground()
{
    return QColor(0xEC, 0xEC, 0xEC);
}

QColor Style::textBackground()
{
    return Qt::white;
}

// Mixes each channel by the colour's alpha: black at 0.26 over white gives 0.74 in all three. The
// backdrop's own alpha is ignored and the result is opaque.
QColor Style::over(const QColor& color, const QColor& backdrop)
{
    const float alpha = color.alphaF();
    const auto mix = [alpha](float top, float bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(mix(color.redF(), backdrop.redF()), mix(color.greenF(), backdrop.greenF()),
                            mix(color.blueF(), backdrop.blueF()));
}

QPalette Style::palette()
{
    QPalette p;
    const QColor window = windowBackground();
    const QColor text = textPrimary();
    // Each role is set in all three groups, so none falls back to a system colour. Disabled
    // differs in its dimmed text, Inactive in its grey selection.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor shownText = disabled ? textTertiary() : text;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, shownText);
        p.setColor(group, QPalette::Base, textBackground());
        p.setColor(group, QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
        p.setColor(group, QPalette::Text, shownText);
        p.setColor(group, QPalette::PlaceholderText, textTertiary());
        p.setColor(group, QPalette::Button, QColor(0xFB, 0xFB, 0xFB));
        p.setColor(group, QPalette::ButtonText, shownText);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, group == QPalette::Inactive ? QColor(0xDC, 0xDC, 0xDC) : QColor(0xB3, 0xD7, 0xFF));
        // Both highlight fills are light, so selected text keeps the dark text colour.
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::Link, accent());
        p.setColor(group, QPalette::LinkVisited, accent());
        p.setColor(group, QPalette::ToolTipBase, QColor(0xF6, 0xF6, 0xF6));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
        p.setColor(group, QPalette::Mid, QColor(0xC4, 0xC4, 0xC4));
        p.setColor(group, QPalette::Dark, QColor(0xA0, 0xA0, 0xA0));
        p.setColor(group, QPalette::Shadow, QColor(0x70, 0x70, 0x70));
    }
    return p;
}

bool Style::showsFocusRing(const QWidget* widget)
{
    // Qt keeps this attribute on the top-level window, not on the focused widget, hence window().
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void Style::drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent(0.6), 2));
    // Drawn 1 inside the rectangle, half the pen's width, so the outer edge of the stroke meets
    // the rectangle's edge. The radius shrinks by the same 1 to keep the corners parallel, but not
    // below 0. The save and restore around it matter to callers that go on painting, as Switch
    // does.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    painter.restore();
}

void Style::applyTo(QApplication& application)
{
    // The application takes ownership of the style object.
    application.setStyle(new AppStyle);
    const QPalette shared = palette();
    QApplication::setPalette(shared);
    // Tooltips have a palette and font of their own, which the application-wide calls don't
    // replace.
    QToolTip::setPalette(shared);
    QApplication::setFont(font(13));
    QToolTip::setFont(font(11.5));
}

void Style::setFont(QWidget* widget, qreal points, Weight weight)
{
    widget->setFont(font(points, weight));
}

void Style::setTextColor(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    // Disabled is left out, so a disabled widget keeps its dimmed text. Three roles are set
    // because labels draw with WindowText, text fields with Text and buttons with ButtonText.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
        p.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(p);
}

// The parent owns the label; with a null parent the caller must delete it.
QLabel* Style::label(qreal points, const QColor& color, QWidget* parent, Weight weight)
{
    auto* label = new QLabel(parent);
    label->setFont(font(points, weight));
    setTextColor(label, color);
    label->setTextFormat(Qt::PlainText);
    return label;
}
