#pragma once

#include <QWidget>

class ModelFolderRow;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class SectionTitle;
class StatusDot;

// What the model panes share: a heading, a state row (a dot and a text, then whatever the
// pane adds), what else the pane puts under it, the explanation and the model folder row.
// The state is read again every time the pane shows.
class ModelPane : public QWidget
{
    Q_OBJECT

public:
    StatusDot* dot() const { return m_dot; }
    QLabel* stateLabel() const { return m_state; }
    ModelFolderRow* folderRow() const { return m_folder; }

    virtual void refresh() = 0;

protected:
    // Heading (led by `symbol`) and state row; the pane adds its own parts after them, in
    // the order they take the keyboard focus, then calls addFolder().
    ModelPane(const QString& symbol, QWidget* parent);

    QVBoxLayout* column() const { return m_column; }
    QHBoxLayout* stateRow() const { return m_stateRow; }
    // Ends the pane: the explanation, then the row of `subfolder` of the models directory.
    void addFolder(const QString& subfolder);
    // The heading and the explanation, already translated; the folder row follows too.
    void setTexts(const QString& title, const QString& explanation);
    // A green dot for an installed model, a grey one otherwise, and the state's text.
    void showState(bool installed, const QString& text);

    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_column = nullptr;
    SectionTitle* m_heading = nullptr;
    StatusDot* m_dot = nullptr;
    QLabel* m_state = nullptr;
    QHBoxLayout* m_stateRow = nullptr;
    QLabel* m_description = nullptr;
    ModelFolderRow* m_folder = nullptr;
};
