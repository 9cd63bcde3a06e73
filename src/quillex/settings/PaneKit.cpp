#include "settings/PaneKit.h"

#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace PaneKit {

QLabel* text(qreal points, const QColor& color, QWidget* parent, bool wraps)
{
    QLabel* label = Style::label(points, color, parent);
    label->setWordWrap(wraps);
    if (wraps)
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QLabel* explanation(QWidget* parent)
{
    return text(10.5, Style::textTertiary(), parent, true);
}

ElidedLabel* fieldLabel(QWidget* parent)
{
    auto* label = new ElidedLabel(parent);
    label->setFont(Style::font(11.5));
    label->setTextColor(Style::textSecondary());
    label->setMinimumScale(0.8);
    label->setFixedWidth(92);
    return label;
}

ActionButton* button(qreal points, QWidget* parent)
{
    auto* button = new ActionButton(ActionButton::Look::bordered, parent);
    button->setControlSize(ActionButton::Size::small);
    button->setFontPoints(points);
    return button;
}

void showInPlaceOf(QWidget* shown, QWidget* hidden)
{
    // Moved before the other hides: a hidden focus widget hands the focus down the tab order.
    // The window's key holder counts, active or not: an inactive window keeps a hidden one,
    // and on activation Qt hands the keys to the next stop instead.
    const QWidget* holder = hidden->window()->focusWidget();
    const bool keys = holder == shown || holder == hidden;
    shown->setVisible(true);
    if (keys)
        shown->setFocus(Qt::TabFocusReason);
    hidden->setVisible(false);
}

QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QVBoxLayout* column(QWidget* pane, int spacing)
{
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace PaneKit
