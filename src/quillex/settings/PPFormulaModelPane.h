#pragma once

#include "settings/ModelPane.h"
#include "settings/SettingsView.h"

// The mixed-model pane: whether the user has put model.onnx and tokenizer.json in place,
// with their size, and the way to their folder. Nothing watches the folder: the state is
// read again every time the pane shows.
class PPFormulaModelPane : public ModelPane
{
    Q_OBJECT

public:
    PPFormulaModelPane(AppModel& model, const SettingsView::Services& services, QWidget* parent = nullptr);

    // A size as the file browser shows it: decimal units, "687.3 MB".
    static QString byteCountText(qint64 bytes);

    void retranslate();
    void refresh() override;
};
