/*
 * Puts snippets and recognised text into the formula editor and steps the caret through the empty
 * stops a snippet leaves. Both insertions flush pending input, read the selection, edit through
 * replace, then move the caret and ask for focus. Stops are absolute document positions, valid
 * only while the text stays as inserted. textDidChange therefore drops them on a foreign edit,
 * using m_isInserting and m_expectedText to recognise the controller's own.
 */
#include "editor/FormulaEditorController.h"

#include "editing/FormulaEditing.h"
#include "editing/HandwritingText.h"
#include "editor/FormulaTextView.h"

#include <QTextCursor>
#include <QTimer>

#include <algorithm>

FormulaEditorController::FormulaEditorController(QObject* parent)
    : QObject(parent)
{
}

FormulaTextView* FormulaEditorController::textView() const
{
    return m_textView;
}

void FormulaEditorController::setTextView(FormulaTextView* view)
{
    m_textView = view;
}

void FormulaEditorController::setPendingPlaceholders(int count)
{
    if (m_pendingPlaceholders == count)
        return;
    m_pendingPlaceholders = count;
    emit pendingPlaceholdersChanged(count);
}

void FormulaEditorController::forgetPlaceholders()
{
    // Cleared before the count is announced, so a listener that calls back finds no stops left.
    m_placeholders.clear();
    setPendingPlaceholders(0);
}

void FormulaEditorController::replace(int from, int to, const QString& text)
{
    // Through the document's own editing, so the change is one undo step and the editor
    // hears of it like any other edit.
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // Change notices raised during the edit are the controller's own, and textDidChange skips them
    // while this is set.
    m_isInserting = true;
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    m_isInserting = false;
    // Kept for notices that arrive after the flag is down: if the text still equals this, nothing
    // foreign has happened.
    m_expectedText = m_textView->text();
}

void FormulaEditorController::placeCaret(int position)
{
    QTextCursor cursor(m_textView->document());
    // The document's character count includes its closing paragraph mark, so "abc" counts 4 and
    // the last caret position is 3.
    cursor.setPosition(std::clamp(position, 0, m_textView->document()->characterCount() - 1));
    m_textView->setTextCursor(cursor);
    m_textView->ensureCursorVisible();
}

void FormulaEditorController::insert(const QString& snippet)
{
    if (!m_textView)
        return;
    // Must come before the selection is read, since flushing can change the text and shift its
    // positions.
    m_textView->flushPendingText();
    const QTextCursor selection = m_textView->textCursor();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const FormulaInsertion expanded = FormulaEditing::insertion(snippet, m_textView->text(start, end));

    replace(start, end, expanded.text);
    if (!m_textView) // an observer of the edit closed the editor
        return;
    // The caret in the expansion is relative to the inserted text: start 10 and caret 6 give
    // position 16. The stops below are shifted in the same way.
    placeCaret(start + int(expanded.caret));

    // Only the empty stops are remembered: the filled one already holds the selection.
    m_placeholders.clear();
    for (const TextRange& stop : expanded.placeholders) {
        if (stop.length == 0)
            m_placeholders.append({stop.location + start, 0});
    }
    setPendingPlaceholders(int(m_placeholders.size()));
    focusTextViewLater();
}

void FormulaEditorController::insertRecognized(const QString& text)
{
    if (!m_textView)
        return;
    m_textView->flushPendingText();
    const QString whole = m_textView->text();
    const QTextCursor selection = m_textView->textCursor();
    // Start and length are both limited to the text, so the slices below stay in range. For a text
    // of 5 and a selection from 3 to 9, c is 3 and d is 2.
    const int c = std::min(selection.selectionStart(), int(whole.size()));
    const int d = std::min(int(whole.size()) - c, selection.selectionEnd() - selection.selectionStart());
    const QString decorated =
        HandwritingText::decorated(text, QStringView(whole).first(c), QStringView(whole).sliced(c + d));
    // Nothing to insert leaves the text, the selection and the remembered stops as they were.
    if (decorated.isEmpty())
        return;

    replace(c, c + d, decorated);
    if (!m_textView)
        return;
    // Stops of an earlier snippet hold positions from before this edit, so they are dropped.
    if (!m_placeholders.isEmpty())
        forgetPlaceholders();
    placeCaret(c + int(decorated.size()));
    focusTextViewLater();
}

bool FormulaEditorController::advancePlaceholder()
{
    if (m_placeholders.isEmpty() || !m_textView)
        return false;
    const qsizetype caret = m_textView->textCursor().selectionStart();
    const auto next = std::find_if(m_placeholders.cbegin(), m_placeholders.cend(),
                                   [caret](const TextRange& stop) { return stop.location > caret; });
    // No stop lies beyond the caret: the list is dropped and the caret stays put, yet the call
    // still returns true. False is returned only when there were no stops or no view.
    if (next == m_placeholders.cend()) {
        forgetPlaceholders();
        return true;
    }
    const qsizetype b = next->location;
    placeCaret(int(b));
    // Passed stops stay in the list and only later ones are counted. With stops at 4, 9 and 15 and
    // the caret at 5, it moves to 9 and the count becomes 1.
    setPendingPlaceholders(int(std::count_if(m_placeholders.cbegin(), m_placeholders.cend(),
                                             [b](const TextRange& stop) { return stop.location > b; })));
    return true;
}

void FormulaEditorController::textDidChange()
{
    if (m_isInserting || !m_textView)
        return;
    if (m_expectedText) {
        // A notice without a text difference is ignored. The first real difference discards the
        // expected text, and from then on each notice counts as a foreign edit until the next
        // insertion.
        if (m_textView->text() == *m_expectedText)
            return;
        m_expectedText.reset();
    }
    if (!m_placeholders.isEmpty())
        forgetPlaceholders();
}

void FormulaEditorController::focusTextViewLater(std::chrono::milliseconds delay)
{
    // The timer dies with the controller; the view is looked up again when it fires, so a
    // closed editor is left alone.
    QTimer::singleShot(delay, this, [this] {
        FormulaTextView* view = m_textView;
        // A view that is hidden when the timer fires does not get the focus.
        if (view && view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });
}
