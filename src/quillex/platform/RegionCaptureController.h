#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QScreen;
class Scheduler;
class ScreenGrabber;
class SelectionView;

// Lets the user frame a rectangle on any screen and hands back its picture: one dimmed
// overlay per screen, a drag with a live size label, then (overlays gone, 200 ms later)
// a capture of the rectangle, taken once more 350 ms later when it came back blank.
class RegionCaptureController : public QObject
{
    Q_OBJECT

public:
    // Receives the picture, or a null image when the user cancelled or nothing could be read.
    using Completion = std::function<void(const QImage& image)>;

    static RegionCaptureController& shared();

    // Reads the X server by the standard clock; tests pass their own ScreenGrabber and may
    // step the waits by hand (nullptr: the standard scheduler).
    explicit RegionCaptureController(QObject* parent = nullptr);
    explicit RegionCaptureController(std::unique_ptr<ScreenGrabber> grabber, QObject* parent = nullptr,
                                     Scheduler* scheduler = nullptr);
    ~RegionCaptureController() override;

    // Starts an interactive capture. Dropped (its completion never called) while another one is
    // on the screen or still settling. The completion runs on the GUI thread, at most once.
    void begin(Completion completion);

    // The framed rectangle in global coordinates, from the overlay on `screen`.
    void finish(const QRectF& rect, QScreen* screen);

    // Takes every overlay off the screen.
    void closeAll();

    // True when the picture, reduced to at most 64 x 64, has a luma range under 12.
    static bool isEffectivelyBlank(const QImage& image);

    // Whether the screen can be read; otherwise tells the user once, in a modal alert.
    bool ensureScreenPermission();

    // The overlays of the capture under way (empty when none).
    QList<SelectionView*> windows() const;
    bool isSettling() const { return m_settling; }

private:
    struct DeleteLater
    {
        void operator()(QObject* object) const;
    };

    void cancel();
    void deliver(const QImage& image);

    std::unique_ptr<ScreenGrabber> m_grabber;
    Scheduler& m_scheduler;
    std::vector<std::unique_ptr<SelectionView, DeleteLater>> m_windows;
    Completion m_completion;
    bool m_didFinish = false;
    bool m_settling = false;
};
