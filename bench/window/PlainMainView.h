#pragma once

#include <QWidget>

class AppModel;
class PreviewStylePanel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The start-up baseline: the plain main view the main window replaced, the picture with its source,
// the LaTeX editor bound to the model both ways, the live preview with its style popup, and
// the status line, with the model's error alert and a drop target for pictures and picture files.
class PlainMainView : public QWidget
{
    Q_OBJECT

public:
    explicit PlainMainView(AppModel& model, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* statusLine() const { return m_status; }
    QLabel* pictureView() const { return m_picture; }
    PreviewStylePanel* stylePanel() const { return m_stylePanel; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPicture();
    void showError();
    void retranslate();

    AppModel& m_model;
    QLabel* m_picture = nullptr;
    QLabel* m_source = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_engine = nullptr;
    QToolButton* m_styleButton = nullptr;
    PreviewStylePanel* m_stylePanel = nullptr;
    QList<QPushButton*> m_buttons;
    bool m_showingError = false;
};
