/*
 * Wraps Qt's Fusion style and steps in at two points: tool bar extension arrows are drawn from
 * Symbols, and a ring is painted over line edit frames and combo boxes focused by keyboard. Each
 * override handles its own case and leaves the rest to QProxyStyle.
 */
#include "ui/AppStyle.h"

#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Needs both flags, so a field focused by a mouse click alone gets no ring. A null option counts
// as not focused, which lets callers read option->rect once this returns true.
bool keyboardFocused(const QStyleOption* option)
{
    return option && (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// Fusion's corner radius of fields and buttons.
constexpr qreal fieldRadius = 3;

} // namespace

// QProxyStyle takes ownership of the created base style.
AppStyle::AppStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QIcon AppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton:
        return Symbols::icon(QStringLiteral("chevron.right.2"), 11, Style::textSecondary());
    case SP_ToolBarVerticalExtensionButton:
        return Symbols::icon(QStringLiteral("chevron.down.2"), 11, Style::textSecondary());
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const
{
    // Fusion paints first; the ring would otherwise lie under the frame.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_FrameLineEdit && keyboardFocused(option))
        Style::drawFocusRing(*painter, QRectF(option->rect), fieldRadius);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox && keyboardFocused(option))
        Style::drawFocusRing(*painter, QRectF(option->rect), fieldRadius);
}
