#include "settings/ModelPane.h"

#include "settings/ModelFolderRow.h"
#include "settings/PaneKit.h"
#include "settings/SectionTitle.h"
#include "ui/StatusDot.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ModelPane::ModelPane(const QString& symbol, QWidget* parent)
    : QWidget(parent)
{
    m_column = PaneKit::column(this, 10);
    m_heading = new SectionTitle(symbol, this);
    m_column->addWidget(m_heading);

    m_dot = new StatusDot(7, this);
    // Wraps rather than pushing the buttons beside it out of the pane (a long English state
    // beside the progress and Cancel while downloading).
    m_state = PaneKit::text(11.5, Style::textPrimary(), this, true);
    m_stateRow = PaneKit::row(8);
    m_stateRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    // The text takes the row's spare room (a wrapping label asks for less than one line)
    // and so keeps what the pane adds after it at the right.
    m_stateRow->addWidget(m_state, 1, Qt::AlignVCenter);
    m_column->addLayout(m_stateRow);
}

void ModelPane::addFolder(const QString& subfolder)
{
    m_description = PaneKit::explanation(this);
    m_column->addWidget(m_description);
    m_folder = new ModelFolderRow(subfolder, this);
    m_column->addWidget(m_folder);
}

void ModelPane::setTexts(const QString& title, const QString& explanation)
{
    m_heading->setTitle(title);
    m_description->setText(explanation);
    m_folder->retranslate();
}

void ModelPane::showState(bool installed, const QString& text)
{
    m_dot->setColor(installed ? Style::green() : PaneKit::faded(Style::textSecondary(), 0.45));
    m_state->setText(text);
}

void ModelPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}
