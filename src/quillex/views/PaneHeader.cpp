/*
 * Lays out and paints the header row: the constructor puts the symbol, the title and a stretch
 * into one layout, and addTrailing appends controls behind them later.
 */
#include "views/PaneHeader.h"

#include "ui/ElidedLabel.h"
#include "ui/Style.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QPainter>

PaneHeader::PaneHeader(const QString& symbol, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_symbol = new SymbolView(symbol, 10, Style::textTertiary(), this);
    m_title = new ElidedLabel(this);
    m_title->setFont(Style::font(11, Style::Weight::medium));
    m_title->setTextColor(Style::textSecondary());
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(10, 6, 10, 6);
    m_row->setSpacing(5);
    m_row->addWidget(m_symbol);
    m_row->addWidget(m_title);
    // Added last here, so whatever addTrailing appends lands beyond the stretch, in call order.
    m_row->addStretch(1);
}

void PaneHeader::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString PaneHeader::title() const
{
    return m_title->text();
}

void PaneHeader::addTrailing(QWidget* control)
{
    m_row->addWidget(control);
}

void PaneHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Style::primary(0.028));
    // Lies inside the widget, over the fill: at height 30 it covers y = 29.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Style::primary(0.06));
}
