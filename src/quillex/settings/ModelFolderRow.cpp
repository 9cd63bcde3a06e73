/*
 * Shows a button beside the path of one model folder. Both the shown path and openFolder() get it
 * from folder(), which puts it together anew on each call, so no copy is kept besides the label's
 * text.
 */
#include "settings/ModelFolderRow.h"

#include "core/AppPaths.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "settings/PaneKit.h"
#include "ui/ActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/Style.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QUrl>

ModelFolderRow::ModelFolderRow(const QString& subfolder, QWidget* parent)
    : QWidget(parent)
    , m_subfolder(subfolder)
{
    m_button = PaneKit::button(11, this);
    m_button->setObjectName(QStringLiteral("openModelFolder"));
    connect(m_button, &QAbstractButton::clicked, this, &ModelFolderRow::openFolder);
    m_path = new ElidedLabel(this);
    m_path->setFont(Style::monospaceFont(9.5));
    m_path->setTextColor(Style::textTertiary());
    m_path->setElideMode(Qt::ElideMiddle);
    auto* row = PaneKit::row(10);
    // PaneKit::row() makes its layout without a parent; setLayout() hands it to this widget, which
    // then owns it.
    setLayout(row);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    row->addWidget(m_path, 1, Qt::AlignVCenter);
    retranslate();
}

QString ModelFolderRow::folder() const
{
    return TexoModelLocation::modelsRoot() + QLatin1Char('/') + m_subfolder;
}

void ModelFolderRow::openFolder() const
{
    const QString path = folder();
    AppPaths::ensure(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path + QLatin1Char('/')));
}

void ModelFolderRow::retranslate()
{
    m_button->setText(L(QStringLiteral("打开模型目录")));
    // The path is shown as it is, in every language.
    m_path->setText(QDir::toNativeSeparators(folder()));
}

void ModelFolderRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The label holds text from the last call, so it is set again here in case the models root
    // changed while the row was hidden.
    m_path->setText(QDir::toNativeSeparators(folder()));
}
