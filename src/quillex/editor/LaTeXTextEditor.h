#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class ActionButton;
class Divider;
class ElidedLabel;
class FormulaEditorController;
class FormulaTextView;
class QLineEdit;
class SearchField;

// The LaTeX text view with its find row, kept in step with a text from outside (the
// model's LaTeX) and attached to the editor controller.
class LaTeXTextEditor : public QWidget
{
    Q_OBJECT

public:
    explicit LaTeXTextEditor(FormulaEditorController& controller, QWidget* parent = nullptr);

    FormulaTextView* textView() const { return m_view; }

    // The text as the editor holds it.
    QString text() const { return m_text; }
    // A text from outside: its line breaks become "\n"; when it differs from the editor's,
    // it replaces it, the caret stops are forgotten and the caret stays where it was (at
    // most at the new end, never inside a character).
    void setText(const QString& text);

    void setImagePasteHandler(std::function<bool()> handler);

    void showFindRow();
    void hideFindRow();
    QWidget* findRow() const { return m_findRow; }
    QLineEdit* findField() const;
    // The find row's stops (shown only with the row) and the text view, in Tab's order.
    QList<QWidget*> tabStops() const;
    // Selects the next (or previous) match of the find field's text, wrapping around.
    bool findNext(bool backwards = false);

signals:
    // Every change of the text in the editor (typing, pasting, undo, snippets), not those
    // made by setText().
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewTextChanged();
    bool findFrom(int position, bool backwards);
    void retranslate();

    // Held weakly: the window root may let it go before its views.
    QPointer<FormulaEditorController> m_controller;
    FormulaTextView* m_view = nullptr;
    QString m_text;
    bool m_settingText = false;

    QWidget* m_findRow = nullptr;
    Divider* m_findRule = nullptr;
    SearchField* m_findField = nullptr;
    ElidedLabel* m_findStatus = nullptr;
    ActionButton* m_findPrevious = nullptr;
    ActionButton* m_findNext = nullptr;
    ActionButton* m_findClose = nullptr;
};
