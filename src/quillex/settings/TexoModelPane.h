#pragma once

#include "settings/SettingsView.h"

#include <QWidget>

class ActionButton;
class LineLimitedLabel;
class ModelFolderRow;
class QLabel;
class QProgressBar;
class SectionTitle;
class StatusDot;
class TexoModelInstaller;

// The fast-model pane: whether the Texo files are in place, their download with progress
// and cancel, the installer's status line (red after a failure) and the model folder. The
// download belongs to the process-wide installer: it goes on when the sheet closes, and a
// new sheet shows it where it stands.
class TexoModelPane : public QWidget
{
    Q_OBJECT

public:
    TexoModelPane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    StatusDot* dot() const { return m_dot; }
    QLabel* stateLabel() const { return m_state; }
    QProgressBar* progressBar() const { return m_progress; }
    ActionButton* cancelButton() const { return m_cancel; }
    ActionButton* downloadButton() const { return m_download; }
    LineLimitedLabel* statusLine() const { return m_status; }
    ModelFolderRow* folderRow() const { return m_folder; }

    void retranslate();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showProgress();

    TexoModelInstaller& m_installer;
    SectionTitle* m_heading = nullptr;
    StatusDot* m_dot = nullptr;
    QLabel* m_state = nullptr;
    QProgressBar* m_progress = nullptr;
    ActionButton* m_cancel = nullptr;
    ActionButton* m_download = nullptr;
    LineLimitedLabel* m_status = nullptr;
    QLabel* m_description = nullptr;
    ModelFolderRow* m_folder = nullptr;
};
