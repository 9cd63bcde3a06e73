#include "views/columns/SidebarParts.h"

#include "ui/SearchField.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace SidebarParts {

void hideScrollIndicators(QAbstractScrollArea* area)
{
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

SearchField* addSearchField(QBoxLayout* column, const QString& placeholder)
{
    auto* field = new SearchField;
    field->setPlaceholderText(placeholder);
    auto* frame = new QHBoxLayout;
    frame->setContentsMargins(12, 0, 12, 8);
    frame->addWidget(field);
    column->addLayout(frame);
    return field;
}

QLabel* label(const QString& text, qreal points, Style::Weight weight, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    Style::setFont(l, points, weight);
    Style::setTextColor(l, color);
    l->setTextFormat(Qt::PlainText);
    return l;
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    const qreal radius = rect.height() / 2.0;
    fillRounded(painter, rect, radius, fill);
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, fill);
}

} // namespace SidebarParts
