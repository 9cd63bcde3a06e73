#pragma once

#include <QProxyStyle>

// Fusion, with the program's own symbols where Fusion would read its picture files. Reading
// one makes Qt load every image format plugin it has, which is start-up time before the
// window paints (the menu bar asks for its overflow arrow as it is made).
//
// Drop-down lists and text fields that the keyboard moved the focus to wear the kit's focus
// ring (Style::drawFocusRing): Fusion's own mark is the selection's pale blue, which hardly
// shows.
class AppStyle final : public QProxyStyle
{
public:
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};
