/*
 * Inserts text into the current text view, if one still exists.
 */
#include "views/PlainEditorController.h"

#include <QPlainTextEdit>

void PlainEditorController::insert(const QString& text)
{
    if (!m_textView)
        return;
    m_textView->insertPlainText(text);
    m_textView->setFocus(Qt::OtherFocusReason);
}
