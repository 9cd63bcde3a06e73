#pragma once

#include "editing/HandwritingStroke.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The handwriting pad's drawing surface. It records strokes in two ways: dragging with the
// left button held, and, for touchpads, moving the pointer while Ctrl is held (no button):
// that stroke ends when the pointer rests, leaves the canvas or Ctrl goes up. Finished
// strokes are smoothed and announced with the whole list. Ctrl is watched by an
// application-wide key filter while the canvas is shown, and read again whenever the
// application becomes active, so a Ctrl held while another program had the keyboard counts.
class HandwritingCanvasView : public QWidget
{
    Q_OBJECT

public:
    // Ends a Ctrl-held stroke after a pause. Tests hand in their own to fire it at will.
    class IdleTimer
    {
    public:
        virtual ~IdleTimer() = default;
        // (Re)starts: `timeout` runs once, `delay` after the latest start, unless stopped.
        virtual void start(std::chrono::milliseconds delay, std::function<void()> timeout) = 0;
        virtual void stop() = 0;
    };

    // A Ctrl-held stroke ends this long after its last accepted point.
    static constexpr std::chrono::milliseconds idleDelay{320};
    // Smallest step, in points, from the last point that a drag or a Ctrl-held move adds;
    // the larger one for Ctrl-held writing keeps small tremors from prolonging a stroke.
    static constexpr double dragStep = 1.4;
    static constexpr double hoverStep = 1.8;
    // The ink's width in points, on screen as in the recognition picture.
    static constexpr double inkWidth = 2.6;

    explicit HandwritingCanvasView(QWidget* parent = nullptr);
    ~HandwritingCanvasView() override;

    // The finished strokes, oldest first.
    const QList<HandwritingStroke>& strokes() const { return m_strokes; }
    // Replaces them (undo, clear, reopening): redraws unless the list is equal. The stroke
    // being drawn, if any, is kept.
    void setStrokes(const QList<HandwritingStroke>& strokes);
    // The stroke being drawn; never empty when present.
    const std::optional<HandwritingStroke>& current() const { return m_current; }

    // Ctrl-held writing. Turning it off finishes the stroke being drawn.
    bool hoverWriting() const { return m_hoverWriting; }
    void setHoverWriting(bool on);

    void setIdleTimer(std::unique_ptr<IdleTimer> timer);
    // Where the current modifiers are read from (the window system unless replaced).
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source);

    // Ends the stroke being drawn: smoothed and added to strokes() when it has a point.
    void finalizeStroke();
    // Adds a point to the current stroke (or starts one) unless it lies closer than
    // `minimumDistance` to the last point; `autoStop` (re)starts the idle timer.
    void append(QPointF point, double minimumDistance, bool autoStop);
    void syncControlState(Qt::KeyboardModifiers modifiers);
    void syncControlStateWithCurrentModifiers();

signals:
    // The whole list, after a stroke was added by drawing.
    void strokesChanged(const QList<HandwritingStroke>& strokes);
    void hoverWritingChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void armIdleTimer();
    void installKeyFilter();
    void removeKeyFilter();

    QList<HandwritingStroke> m_strokes;
    bool m_hoverWriting = false;
    std::optional<HandwritingStroke> m_current;
    std::unique_ptr<IdleTimer> m_idleTimer;
    std::function<Qt::KeyboardModifiers()> m_modifiers;
    bool m_keyFilterInstalled = false;
};
