#pragma once

#include "editing/TextRange.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class FormulaTextView;

// Puts snippets into the editor at its selection and lets Tab hop between the empty caret
// stops a snippet leaves, until the user edits the text. It owns no view: the text view is
// attached by the editor and held weakly, so with the editor gone every call does nothing.
// Main thread only.
class FormulaEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int pendingPlaceholders READ pendingPlaceholders NOTIFY pendingPlaceholdersChanged)

public:
    explicit FormulaEditorController(QObject* parent = nullptr);

    FormulaTextView* textView() const;
    void setTextView(FormulaTextView* view);

    // Caret stops still ahead, counting the one the caret sits on.
    int pendingPlaceholders() const { return m_pendingPlaceholders; }
    // The remembered empty stops, absolute positions in the text.
    const QList<TextRange>& placeholders() const { return m_placeholders; }
    // True only while the controller itself changes the text.
    bool isInserting() const { return m_isInserting; }

    // Expands `snippet` at the selection (the selection fills its first "$1"), undoable like
    // typing; the caret goes to the first empty stop and the keyboard back to the editor.
    void insert(const QString& snippet);
    // Inserts a handwriting result at the selection, spaced against its neighbours.
    void insertRecognized(const QString& text);
    // Tab: moves to the next stop after the caret; true when the key was used.
    bool advancePlaceholder();
    // After every change of the text: a change that is not the controller's own ends the stops.
    void textDidChange();
    // Forgets the stops (the text was replaced from outside).
    void forgetPlaceholders();

    // Gives the editor the keyboard after `delay`, if it still exists and is shown then.
    void focusTextViewLater(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

signals:
    void pendingPlaceholdersChanged(int count);

private:
    void setPendingPlaceholders(int count);
    void replace(int from, int to, const QString& text);
    void placeCaret(int position);

    QPointer<FormulaTextView> m_textView;
    int m_pendingPlaceholders = 0;
    QList<TextRange> m_placeholders;
    bool m_isInserting = false;
    std::optional<QString> m_expectedText;
};
