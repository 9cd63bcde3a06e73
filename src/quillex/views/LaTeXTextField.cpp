#include "views/LaTeXTextField.h"

#include <QMimeData>

LaTeXTextField::LaTeXTextField(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void LaTeXTextField::setText(const QString& text)
{
    setPlainText(text);
}

bool LaTeXTextField::canInsertFromMimeData(const QMimeData* source) const
{
    return source && !source->formats().isEmpty() && QPlainTextEdit::canInsertFromMimeData(source);
}

void LaTeXTextField::insertFromMimeData(const QMimeData* source)
{
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
