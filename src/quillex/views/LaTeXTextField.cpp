#include "views/LaTeXTextField.h"

#include <QMimeData>
#include <QTextBlock>

LaTeXTextField::LaTeXTextField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Typing or pasting can make a line long; the check is linear and skipped while short.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QTextDocument* doc = document();
        if (wordWrapMode() == QTextOption::WrapAnywhere || doc->characterCount() > longLine)
            followWrapMode(doc->toPlainText());
    });
}

QTextOption::WrapMode LaTeXTextField::wrapModeFor(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\r') {
            run = 0;
            continue;
        }
        if (++run > longLine)
            return QTextOption::WrapAnywhere;
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void LaTeXTextField::followWrapMode(QStringView text)
{
    const QTextOption::WrapMode mode = wrapModeFor(text);
    if (mode == wordWrapMode())
        return;
    setWordWrapMode(mode);
    // A scroll bar that appears after the first layout narrows the field and lays the long
    // line out a second time; such a text needs the bar anyway.
    setVerticalScrollBarPolicy(mode == QTextOption::WrapAnywhere ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void LaTeXTextField::setText(const QString& text)
{
    // Before the text goes in: a long line laid out under the other mode would cost the
    // quadratic time once.
    followWrapMode(text);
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
    // A paste that makes a long line: the mode switches before the layout sees it.
    if (source->hasText())
        followWrapMode(textCursor().block().text() + source->text());
    QPlainTextEdit::insertFromMimeData(source);
}
