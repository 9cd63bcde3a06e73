#pragma once

#include "settings/SettingsView.h"

#include <QWidget>

class ModelFolderRow;
class QLabel;
class SectionTitle;
class StatusDot;

// The mixed-model pane: whether the user has put model.onnx and tokenizer.json in place,
// with their size, and the way to their folder. Nothing watches the folder: the state is
// read again every time the pane shows.
class PPFormulaModelPane : public QWidget
{
    Q_OBJECT

public:
    PPFormulaModelPane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    // A size as the file browser shows it: decimal units, "687.3 MB".
    static QString byteCountText(qint64 bytes);

    StatusDot* dot() const { return m_dot; }
    QLabel* stateLabel() const { return m_state; }
    ModelFolderRow* folderRow() const { return m_folder; }

    void retranslate();
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    SectionTitle* m_heading = nullptr;
    StatusDot* m_dot = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_description = nullptr;
    ModelFolderRow* m_folder = nullptr;
};
