#pragma once

#include <QWidget>

class AppModel;
class ElidedLabel;
class MenuButton;
class QLabel;
class QMenu;
class StatusDot;

// The last row of the detail column: the recognition dot, the model's status line, the
// engine menu and the formula's length in user-perceived characters.
class StatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit StatusBar(AppModel& model, QWidget* parent = nullptr);

    StatusDot* dot() const { return m_dot; }
    ElidedLabel* statusLabel() const { return m_status; }
    MenuButton* engineButton() const { return m_engine; }
    QMenu* engineMenu() const { return m_menu; }
    QLabel* countLabel() const { return m_count; }

    // Rebuilds the engine menu's items for the current engine and language.
    void rebuildEngineMenu();
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshCount();

    AppModel& m_model;
    StatusDot* m_dot = nullptr;
    ElidedLabel* m_status = nullptr;
    MenuButton* m_engine = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_separator = nullptr;
    QLabel* m_count = nullptr;
};
