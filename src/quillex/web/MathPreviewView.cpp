#include "web/MathPreviewView.h"

#include "render/PreviewController.h"
#include "web/PreviewPage.h"
#include "web/WebPreviewSurface.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <utility>

MathPreviewView::MathPreviewView(PreviewController* controller, QWidget* parent)
    : QWebEngineView(parent)
    , controller_(controller)
{
    setPage(new PreviewPage(this));
    surface_ = new WebPreviewSurface(this);
    // Dropped pictures belong to the main window, not to the page.
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(qApp, &QApplication::focusChanged, this, &MathPreviewView::onFocusChanged);
    // The page's own widget, the one that takes the focus, comes and goes with its render process.
    for (QObject* child : children())
        guardFocusOf(child);
    if (controller)
        controller->attach(surface_);
}

bool MathPreviewView::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded)
        guardFocusOf(static_cast<QChildEvent*>(event)->child());
    else if (event->type() == QEvent::ChildPolished && static_cast<QChildEvent*>(event)->child()->isWidgetType())
        // No Tab stop: the page has nothing to do by keys, and a stop there would show and
        // say nothing. A click still gives it the keys (to select and copy).
        static_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())->setFocusPolicy(Qt::ClickFocus);
    else if (event->type() == QEvent::FocusIn)
        noteFocusIn(static_cast<QFocusEvent*>(event)->reason());
    return QWebEngineView::event(event);
}

bool MathPreviewView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        noteFocusIn(static_cast<QFocusEvent*>(event)->reason());
    return QWebEngineView::eventFilter(watched, event);
}

void MathPreviewView::guardFocusOf(QObject* child)
{
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

void MathPreviewView::noteFocusIn(Qt::FocusReason reason)
{
    // A click, Tab or the window's activation is the user's; the web engine's own focus
    // calls come without a reason.
    givenByProgram_ = reason == Qt::OtherFocusReason;
}

bool MathPreviewView::holds(const QWidget* widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

void MathPreviewView::onFocusChanged(QWidget* old, QWidget* now)
{
    if (!holds(now))
        return;
    if (!holds(old))
        focusBefore_ = old;
    if (!std::exchange(givenByProgram_, false))
        return;
    // Back where it was at once, before the next key is delivered.
    QWidget* before = focusBefore_.data();
    if (before && before->window() == window() && before->isVisible() && before->isEnabled())
        before->setFocus(Qt::OtherFocusReason);
}
