/*
 * Turns a left-button drag into a rectangle over a dimmed screen and reports it through onFinish,
 * or reports a cancel through onCancel. The mouse handlers store two corner points, and both
 * painting and the release test read them through normalizedSelection(). The view must be shown
 * before makeKey(), because the keyboard grab succeeds only on a visible window; hideEvent() gives
 * the grab back. Neither callback is preceded by hiding the view, so that is left to whoever set
 * them.
 */
#include "platform/RegionCaptureSelectionView.h"

#include "l10n/L10n.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// A framed rectangle must be wider and higher than this to count as a selection.
constexpr qreal kMinimumSelection = 4;
// The keyboard can only be grabbed once the window is viewable: retry briefly after show.
constexpr int kGrabRetryMs = 20;
// With the first try made at once and 49 more at 20 ms intervals, the attempts end after about one
// second.
constexpr int kGrabAttempts = 50;

QFont overlayFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

SelectionView::SelectionView(QScreen* screen, const QPixmap& backdrop)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_screenRef(screen)
    , m_backdrop(backdrop)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    // With a backdrop, paintEvent() covers every pixel itself, so Qt can skip erasing the
    // background. Without one, the window needs an alpha channel for the desktop to show through.
    if (m_backdrop.isNull()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    m_grabRetry.setInterval(kGrabRetryMs);
    connect(&m_grabRetry, &QTimer::timeout, this, &SelectionView::tryGrabKeyboard);
}

SelectionView::~SelectionView() = default;

QString SelectionView::hintText()
{
    // Two ideographic spaces around the middle dot.
    return L(QStringLiteral("拖拽选择公式区域　·　Esc 取消"));
}

void SelectionView::makeKey()
{
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    // Each call starts with a full set of attempts, even if an earlier series ran out.
    m_grabAttempts = 0;
    tryGrabKeyboard();
}

// Runs once directly from makeKey() and then on each timer tick, until the grab succeeds, the
// attempts run out or the view is no longer visible.
void SelectionView::tryGrabKeyboard()
{
    QWindow* window = windowHandle();
    if (window && isVisible() && window->setKeyboardGrabEnabled(true)) {
        m_keyboardGrabbed = true;
        m_grabRetry.stop();
        return;
    }
    if (++m_grabAttempts < kGrabAttempts && isVisible())
        m_grabRetry.start();
    else
        m_grabRetry.stop();
}

void SelectionView::hideEvent(QHideEvent* event)
{
    m_grabRetry.stop();
    // Only a grab that succeeded is released; clearing the flag keeps a second hide from releasing
    // it again.
    if (m_keyboardGrabbed) {
        if (QWindow* window = windowHandle())
            window->setKeyboardGrabEnabled(false);
        m_keyboardGrabbed = false;
    }
    QWidget::hideEvent(event);
}

// Orders the corners so that a drag in any direction gives a non-negative size: from (300, 200) to
// (100, 250) the result is x 100, y 200, 200 wide and 50 high. Before the first press there is no
// value.
std::optional<QRectF> SelectionView::normalizedSelection() const
{
    if (!m_startPoint || !m_currentPoint)
        return std::nullopt;
    const QPointF a = *m_startPoint;
    const QPointF b = *m_currentPoint;
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                  std::abs(b.y() - a.y()));
}

void SelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Setting both corners replaces any earlier rectangle with one of zero size.
    m_startPoint = event->position();
    m_currentPoint = event->position();
    m_isDragging = true;
    update();
}

void SelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isDragging)
        return;
    m_currentPoint = event->position();
    update();
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const auto rect = normalizedSelection();
    // Both sides must exceed the minimum: 4 × 100 cancels, 5 × 5 is accepted.
    if (m_isDragging && rect && rect->width() > kMinimumSelection && rect->height() > kMinimumSelection) {
        m_isDragging = false;
        // Only the corner needs mapping, since widget and global coordinates share one scale.
        const QRectF global(QPointF(mapToGlobal(rect->topLeft())), rect->size());
        if (onFinish)
            onFinish(global);
        return;
    }
    // A click, or too small a rectangle, cancels the whole capture.
    m_isDragging = false;
    if (onCancel)
        onCancel();
}

void SelectionView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onCancel)
            onCancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();

    // The source rectangle is in the pixmap's own pixels, so a 3840 × 2160 picture fills a 1920 ×
    // 1080 logical window.
    if (!m_backdrop.isNull())
        painter.drawPixmap(bounds, m_backdrop, QRectF(m_backdrop.rect()));
    else {
        // Source mode replaces what is there; blending a transparent colour over it would change
        // nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(bounds, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    const QColor dim(0, 0, 0, qRound(0.35 * 255));
    const auto selection = normalizedSelection();
    // A bare press has zero size, so the hint stays until the drag spans both directions.
    if (!selection || selection->width() <= 0.5 || selection->height() <= 0.5) {
        painter.fillRect(bounds, dim);

        const QFont font = overlayFont(15);
        const QFontMetricsF metrics(font);
        const QString hint = hintText();
        const qreal textWidth = metrics.horizontalAdvance(hint);
        const qreal textHeight = metrics.height();
        // Centred with 18 of padding each side: a 200-wide text in a 1920-wide window gives x 842
        // and width 236.
        const QRectF pill((bounds.width() - textWidth) * 0.5 - 18, bounds.height() * 0.42, textWidth + 36,
                          textHeight + 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, qRound(0.62 * 255)));
        painter.drawRoundedRect(pill, 12, 12);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, qRound(0.92 * 255)));
        painter.drawText(QRectF(pill.x() + 18, pill.y() + 9, textWidth + 1, textHeight),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, hint);
        return;
    }

    // Dim everything but the selection, which shows the screen as it is.
    const QRectF sel = *selection;
    // Under the odd-even rule the selection, enclosed twice, becomes a hole in the dimmed area.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(bounds);
    outside.addRect(sel);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(outside, dim);
    painter.restore();

    QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    accent.setAlphaF(0.95f);
    QPen stroke(accent, 1.5);
    stroke.setJoinStyle(Qt::MiterJoin);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    // The inset leaves 0.25 of the 1.5-wide stroke outside the selection and 1.25 inside.
    painter.drawRect(sel.adjusted(0.5, 0.5, -0.5, -0.5));

    const QFont font = overlayFont(11);
    const QFontMetricsF metrics(font);
    // The size is in logical units with the fraction dropped, not in physical pixels.
    const QString label = QStringLiteral("%1 × %2").arg(int(sel.width())).arg(int(sel.height()));
    const qreal labelWidth = metrics.horizontalAdvance(label);
    const qreal labelHeight = metrics.height();
    QRectF box(sel.x(), sel.y() - labelHeight - 8, labelWidth + 12, labelHeight + 5);
    // Near the top edge the label moves inside the selection: with sel.y() 20 and a text height of
    // 14, y would be -2, so it becomes 26.
    if (box.y() < 4)
        box.moveTop(sel.y() + 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.72 * 255)));
    painter.drawRoundedRect(box, 6, 6);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(box.x() + 6, box.y() + 2.5, labelWidth + 1, labelHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
}
