#include "platform/ScreenGrabber.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

bool ScreenGrabber::isAvailable() const
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QPixmap ScreenGrabber::grab(QScreen* screen, const QRect& rect)
{
    if (!screen || rect.isEmpty())
        return {};
    // QScreen::grabWindow multiplies by the scale factor but leaves out that a screen keeps its
    // native origin in logical coordinates; shift the position so that position × factor
    // lands on the native pixel (exact for the usual whole factors).
    const qreal factor = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    const QPointF pos = rect.topLeft() - origin + origin / factor;
    return screen->grabWindow(0, int(std::lround(pos.x())), int(std::lround(pos.y())), rect.width(),
                              rect.height());
}

QPixmap ScreenGrabber::grabScreen(QScreen* screen) const
{
    if (!isAvailable() || !screen)
        return {};
    return grab(screen, screen->geometry());
}

QImage ScreenGrabber::capture(const QRectF& rectInScreen) const
{
    if (rectInScreen.width() < 2 || rectInScreen.height() < 2 || !isAvailable())
        return {};
    const QRect rect(int(std::lround(rectInScreen.x())), int(std::lround(rectInScreen.y())),
                     std::max(1, int(std::lround(rectInScreen.width()))),
                     std::max(1, int(std::lround(rectInScreen.height()))));
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QPixmap pixmap = grab(screen, rect);
    if (pixmap.isNull())
        return {};
    QImage image = pixmap.toImage();
    image.setDevicePixelRatio(1.0);
    return image;
}
