/*
 * Animates a slot's height between nothing and its content's ideal height. setShown() picks the
 * start and end, step() applies each value to height and opacity, and settle() brings the slot to
 * rest, either when the animation finishes or directly when there is no motion. While showing, the
 * real content fades through an opacity effect; while hiding, the content is already hidden and
 * paintEvent() draws a picture of it. m_shown is the target, whereas m_shownPart is how far the
 * motion has come.
 */
#include "ui/RevealSlot.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The usual ease-in-out: slow at both ends.
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

RevealSlot::RevealSlot(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_motion(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_content->setParent(this);
    m_content->installEventFilter(this);
    m_motion->setDuration(motionMs);
    m_motion->setEasingCurve(easeInOut());
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { step(value.toReal()); });
    connect(m_motion, &QVariantAnimation::finished, this, &RevealSlot::settle);
    placeContent();
}

bool RevealSlot::isMoving() const
{
    return m_motion->state() == QAbstractAnimation::Running;
}

void RevealSlot::setShown(bool shown, bool withMotion)
{
    const bool wasShown = m_shown;
    m_shown = shown;
    if (!withMotion || !m_content) {
        // Stopping a motion midway emits no finished(), so settle() is called by hand.
        m_motion->stop();
        m_shownPart = shown ? 1 : 0;
        settle();
        return;
    }
    // Already at rest in the wanted state. The same call during a motion goes on and restarts it
    // from where it stands.
    if (shown == wasShown && !isMoving())
        return;
    // A reversal starts from the part now visible, so the height does not jump.
    const qreal from = isMoving() ? m_shownPart : (shown ? 0 : 1);
    m_motion->stop();
    if (shown) {
        m_leaving = QPixmap();
        m_content->setGraphicsEffect(new QGraphicsOpacityEffect(m_content));
        m_content->show();
    } else {
        // The fade comes off before the grab, so the picture is taken at full opacity;
        // paintEvent() applies the fading.
        m_content->setGraphicsEffect(nullptr);
        if (m_content->isVisible())
            m_leaving = m_content->grab();
        m_content->hide();
    }
    // A slot at rest while hidden is itself invisible and has to come back before it can grow.
    setVisible(true);
    m_motion->setStartValue(from);
    m_motion->setEndValue(shown ? 1.0 : 0.0);
    // The time shrinks with the distance left: reversed to showing at 0.25, the motion takes 160 ×
    // 0.75 = 120 ms.
    m_motion->setDuration(std::max(1, int(std::lround(motionMs * std::abs((shown ? 1 : 0) - from)))));
    // Applies the first value before anything is painted, so that the slot does not flash at its
    // old height.
    step(from);
    m_motion->start();
}

void RevealSlot::step(qreal shownPart)
{
    m_shownPart = shownPart;
    // At 0.25 a strip 40 high gives a slot of 10. This pins both the minimum and the maximum
    // height, which settle() releases.
    setFixedHeight(int(std::lround(contentHeight() * shownPart)));
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_content ? m_content->graphicsEffect() : nullptr))
        fade->setOpacity(shownPart);
    update();
}

// At rest: the ideal height while shown, nothing while hidden, no fade or picture left.
void RevealSlot::settle()
{
    m_leaving = QPixmap();
    if (m_content) {
        m_content->setGraphicsEffect(nullptr);
        m_content->setVisible(m_shown);
    }
    // With the limits gone, the Fixed vertical policy and sizeHint() decide the height again, so
    // the slot follows content that changes its ideal height.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setVisible(m_shown);
    updateGeometry();
    placeContent();
}

int RevealSlot::contentHeight() const
{
    return m_content ? m_content->sizeHint().height() : 0;
}

QSize RevealSlot::sizeHint() const
{
    const QSize content = m_content ? m_content->sizeHint() : QSize();
    return QSize(content.width(), contentHeight());
}

QSize RevealSlot::minimumSizeHint() const
{
    return QSize(m_content ? m_content->minimumSizeHint().width() : 0, 0);
}

// The strip keeps its ideal height, pinned to the slot's top: as the slot grows upwards
// from the row below, the strip rises with its top edge.
void RevealSlot::placeContent()
{
    if (m_content)
        m_content->setGeometry(0, 0, width(), contentHeight());
}

bool RevealSlot::eventFilter(QObject* watched, QEvent* event)
{
    // No layout holds the content, so its own layout request is the cue that its ideal height may
    // have changed. The event is observed, not consumed.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void RevealSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

void RevealSlot::paintEvent(QPaintEvent*)
{
    // Only a hiding motion has a picture; otherwise the content paints itself.
    if (m_leaving.isNull())
        return;
    QPainter painter(this);
    painter.setOpacity(m_shownPart);
    painter.drawPixmap(0, 0, m_leaving);
}
