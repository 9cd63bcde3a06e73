#include "settings/TexoModelPane.h"

#include "engines/TexoModelInstaller.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"
#include "settings/LineLimitedLabel.h"
#include "settings/PaneKit.h"
#include "ui/ActionButton.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

TexoModelPane::TexoModelPane(AppModel&, const SettingsView::Services& services, QWidget* parent)
    : ModelPane(QStringLiteral("square.stack.3d.up"), parent)
    , m_installer(*services.installer)
{
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("texoProgress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(110, 6);
    m_cancel = PaneKit::button(11, this);
    m_cancel->setObjectName(QStringLiteral("texoCancel"));
    m_download = PaneKit::button(11.5, this);
    m_download->setObjectName(QStringLiteral("texoDownload"));
    connect(m_cancel, &QAbstractButton::clicked, this, &TexoModelPane::cancel);
    connect(m_download, &QAbstractButton::clicked, &m_installer, &TexoModelInstaller::start);
    stateRow()->addWidget(m_progress, 0, Qt::AlignVCenter);
    stateRow()->addWidget(m_cancel, 0, Qt::AlignVCenter);
    stateRow()->addWidget(m_download, 0, Qt::AlignVCenter);

    m_status = new LineLimitedLabel(3, this);
    m_status->setObjectName(QStringLiteral("texoStatus"));
    m_status->setFont(Style::font(10.5));
    column()->addWidget(m_status);
    addFolder(QStringLiteral("texo"));

    connect(&m_installer, &TexoModelInstaller::errorMessageChanged, this, &TexoModelPane::refresh);
    connect(&m_installer, &TexoModelInstaller::isDownloadingChanged, this, &TexoModelPane::refresh);
    // Progress comes with every piece received: only the bar follows it.
    connect(&m_installer, &TexoModelInstaller::progressChanged, this, &TexoModelPane::showProgress);
    connect(&m_installer, &TexoModelInstaller::statusTextChanged, this, &TexoModelPane::refresh);
    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, &TexoModelPane::refresh);
    retranslate();
}

void TexoModelPane::retranslate()
{
    setTexts(L(QStringLiteral("快速识别模型")),
             L(QStringLiteral("公式专用小模型（FormulaNet），首次启动自动从镜像下载，之后完全离线，单行公式不到 1 秒。"
                              "权重经用户下载获取，不随应用分发（AGPL-3.0）。")));
    m_cancel->setText(L(QStringLiteral("取消")));
    refresh();
}

void TexoModelPane::refresh()
{
    const bool installed = m_installer.isInstalled();
    showState(installed, installed ? L(QStringLiteral("已安装 · ") + m_installer.installedSizeText())
                                   : L(QStringLiteral("未安装 · 需要下载约 80 MB")));

    // A run that failed before it could be seen (a retry while offline) is shown running a
    // little longer, then failing again: the click is seen to have done something.
    bool running = m_installer.isDownloading();
    if (running) {
        if (!m_runShown.isValid())
            m_runShown.start();
        m_runStatus = m_installer.statusSource();
    } else if (m_runShown.isValid()) {
        const qint64 left = retryShownFor.count() - m_runShown.elapsed();
        if (m_installer.errorMessage() && left > 0) {
            running = true;
            m_hold.start(int(left));
        } else {
            m_runShown.invalidate();
        }
    }
    m_progress->setVisible(running);
    showProgress();
    if (running)
        PaneKit::showInPlaceOf(m_cancel, m_download);
    else
        PaneKit::showInPlaceOf(m_download, m_cancel);
    m_download->setText(installed ? L(QStringLiteral("重新下载")) : L(QStringLiteral("下载模型")));

    // A failure says why (the status alone reads only "下载失败"). It stays with the installer
    // until the next run, but once the files are in place (put there by hand) it no longer
    // applies. Both texts are made when read, so a language switch reaches them.
    const bool failed = m_installer.errorMessage().has_value() && !running;
    QString status = running ? (m_installer.isDownloading() ? m_installer.statusText()
                                                            : (m_runStatus ? m_runStatus() : QString()))
        : failed             ? (installed ? QString() : *m_installer.errorMessage())
                             : m_installer.statusText();
    // Files that are there but are not the model are named, with what is wrong with them:
    // "not installed" alone would not say why a download is needed again, nor would the last
    // download's failure say which file is still not the model.
    bool flawed = false;
    if (!installed && !running) {
        if (const auto bad = TexoModelLocation::firstPresentUnusable(TexoModelLocation::defaultDirectory())) {
            flawed = true;
            const QString why = TexoModelLocation::whyNotTheModel(
                bad->name, bad->verdict, failed ? QStringLiteral("。") : QStringLiteral("。点“下载模型”重新下载。"));
            // Two sentences on one line: Chinese runs on after its full stop, English after a blank.
            const bool english = L10nStore::shared().current() == ResolvedLanguage::en;
            status = failed ? why + (english ? QStringLiteral(" ") : QString()) + status : why;
        }
    }
    m_status->setVisible(!status.isEmpty());
    m_status->setText(status);
    m_status->setTextColor(failed || flawed ? Style::red() : Style::textSecondary());
}

void TexoModelPane::cancel()
{
    // Cancelling is shown at once, even a run held on screen.
    m_hold.stop();
    m_runShown.invalidate();
    m_installer.cancel();
    refresh();
}

void TexoModelPane::showProgress()
{
    m_progress->setValue(int(std::lround(std::clamp(m_installer.progress(), 0.0, 1.0) * 1000)));
}
