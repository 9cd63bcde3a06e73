#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QPlainTextEdit>

// The editor controller of the plain LaTeX field that the main window hosts until the
// formula editor takes its place: the text view that takes the keyboard after a new note,
// and insertion at the selection for the library and the palette.
class PlainEditorController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QPlainTextEdit* textView() const { return m_textView; }
    void setTextView(QPlainTextEdit* view) { m_textView = view; }

    // Puts `text` in place of the selection, caret after it, and gives the editor the keyboard.
    void insert(const QString& text);

private:
    QPointer<QPlainTextEdit> m_textView;
};
