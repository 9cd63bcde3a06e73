#pragma once

#include <QWidget>

class ActionButton;
class ElidedLabel;

// The last row of a model pane: "open model folder" and the folder's path. The button
// creates the folder first, so it opens even before any model file is there.
class ModelFolderRow : public QWidget
{
    Q_OBJECT

public:
    // `subfolder` of the models directory: "texo" or "ppformulanet".
    ModelFolderRow(const QString& subfolder, QWidget* parent = nullptr);

    // The models directory (read afresh) with the subfolder.
    QString folder() const;
    // Creates the folder with its parents and has the desktop open it (errors ignored).
    void openFolder() const;

    ActionButton* button() const { return m_button; }
    ElidedLabel* pathLabel() const { return m_path; }

    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_subfolder;
    ActionButton* m_button = nullptr;
    ElidedLabel* m_path = nullptr;
};
