#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointF>
#include <QWidget>

// Synthetic pointer input at exact (fractional) positions, as the window system delivers it.
namespace CanvasInput {

inline void mouse(QWidget& target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}
inline void press(QWidget& target, QPointF at)
{
    mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
inline void drag(QWidget& target, QPointF to)
{
    mouse(target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
}
inline void hover(QWidget& target, QPointF to)
{
    mouse(target, QEvent::MouseMove, to, Qt::NoButton, Qt::NoButton);
}
inline void release(QWidget& target, QPointF at)
{
    mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
// A whole stroke: down at the first point, dragged through the rest, up at the last.
inline void stroke(QWidget& target, std::initializer_list<QPointF> points)
{
    const QPointF* p = points.begin();
    press(target, *p);
    for (++p; p != points.end(); ++p)
        drag(target, *p);
    release(target, *(points.end() - 1));
}

} // namespace CanvasInput
