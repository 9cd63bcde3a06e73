#include "ui/AppStyle.h"

#include "ui/Style.h"
#include "ui/Symbols.h"

#include <QStyleFactory>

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
