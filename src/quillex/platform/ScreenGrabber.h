#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>

class QScreen;

// Reads pixels off the screens. On X11 it copies from the root window, which holds what
// every client shows; a Wayland session gives an application no such access.
// Rectangles are in global logical coordinates (Qt's), pictures come in physical pixels.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;

    // Whether this session lets the program read the screen at all.
    virtual bool isAvailable() const;

    // Everything one screen shows now (the overlay draws over it).
    virtual QPixmap grabScreen(QScreen* screen) const;

    // The framed rectangle; a null image when it is under 2 points wide or high or nothing
    // could be read. Each edge is rounded to whole points, halves away from zero.
    virtual QImage capture(const QRectF& rectInScreen) const;

protected:
    // rect is in logical coordinates on `screen`.
    static QPixmap grab(QScreen* screen, const QRect& rect);
};
