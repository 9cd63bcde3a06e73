#pragma once

#include <QColor>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QAbstractScrollArea;
class QBoxLayout;
class QListView;
class QPainter;
class QWidget;
class SearchField;

// Pieces the history and library columns share.
namespace SidebarParts {

// The list still scrolls by wheel, keys and dragging; the bars are never shown.
void hideScrollIndicators(QAbstractScrollArea* area);

// A column's list: no frame, no selection of its own, the keyboard only by Tab (its current
// row then moves with the arrow keys), per-pixel scrolling with hidden bars, the column's
// background showing through, and the pointer reported to `hover` as it moves over the rows
// (a viewport position; none once it leaves). Rows are painted by `delegate` only while
// visible.
QListView* makeList(QAbstractItemModel* model, QAbstractItemDelegate* delegate,
                    std::function<void(std::optional<QPoint>)> hover, QWidget* parent);

// A list's current row exists only while the list has the keys: screen readers read a
// current row as focused wherever the keys are. A click makes none; Tab into the list
// starts on `startRow()` (a row that cannot be current: the first one that can).
void keepCurrentRowWhileFocused(QListView* list, std::function<int()> startRow);

// The search row of a column: placeholder, the 12-point side insets and 8 below.
SearchField* addSearchField(QBoxLayout* column, const QString& placeholder);

// A capsule (fully rounded ends) filled with `fill`.
void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& fill);
// A rounded rectangle filled with `fill`.
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill);
// The keyboard's mark on a list row: an accent ring just inside the row's rounded edge.
void strokeFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

} // namespace SidebarParts
