#pragma once

#include <QProxyStyle>

// Fusion, with the program's own symbols where Fusion would read its picture files. Reading
// one makes Qt load every image format plugin it has, which is start-up time before the
// window paints (the menu bar asks for its overflow arrow as it is made).
class AppStyle final : public QProxyStyle
{
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
