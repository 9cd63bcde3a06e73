/*
 * Lays the editor and the preview side by side and lets a drag on the handle move the border
 * between them. Four static functions hold the width arithmetic, free of any widget. A width comes
 * in from the defaults or from a drag, store() keeps it, and relayout() turns it into pixel
 * geometry, clamped to the room there is. eventFilter() drives the drag through m_pressX, set by
 * the press, and m_dragStartWidth, set by the first real movement; the release clears both.
 */
#include "views/SplitArea.h"

#include "core/UserDefaults.h"
#include "ui/Style.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

double SplitArea::upperBound(double available)
{
    // With 1000 pixels this gives 580; with 600 the difference is 180, so the minimum of 260 wins.
    return std::max(available - reservedEditorWidth, minimumPreviewWidth);
}

double SplitArea::previewWidthFor(double available, double stored)
{
    // The upper bound is never below 260, so the two limits cannot contradict each other.
    return std::min(upperBound(available), std::max(minimumPreviewWidth, stored));
}

double SplitArea::editorWidthFor(double available, double preview)
{
    return std::max(reservedEditorWidth, available - preview - separatorWidth);
}

double SplitArea::draggedWidth(double startWidth, double translation, double upper)
{
    // The preview is on the right, so a leftward drag is negative and widens it: 340 with a
    // translation of -50 becomes 390.
    return std::min(upper, std::max(minimumPreviewWidth, startWidth - translation));
}

SplitArea::SplitArea(QWidget* editorPane, QWidget* previewPane, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_editor(editorPane)
    , m_preview(previewPane)
{
    // A value of the wrong type, or not a finite number, reads as the default.
    const double stored = defaults.number(QString::fromLatin1(widthKey)).value_or(defaultPreviewWidth);
    m_previewWidth = std::isfinite(stored) ? stored : defaultPreviewWidth;

    editorPane->setParent(this);
    previewPane->setParent(this);
    m_handle = new QWidget(this);
    m_handle->setObjectName(QStringLiteral("splitHandle"));
    m_handle->setCursor(Qt::SizeHorCursor);
    // The handle is wider than the separator and covers a strip of both panes, so it must not fill
    // its own background.
    m_handle->setAttribute(Qt::WA_NoSystemBackground);
    m_handle->installEventFilter(this);
    m_handle->raise();
}

int SplitArea::shownPreviewWidth() const
{
    return m_preview ? m_preview->width() : 0;
}

QSize SplitArea::minimumSizeHint() const
{
    return QSize(int(reservedEditorWidth + separatorWidth + minimumPreviewWidth), 120);
}

void SplitArea::relayout()
{
    const double available = width();
    // Whole pixels: the preview keeps its exact width, the editor takes what is left.
    const int preview = int(std::round(previewWidthFor(available, m_previewWidth)));
    const int editor = int(std::round(editorWidthFor(available, preview)));
    m_editor->setGeometry(0, 0, editor, height());
    m_preview->setGeometry(editor + separatorWidth, 0, preview, height());
    // Centred on the separator by integer division: with an editor of 600 it starts at 600 + 0 - 4
    // = 596 and spans 596 to 604, around the separator at 600.
    m_handle->setGeometry(editor + separatorWidth / 2 - handleWidth / 2, 0, handleWidth, height());
    m_handle->raise();
    update();
}

void SplitArea::store(double width)
{
    // A drag held against a limit yields the same width at each step; returning here spares the
    // write and the layout.
    if (width == m_previewWidth)
        return;
    m_previewWidth = width;
    m_defaults.setNumber(QString::fromLatin1(widthKey), width);
    relayout();
}

void SplitArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SplitArea::paintEvent(QPaintEvent*)
{
    if (!m_editor)
        return;
    // QRect::right() is the last column inside the rectangle, so one more is the separator's
    // column.
    QPainter painter(this);
    // Opaque, on the window background it lies on: see Divider::setBackdrop().
    painter.fillRect(QRect(m_editor->geometry().right() + 1, 0, separatorWidth, height()),
                     Style::over(Style::primary(0.07), Style::windowBackground()));
}

bool SplitArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // Global coordinates, because the handle itself moves during the drag and positions local
        // to it would shift along.
        m_pressX = mouse->globalPosition().x();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Without a left press first there is nothing to measure from, so the move is passed on.
        if (!m_pressX)
            break;
        const double translation = mouse->globalPosition().x() - *m_pressX;
        // A drag begins once the pointer has moved a pixel; from then on every step counts.
        if (!m_dragStartWidth && std::abs(translation) < 1)
            return true;
        if (!m_dragStartWidth)
            m_dragStartWidth = m_previewWidth;
        // Measured from the drag's start, so the width follows the pointer without drift.
        store(draggedWidth(*m_dragStartWidth, translation, upperBound(width())));
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressX.reset();
        m_dragStartWidth.reset();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
