/*
 * Sets up the lists and search rows of the side columns and draws their shared shapes. Two helper
 * objects, owned by the list or its viewport, watch events through filters that let each event
 * pass on to the list. One reports the pointer, and asks again after scrolling or model changes;
 * the other ties the current row to keyboard focus. Both connect to the list's model or selection
 * model when they are created, so the model has to be set first and not replaced afterwards.
 */
#include "views/columns/SidebarParts.h"

#include "ui/SearchField.h"
#include "ui/Style.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace SidebarParts {

namespace {

// Parented to the viewport and deleted with it. The filter sits on the viewport because that is
// the widget mouse events reach, and its coordinates are the ones indexAt() expects.
class HoverTracker : public QObject
{
public:
    HoverTracker(QAbstractItemView* list, std::function<void(std::optional<QPoint>)> hover)
        : QObject(list->viewport()), m_list(list), m_viewport(list->viewport()), m_hover(std::move(hover))
    {
        m_viewport->installEventFilter(this);
        // Rows that come, go or move pass under a resting pointer: the tint follows the row
        // now under it, not the record that was there.
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::modelReset, this, &HoverTracker::rowsMoved);
        connect(model, &QAbstractItemModel::layoutChanged, this, &HoverTracker::rowsMoved);
        connect(model, &QAbstractItemModel::rowsInserted, this, &HoverTracker::rowsMoved);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &HoverTracker::rowsMoved);
        connect(model, &QAbstractItemModel::rowsMoved, this, &HoverTracker::rowsMoved);
    }

protected:
    // Runs before the list handles the event. Returning false leaves clicks, scrolling and the
    // rest to the list.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            m_pointer = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_hover(m_pointer);
            break;
        case QEvent::Leave:
            m_pointer.reset();
            m_hover(std::nullopt);
            break;
        case QEvent::Wheel:
            // The rows move under a resting pointer: ask again once the list has scrolled.
            QTimer::singleShot(0, this, [this] {
                // The pointer may have left by the time the timer fires. The position is read from
                // the cursor because a wheel turn need not come with a move.
                if (m_viewport->underMouse())
                    m_hover(m_viewport->mapFromGlobal(QCursor::pos()));
            });
            break;
        default:
            break;
        }
        return false;
    }

private:
    void rowsMoved()
    {
        // Several signals in one turn lead to one question: three insertions in a row queue a
        // single timer.
        if (m_asking)
            return;
        m_asking = true;
        // Once the model's changes of this turn are all in, on the new row positions.
        QTimer::singleShot(0, this, [this] {
            // Cleared before the callback, so that a model change made by it can queue another
            // round.
            m_asking = false;
            // The view puts off its layout after model changes; forcing it now makes indexAt()
            // answer with the new rows. With the pointer outside, m_pointer is empty and the hover
            // is cleared.
            m_list->doItemsLayout();
            m_hover(m_pointer);
        });
    }

    QAbstractItemView* m_list;
    QWidget* m_viewport;
    std::function<void(std::optional<QPoint>)> m_hover;
    // Where the pointer last moved over the rows; none once it left them.
    std::optional<QPoint> m_pointer;
    bool m_asking = false;
};

class FocusedCurrentRow : public QObject
{
public:
    FocusedCurrentRow(QListView* list, std::function<int()> startRow)
        : QObject(list), m_list(list), m_startRow(std::move(startRow))
    {
        list->installEventFilter(this);
        // A click would make its row current although the list has no focus; this undoes it.
        // Clearing sends currentChanged again with an invalid index, and the isValid() test ends
        // the chain there.
        connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
            if (current.isValid() && !m_list->hasFocus())
                m_list->selectionModel()->clearCurrentIndex();
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) {
            // A row's own menu keeps the row: the keys come back to it.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                m_list->selectionModel()->clearCurrentIndex();
        } else if (event->type() == QEvent::FocusIn && !m_list->currentIndex().isValid()) {
            // Before the list's own handler, which would start on the first row.
            const int row = m_startRow ? m_startRow() : -1;
            // A start row of -1 or past the end gives an invalid index. Nothing is set then, and
            // the list's own focus handling picks a row.
            const QModelIndex index = m_list->model()->index(row, 0);
            if (index.isValid() && (index.flags() & Qt::ItemIsEnabled))
                m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        return false;
    }

private:
    QListView* m_list;
    std::function<int()> m_startRow;
};

} // namespace

void keepCurrentRowWhileFocused(QListView* list, std::function<int()> startRow)
{
    // Not leaked: the list is its parent and deletes it.
    new FocusedCurrentRow(list, std::move(startRow));
}

QListView* makeList(QAbstractItemModel* model, QAbstractItemDelegate* delegate,
                    std::function<void(std::optional<QPoint>)> hover, QWidget* parent)
{
    // The view takes ownership of neither model nor delegate; the caller has to keep both alive as
    // long as the list.
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(delegate);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    // Reached by Tab; a click loads or inserts a row and leaves the keys where they were.
    list->setFocusPolicy(Qt::TabFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, moves arrive only while a button is held down, and there would be no
    // hover.
    list->setMouseTracking(true);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->viewport()->setAutoFillBackground(false);
    hideScrollIndicators(list);
    // After setModel(), since the tracker connects to the model's signals in its constructor.
    new HoverTracker(list, std::move(hover));
    return list;
}

void hideScrollIndicators(QAbstractScrollArea* area)
{
    // A bar that is always off takes no width, so the rows keep the same width however long the
    // list grows.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

SearchField* addSearchField(QBoxLayout* column, const QString& placeholder)
{
    // Created without a parent; the layout gives it to the widget that the column belongs to.
    auto* field = new SearchField;
    field->setPlaceholderText(placeholder);
    auto* frame = new QHBoxLayout;
    frame->setContentsMargins(12, 0, 12, 8);
    frame->addWidget(field);
    column->addLayout(frame);
    return field;
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    // Half the height makes the ends semicircles: a rectangle 16 high gets a radius of 8.
    const qreal radius = rect.height() / 2.0;
    fillRounded(painter, rect, radius, fill);
}

// Leaves the painter's pen and brush alone; smooth edges depend on the caller having turned
// antialiasing on.
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
}

void strokeFocusRing(QPainter& painter, const QRectF& rect, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Style::accent(0.6), 2));
    // A pen 2 wide spreads 1 to each side of its path. Moving the path in by 1 keeps the stroke
    // inside the row, and a radius of 5 - 1 = 4 gives an outer edge of radius 5, matching the
    // fill.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    painter.restore();
}

} // namespace SidebarParts
