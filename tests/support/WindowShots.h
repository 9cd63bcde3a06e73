#pragma once

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>

// Helpers of the screenshot programs (scripts/screenshots): they report what went wrong
// and carry on, so that one state that did not settle leaves the other pictures.
namespace WindowShots {

inline void waitFor(const std::function<bool()>& done, int ms)
{
    if (!QTest::qWaitFor(done, ms))
        std::fprintf(stderr, "shots: a state did not settle within %d ms\n", ms);
}

// The screen's own pixels at the window's frame: popups, menus and web content included.
inline void shoot(const QWidget* window, const QString& path)
{
    QApplication::processEvents();
    QTest::qWait(150);
    const QRect frame = window->frameGeometry();
    const QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(path))
        std::fprintf(stderr, "shots: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

} // namespace WindowShots
