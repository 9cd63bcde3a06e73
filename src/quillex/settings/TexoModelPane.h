#pragma once

#include "settings/ModelPane.h"
#include "settings/SettingsView.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>

class ActionButton;
class LineLimitedLabel;
class QProgressBar;
class TexoModelInstaller;

// The fast-model pane: whether the Texo files are in place, their download with progress
// and cancel, the installer's status line (red after a failure) and the model folder. The
// download belongs to the process-wide installer: it goes on when the sheet closes, and a
// new sheet shows it where it stands.
//
// A run that fails at once (offline, a refused connection) still shows that it ran: the
// downloading state stays at least retryShownFor on screen before the failure shows again.
class TexoModelPane : public ModelPane
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds retryShownFor{800};

    TexoModelPane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return m_progress; }
    ActionButton* cancelButton() const { return m_cancel; }
    ActionButton* downloadButton() const { return m_download; }
    LineLimitedLabel* statusLine() const { return m_status; }

    void retranslate();
    void refresh() override;

private:
    void showProgress();
    void cancel();

    TexoModelInstaller& m_installer;
    QProgressBar* m_progress = nullptr;
    ActionButton* m_cancel = nullptr;
    ActionButton* m_download = nullptr;
    LineLimitedLabel* m_status = nullptr;
    // Since when the pane shows a run, what it last said while it ran, and the wait before a
    // failure that came too soon is shown.
    QElapsedTimer m_runShown;
    std::function<QString()> m_runStatus; // the held run's last status, made when shown
    QTimer m_hold;
};
