#pragma once

#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// One overlay of the region capture: a frameless, always-on-top window covering one screen,
// showing that screen's picture as it was when the capture began, dimmed, with the framed
// rectangle left clear. Window and content are one widget here.
class SelectionView : public QWidget
{
    Q_OBJECT

public:
    // An empty backdrop leaves the window translucent (it then needs a compositor).
    SelectionView(QScreen* screen, const QPixmap& backdrop);
    ~SelectionView() override;

    // Called with the framed rectangle in global coordinates.
    std::function<void(const QRectF& rectInScreen)> onFinish;
    std::function<void()> onCancel;

    QScreen* screenRef() const { return m_screenRef; }

    // Takes keyboard focus and grabs the keyboard, so Escape reaches the overlay whatever
    // window had the focus before.
    void makeKey();

    static QString hintText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<QRectF> normalizedSelection() const;
    void tryGrabKeyboard();

    QPointer<QScreen> m_screenRef;
    QPixmap m_backdrop;
    std::optional<QPointF> m_startPoint;
    std::optional<QPointF> m_currentPoint;
    bool m_isDragging = false;
    QTimer m_grabRetry;
    int m_grabAttempts = 0;
    bool m_keyboardGrabbed = false;
};
