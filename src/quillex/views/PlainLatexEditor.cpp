/*
 * Keeps the field and the model's formula equal: an edit goes out through textChanged, a model
 * change comes in through showLatex, and both compare first so that neither echoes the other.
 */
#include "views/PlainLatexEditor.h"

#include "l10n/L10n.h"
#include "stores/L10nSettings.h"
#include "model/AppModel.h"
#include "ui/Style.h"

PlainLatexEditor::PlainLatexEditor(AppModel& model, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("latexEditor"));
    setFrameShape(QFrame::NoFrame);
    setFont(Style::monospaceFont(13));
    document()->setDocumentMargin(10);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        if (text != m_model.latex())
            m_model.setLatex(text);
    });
    connect(&model, &AppModel::latexChanged, this, &PlainLatexEditor::showLatex);
    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &PlainLatexEditor::retranslate);
    retranslate();
    showLatex();
}

void PlainLatexEditor::retranslate()
{
    setPlaceholderText(L(QStringLiteral("直接输入 LaTeX；也可以按 ⌘V 粘一张公式截图，或用上方「截图 / 上传」")));
}

void PlainLatexEditor::showLatex()
{
    // When the model has just taken over an edit made here, returning keeps the caret in place and
    // the undo history, which setPlainText would reset.
    if (toPlainText() == m_model.latex())
        return;
    // An outside change replaces the content; the caret goes to the end.
    const QSignalBlocker quiet(this);
    setPlainText(m_model.latex());
    moveCursor(QTextCursor::End);
}
