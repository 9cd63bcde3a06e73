/*
 * Records freehand ink from the mouse and paints it. A stroke grows in m_current, either while the
 * left button drags or, in hover writing, from any pointer movement while Ctrl is held. Both ways
 * end in finalizeStroke(), which smooths the stroke, moves it to m_strokes and emits
 * strokesChanged. Hover writing has no release to end a stroke, so an idle timer, the pointer
 * leaving or Ctrl going up does it. Ctrl is followed by an event filter on the whole application,
 * installed only between showEvent and hideEvent.
 */
#include "editor/HandwritingCanvasView.h"

#include "ui/Style.h"

#include <QApplicationStateChangeEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

// The default timer: each start() replaces the callback and begins the delay anew, so only the
// latest request fires, once.
class QtIdleTimer final : public HandwritingCanvasView::IdleTimer
{
public:
    QtIdleTimer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_timeout)
                m_timeout();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> timeout) override
    {
        m_timeout = std::move(timeout);
        m_timer.start(delay);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
    std::function<void()> m_timeout;
};

} // namespace

HandwritingCanvasView::HandwritingCanvasView(QWidget* parent)
    : QWidget(parent)
    , m_idleTimer(std::make_unique<QtIdleTimer>())
    , m_modifiers([] { return QGuiApplication::queryKeyboardModifiers(); })
{
    // Hover writing needs moves with no button down, which Qt delivers only with tracking on.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::CrossCursor);
}

HandwritingCanvasView::~HandwritingCanvasView()
{
    m_idleTimer->stop();
    removeKeyFilter();
}

void HandwritingCanvasView::setStrokes(const QList<HandwritingStroke>& strokes)
{
    // A listener that hands back the list it got from strokesChanged ends here, without a repaint.
    // A stroke still being drawn is not touched either way.
    if (m_strokes == strokes)
        return;
    m_strokes = strokes;
    update();
}

void HandwritingCanvasView::setHoverWriting(bool on)
{
    if (m_hoverWriting == on)
        return;
    m_hoverWriting = on;
    // The mode is already off when strokesChanged goes out, and hoverWritingChanged follows it.
    // Turning the mode on keeps an open stroke, so Ctrl pressed during a drag continues the same
    // line.
    if (!on)
        finalizeStroke();
    update();
    emit hoverWritingChanged(on);
}

// The timer must not be null: it is called unchecked from here on. A delay running in the old one
// is dropped, and the next accepted hover point starts the new one.
void HandwritingCanvasView::setIdleTimer(std::unique_ptr<IdleTimer> timer)
{
    m_idleTimer->stop();
    m_idleTimer = std::move(timer);
}

void HandwritingCanvasView::setModifierSource(std::function<Qt::KeyboardModifiers()> source)
{
    m_modifiers = std::move(source);
}

void HandwritingCanvasView::finalizeStroke()
{
    m_idleTimer->stop();
    if (!m_current)
        return;
    const HandwritingStroke stroke = m_current->smoothed();
    // Cleared before the signal, so a slot that calls back into finalizeStroke() finds nothing
    // open and the stroke is added once.
    m_current.reset();
    if (!stroke.points.isEmpty()) {
        m_strokes.append(stroke);
        emit strokesChanged(m_strokes);
    }
    update();
}

void HandwritingCanvasView::append(QPointF point, double minimumDistance, bool autoStop)
{
    QRectF changed(point, point);
    if (m_current) {
        const QPointF last = m_current->points.last();
        const QPointF step = point - last;
        // A move that is too short returns before the timer is armed, so a trembling pointer does
        // not keep a stroke open. With a minimum of 0 even a repeated point is taken, as no
        // distance is below 0.
        if (std::hypot(step.x(), step.y()) < minimumDistance)
            return;
        m_current->points.append(point);
        // Normalized because the pen may move left or up: from (10, 10) to (4, 12) the width is
        // -6, and becomes a rectangle from x 4 to 10.
        changed = QRectF(last, point).normalized();
    } else {
        m_current = HandwritingStroke{{point}};
    }
    // Only the new segment, with room for the round caps and antialiasing.
    const double margin = inkWidth / 2 + 2;
    update(changed.adjusted(-margin, -margin, margin, margin).toAlignedRect());
    if (autoStop)
        armIdleTimer();
}

void HandwritingCanvasView::armIdleTimer()
{
    // The timer belongs to the canvas, so its callback never outlives it.
    m_idleTimer->start(idleDelay, [this] { finalizeStroke(); });
}

void HandwritingCanvasView::syncControlState(Qt::KeyboardModifiers modifiers)
{
    setHoverWriting(modifiers.testFlag(Qt::ControlModifier));
}

void HandwritingCanvasView::syncControlStateWithCurrentModifiers()
{
    syncControlState(m_modifiers());
}

// The filter sits on the application because the canvas takes focus only by a click, and Ctrl must
// count while another widget has the keys.
void HandwritingCanvasView::installKeyFilter()
{
    if (!m_keyFilterInstalled && qApp) {
        qApp->installEventFilter(this);
        m_keyFilterInstalled = true;
    }
}

void HandwritingCanvasView::removeKeyFilter()
{
    if (m_keyFilterInstalled && qApp)
        qApp->removeEventFilter(this);
    m_keyFilterInstalled = false;
}

bool HandwritingCanvasView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // For Ctrl itself the event type decides: a release that still reports ControlModifier
        // ends with the flag cleared, a press that lacks it with the flag set. Auto-repeat is
        // harmless, as setHoverWriting() ignores an unchanged state.
        Qt::KeyboardModifiers modifiers = key->modifiers();
        // Whether a modifier's own event carries it differs between window systems.
        if (key->key() == Qt::Key_Control)
            modifiers.setFlag(Qt::ControlModifier, event->type() == QEvent::KeyPress);
        syncControlState(modifiers);
        break;
    }
    case QEvent::ApplicationStateChange:
        // Ctrl may have gone up or down while another application had the keyboard, with no key
        // event here, so the state is asked for again.
        if (watched == qApp && static_cast<QApplicationStateChangeEvent*>(event)->applicationState()
                                   == Qt::ApplicationActive)
            syncControlStateWithCurrentModifiers();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HandwritingCanvasView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    installKeyFilter();
    // A Ctrl already held when the pad opens takes effect at once.
    syncControlStateWithCurrentModifiers();
}

void HandwritingCanvasView::hideEvent(QHideEvent* event)
{
    removeKeyFilter();
    QWidget::hideEvent(event);
}

void HandwritingCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (m_hoverWriting) {
        append(event->position(), 0, true);
    } else {
        m_current = HandwritingStroke{{event->position()}};
        update();
    }
}

void HandwritingCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    // Only hover points arm the idle timer; in a drag the pen may rest as long as the button is
    // down.
    if (m_hoverWriting)
        append(event->position(), hoverStep, true);
    else if (event->buttons().testFlag(Qt::LeftButton))
        append(event->position(), dragStep, false);
}

void HandwritingCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (m_hoverWriting)
        return;
    // The release point is kept however close it is, unless it repeats the last one.
    if (m_current && m_current->points.last() != event->position())
        m_current->points.append(event->position());
    finalizeStroke();
}

void HandwritingCanvasView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Otherwise a pointer coming back elsewhere would be joined to the old point by a straight
    // line. A drag goes on outside, since the pressed widget keeps the mouse.
    if (m_hoverWriting)
        finalizeStroke();
}

void HandwritingCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double radius = 8;

    QPainterPath outline;
    outline.addRoundedRect(bounds, radius, radius);
    painter.setClipPath(outline);
    painter.fillRect(bounds, Style::textBackground());

    if (m_hoverWriting) {
        painter.setPen(QPen(Style::accent(0.55), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its line, so an inset of 1 keeps the 2 wide border wholly inside the
        // widget.
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), radius, radius);
    }

    // A faint dashed guide across the middle to write along.
    QColor guideColor = Style::textSecondary();
    guideColor.setAlphaF(guideColor.alphaF() * 0.13f);
    QPen guide(guideColor, 1);
    // Dash lengths count in pen widths: at width 1, 4 drawn and 5 left open.
    guide.setDashPattern({4, 5});
    painter.setPen(guide);
    const double middle = bounds.height() / 2;
    painter.drawLine(QPointF(14, middle), QPointF(bounds.width() - 14, middle));

    const QColor ink = Style::textPrimary();
    const QPen pen(ink, inkWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    auto draw = [&](const HandwritingStroke& stroke) {
        const QList<QPointF>& points = stroke.points;
        if (points.isEmpty())
            return;
        // A path holding only its start point has no line to stroke, so a dot is filled as a
        // circle as wide as the ink.
        if (stroke.isDot()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(points.first(), inkWidth / 2, inkWidth / 2);
            painter.setBrush(Qt::NoBrush);
            return;
        }
        QPainterPath path(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        painter.strokePath(path, pen);
    };
    for (const HandwritingStroke& stroke : m_strokes)
        draw(stroke);
    // The open stroke is drawn from its raw points, so its shape can shift slightly once it is
    // smoothed.
    if (m_current)
        draw(*m_current);

    // The pad's hairline frame around the rounded canvas.
    painter.setClipping(false);
    painter.setPen(QPen(Style::primary(0.12), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 wide line exactly on the outermost pixels, from 0 to 1,
    // instead of blurring it across two.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}
