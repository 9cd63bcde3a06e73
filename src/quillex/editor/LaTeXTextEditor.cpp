/*
 * Joins the formula text view to its owner and adds a find row. Text from outside comes in through
 * setText(), and the user's edits go out from viewTextChanged() as textEdited. m_text holds the
 * last text known to both sides, and m_settingText marks writes made by setText(), so neither
 * direction echoes into the other. Searches run through findFrom(), which selects the match in the
 * view; the next search starts from that selection.
 */
#include "editor/LaTeXTextEditor.h"

#include "editing/FormulaEditing.h"
#include "editor/FormulaEditorController.h"
#include "editor/FormulaTextView.h"
#include "l10n/L10n.h"
#include "stores/L10nSettings.h"
#include "ui/ActionButton.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/SearchField.h"
#include "ui/Style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

LaTeXTextEditor::LaTeXTextEditor(FormulaEditorController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    m_view = new FormulaTextView(this);
    m_view->setObjectName(QStringLiteral("latexEditor"));
    m_view->setAccessibleName(QStringLiteral("LaTeX"));
    // The pointer is guarded because the view can call this after the controller has gone; the
    // answer is then false.
    m_view->placeholderHandler = [controller = QPointer<FormulaEditorController>(&controller)] {
        return controller && controller->advancePlaceholder();
    };
    connect(m_view, &QPlainTextEdit::textChanged, this, &LaTeXTextEditor::viewTextChanged);
    connect(m_view, &FormulaTextView::findRequested, this, &LaTeXTextEditor::showFindRow);

    // The find row: incremental search over the text, Enter for the next match, Shift+Enter
    // for the previous one, Escape to close.
    m_findRow = new QWidget(this);
    m_findRow->setObjectName(QStringLiteral("findRow"));
    m_findField = new SearchField(m_findRow);
    m_findField->lineEdit()->setObjectName(QStringLiteral("findField"));
    SearchField::Metrics metrics;
    metrics.fontPoints = 12;
    m_findField->setMetrics(metrics);
    m_findField->lineEdit()->installEventFilter(this);
    m_findStatus = new ElidedLabel(m_findRow);
    m_findStatus->setFont(Style::font(11));
    m_findStatus->setTextColor(Style::textSecondary());
    const auto smallButton = [this](const char* symbol) {
        auto* button = new ActionButton(ActionButton::Look::plain, m_findRow);
        button->setSymbol(QString::fromLatin1(symbol), 12);
        button->setContentColor(Style::textSecondary());
        button->setPadding(QMargins(4, 4, 4, 4));
        return button;
    };
    m_findPrevious = smallButton("chevron.up");
    m_findNext = smallButton("chevron.down");
    m_findClose = smallButton("xmark");
    auto* findLayout = new QHBoxLayout(m_findRow);
    findLayout->setContentsMargins(8, 5, 6, 5);
    findLayout->setSpacing(4);
    findLayout->addWidget(m_findField, 1);
    findLayout->addWidget(m_findStatus);
    findLayout->addWidget(m_findPrevious);
    findLayout->addWidget(m_findNext);
    findLayout->addWidget(m_findClose);
    m_findRow->hide();
    m_findRule = new Divider(Qt::Horizontal, this);
    m_findRule->setOverlay(0.06);
    m_findRule->hide();
    connect(m_findField->lineEdit(), &QLineEdit::textEdited, this, [this] {
        const QTextCursor cursor = m_view->textCursor();
        // Starts at the beginning of the current match and not at its end, so that typing on
        // extends it: with "fr" selected, adding "a" can still find "fra" at the same place.
        findFrom(cursor.selectionStart(), false);
    });
    connect(m_findField->lineEdit(), &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(m_findPrevious, &QAbstractButton::clicked, this, [this] { findNext(true); });
    connect(m_findNext, &QAbstractButton::clicked, this, [this] { findNext(false); });
    connect(m_findClose, &QAbstractButton::clicked, this, &LaTeXTextEditor::hideFindRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_findRow);
    layout->addWidget(m_findRule);
    layout->addWidget(m_view, 1);

    controller.setTextView(m_view);
    // The editor has the keyboard when its window opens.
    QTimer::singleShot(0, this, [view = QPointer<FormulaTextView>(m_view)] {
        if (view && view->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });

    connect(&L10nSettings::shared(), &L10nSettings::languageDidChange, this, &LaTeXTextEditor::retranslate);
    retranslate();
}

void LaTeXTextEditor::retranslate()
{
    m_findField->setPlaceholderText(L(QStringLiteral("查找")));
    m_findField->setClearText(L(QStringLiteral("清除搜索")));
    m_findPrevious->setToolTip(L(QStringLiteral("上一处")));
    m_findNext->setToolTip(L(QStringLiteral("下一处")));
    m_findClose->setToolTip(L(QStringLiteral("关闭查找")));
    // The status line knows a single message, so one that is not empty can be set again in the new
    // language.
    if (!m_findStatus->text().isEmpty())
        m_findStatus->setText(L(QStringLiteral("没有找到")));
}

QLineEdit* LaTeXTextEditor::findField() const
{
    return m_findField->lineEdit();
}

QList<QWidget*> LaTeXTextEditor::tabStops() const
{
    // Follows the screen: the find row from left to right, then the text below it.
    return {m_findField->lineEdit(), m_findField->clearButton(), m_findPrevious, m_findNext, m_findClose, m_view};
}

void LaTeXTextEditor::setImagePasteHandler(std::function<bool()> handler)
{
    m_view->imagePasteHandler = std::move(handler);
}

void LaTeXTextEditor::setText(const QString& text)
{
    // Qt keeps every line break as "\n": compared unnormalised, the text would differ on
    // every update and be written back altered.
    const QString incoming = FormulaEditing::normalizedLineBreaks(text);
    // Comes before the comparison, so the controller is given this view even when the text has not
    // changed.
    if (m_controller)
        m_controller->setTextView(m_view);
    if (incoming == m_text)
        return;
    // Read before the text is replaced, as the replacement moves the caret; it is converted to a
    // position in the new text further down.
    const int caret = m_view->textCursor().selectionStart();
    // The view can report the change while m_text still holds the old text; the flag keeps that
    // from being announced as the user's edit.
    m_settingText = true;
    m_view->setText(incoming);
    m_settingText = false;
    m_text = incoming;
    if (m_controller)
        m_controller->forgetPlaceholders();
    // A text held back for the first paint starts with the caret at its beginning.
    if (m_view->hasPendingText())
        return;
    QTextCursor cursor(m_view->document());
    cursor.setPosition(int(FormulaEditing::caretInReplacedText(incoming, caret)));
    m_view->setTextCursor(cursor);
}

void LaTeXTextEditor::viewTextChanged()
{
    if (m_settingText)
        return;
    const QString text = m_view->text();
    if (text == m_text)
        return; // a change of formats only
    // Stored before the signal, so a receiver that hands the same text back through setText()
    // finds it equal and the caret stays put. A receiver may also delete this editor, hence the
    // guard tested before a member is used again.
    m_text = text;
    const QPointer<LaTeXTextEditor> self(this);
    emit textEdited(m_text);
    if (self && m_controller)
        m_controller->textDidChange();
}

void LaTeXTextEditor::showFindRow()
{
    const QTextCursor cursor = m_view->textCursor();
    const QString selected = m_view->text(cursor.selectionStart(), cursor.selectionEnd());
    // A selection within one line becomes the query. Otherwise the former query stays, and since
    // it is selected below, typing replaces it.
    if (!selected.isEmpty() && !selected.contains(u'\n'))
        m_findField->setText(selected);
    m_findRow->show();
    m_findRule->show();
    m_findField->lineEdit()->setFocus(Qt::ShortcutFocusReason);
    m_findField->lineEdit()->selectAll();
}

void LaTeXTextEditor::hideFindRow()
{
    m_findRow->hide();
    m_findRule->hide();
    m_findStatus->setText(QString());
    m_view->setFocus(Qt::OtherFocusReason);
}

bool LaTeXTextEditor::findNext(bool backwards)
{
    const QTextCursor cursor = m_view->textCursor();
    // With a match selected from 4 to 7, the forward search starts at 7 and the backward one at 4,
    // so the same match comes up again only by wrapping around.
    return findFrom(backwards ? cursor.selectionStart() : cursor.selectionEnd(), backwards);
}

// Selects the nearest match from the position in the given direction, wrapping around once. An
// empty query returns false without a message, a failed search returns false with one, and both
// leave the selection as it was.
bool LaTeXTextEditor::findFrom(int position, bool backwards)
{
    const QString query = m_findField->text();
    m_findStatus->setText(QString());
    // A text held back for the first paint has to be in the document before the document is
    // searched.
    m_view->flushPendingText();
    if (query.isEmpty())
        return false;
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = m_view->document()->find(query, position, flags);
    // characterCount() includes the closing paragraph separator, so one less is the end of the
    // text: five characters count as 6, and the backward search restarts at 5.
    if (found.isNull()) // wrap around
        found = m_view->document()->find(query, backwards ? m_view->document()->characterCount() - 1 : 0, flags);
    if (found.isNull()) {
        m_findStatus->setText(L(QStringLiteral("没有找到")));
        return false;
    }
    m_view->setTextCursor(found);
    m_view->ensureCursorVisible();
    return true;
}

// Sees the find field's keys before the field does. Shift+Enter has to be consumed here, because
// the line edit emits returnPressed for it too and a forward search would follow the backward one.
// Plain Enter passes through to that signal, and Escape closes the row without reaching the
// window.
bool LaTeXTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_findField->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            hideFindRow();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ShiftModifier)) {
            findNext(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
