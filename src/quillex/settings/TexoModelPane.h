#pragma once

#include "settings/ModelPane.h"
#include "settings/SettingsView.h"

class ActionButton;
class LineLimitedLabel;
class QProgressBar;
class TexoModelInstaller;

// The fast-model pane: whether the Texo files are in place, their download with progress
// and cancel, the installer's status line (red after a failure) and the model folder. The
// download belongs to the process-wide installer: it goes on when the sheet closes, and a
// new sheet shows it where it stands.
class TexoModelPane : public ModelPane
{
    Q_OBJECT

public:
    TexoModelPane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return m_progress; }
    ActionButton* cancelButton() const { return m_cancel; }
    ActionButton* downloadButton() const { return m_download; }
    LineLimitedLabel* statusLine() const { return m_status; }

    void retranslate();
    void refresh() override;

private:
    void showProgress();

    TexoModelInstaller& m_installer;
    QProgressBar* m_progress = nullptr;
    ActionButton* m_cancel = nullptr;
    ActionButton* m_download = nullptr;
    LineLimitedLabel* m_status = nullptr;
};
