/*
 * Lays out a symbol and a title in one row; the label itself stores the title, so title() returns
 * what setTitle() last gave it.
 */
#include "settings/SectionTitle.h"

#include "ui/Style.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>

SectionTitle::SectionTitle(const QString& symbol, QWidget* parent)
    : QWidget(parent)
{
    m_symbol = new SymbolView(symbol, 11, Style::textSecondary(), this);
    m_title = Style::label(12, Style::textPrimary(), this, Style::Weight::semibold);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    // Takes the spare width, keeping symbol and title together at the leading edge.
    row->addStretch(1);
}

void SectionTitle::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString SectionTitle::title() const
{
    return m_title->text();
}
