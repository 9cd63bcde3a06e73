#include "settings/SwitchRow.h"

#include "settings/PaneKit.h"
#include "ui/Style.h"
#include "ui/Switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SwitchRow::SwitchRow(QWidget* parent)
    : QWidget(parent)
{
    m_title = PaneKit::text(11.5, Style::textPrimary(), this, true);
    m_explanation = PaneKit::explanation(this);
    m_switch = new Switch(this);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(m_title);
    lines->addWidget(m_explanation);
    m_row = PaneKit::row(12);
    setLayout(m_row);
    m_row->addLayout(lines, 1);
    m_row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void SwitchRow::addAccessory(QWidget* widget)
{
    widget->setParent(this);
    m_row->insertWidget(m_row->indexOf(m_switch), widget, 0, Qt::AlignVCenter);
    // Tab follows the row from left to right: the accessory, then the switch.
    QWidget::setTabOrder(widget, m_switch);
}

void SwitchRow::setTexts(const QString& title, const QString& explanation)
{
    m_title->setText(title);
    m_explanation->setText(explanation);
    // The switch shows no text of its own: a screen reader reads the row's.
    m_switch->setAccessibleName(title);
    m_switch->setAccessibleDescription(explanation);
}
