#include "settings/TexoModelPane.h"

#include "engines/TexoModelInstaller.h"
#include "l10n/L10n.h"
#include "settings/LineLimitedLabel.h"
#include "settings/ModelFolderRow.h"
#include "settings/PaneKit.h"
#include "settings/SectionTitle.h"
#include "ui/ActionButton.h"
#include "ui/StatusDot.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TexoModelPane::TexoModelPane(AppModel&, const SettingsView::Services& services, QWidget* parent)
    : QWidget(parent)
    , m_installer(*services.installer)
{
    auto* column = PaneKit::column(this, 10);
    m_heading = new SectionTitle(QStringLiteral("square.stack.3d.up"), this);
    column->addWidget(m_heading);

    m_dot = new StatusDot(7, this);
    m_state = PaneKit::text(11.5, Style::textPrimary(), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("texoProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(110, 6);
    m_cancel = PaneKit::button(11, this);
    m_cancel->setObjectName(QStringLiteral("texoCancel"));
    m_download = PaneKit::button(11.5, this);
    m_download->setObjectName(QStringLiteral("texoDownload"));
    connect(m_cancel, &QAbstractButton::clicked, &m_installer, &TexoModelInstaller::cancel);
    connect(m_download, &QAbstractButton::clicked, &m_installer, &TexoModelInstaller::start);
    auto* state = PaneKit::row(8);
    state->addWidget(m_dot, 0, Qt::AlignVCenter);
    state->addWidget(m_state, 0, Qt::AlignVCenter);
    state->addStretch(1);
    state->addWidget(m_progress, 0, Qt::AlignVCenter);
    state->addWidget(m_cancel, 0, Qt::AlignVCenter);
    state->addWidget(m_download, 0, Qt::AlignVCenter);
    column->addLayout(state);

    m_status = new LineLimitedLabel(2, this);
    m_status->setObjectName(QStringLiteral("texoStatus"));
    m_status->setFont(Style::font(10.5));
    column->addWidget(m_status);

    m_description = PaneKit::explanation(this);
    column->addWidget(m_description);
    m_folder = new ModelFolderRow(QStringLiteral("texo"), this);
    column->addWidget(m_folder);

    connect(&m_installer, &TexoModelInstaller::errorMessageChanged, this, &TexoModelPane::refresh);
    connect(&m_installer, &TexoModelInstaller::isDownloadingChanged, this, &TexoModelPane::refresh);
    // Progress comes with every piece received: only the bar follows it.
    connect(&m_installer, &TexoModelInstaller::progressChanged, this, &TexoModelPane::showProgress);
    connect(&m_installer, &TexoModelInstaller::statusTextChanged, this, &TexoModelPane::refresh);
    retranslate();
}

void TexoModelPane::retranslate()
{
    m_heading->setTitle(L(QStringLiteral("快速识别模型")));
    m_cancel->setText(L(QStringLiteral("取消")));
    m_description->setText(L(QStringLiteral("公式专用小模型（FormulaNet），首次启动自动从镜像下载，之后完全离线，单行公式不到 1 秒。"
                                            "权重经用户下载获取，不随应用分发（AGPL-3.0）。")));
    m_folder->retranslate();
    refresh();
}

void TexoModelPane::refresh()
{
    const bool installed = m_installer.isInstalled();
    m_dot->setColor(installed ? Style::green() : PaneKit::faded(Style::textSecondary(), 0.45));
    m_state->setText(installed ? L(QStringLiteral("已安装 · ") + m_installer.installedSizeText())
                               : L(QStringLiteral("未安装 · 需要下载约 80 MB")));

    const bool downloading = m_installer.isDownloading();
    m_progress->setVisible(downloading);
    showProgress();
    m_cancel->setVisible(downloading);
    m_download->setVisible(!downloading);
    m_download->setText(installed ? L(QStringLiteral("重新下载")) : L(QStringLiteral("下载模型")));

    // The installer's text is already translated.
    const QString status = m_installer.statusText();
    m_status->setVisible(!status.isEmpty());
    m_status->setText(status);
    m_status->setTextColor(m_installer.errorMessage() ? Style::red() : Style::textSecondary());
}

void TexoModelPane::showProgress()
{
    m_progress->setValue(int(std::lround(std::clamp(m_installer.progress(), 0.0, 1.0) * 1000)));
}

void TexoModelPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}
