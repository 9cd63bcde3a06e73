#include "editor/LaTeXTextEditor.h"

#include "editing/FormulaEditing.h"
#include "editor/EditorStyle.h"
#include "editor/FormulaEditorController.h"
#include "editor/FormulaTextView.h"
#include "editor/PaintedButton.h"
#include "l10n/L10n.h"
#include "stores/L10nSettings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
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
    m_view->placeholderHandler = [controller = QPointer<FormulaEditorController>(&controller)] {
        return controller && controller->advancePlaceholder();
    };
    connect(m_view, &QPlainTextEdit::textChanged, this, &LaTeXTextEditor::viewTextChanged);
    connect(m_view, &FormulaTextView::findRequested, this, &LaTeXTextEditor::showFindRow);

    // The find row: incremental search over the text, Enter for the next match, Shift+Enter
    // for the previous one, Escape to close.
    m_findRow = new QWidget(this);
    m_findRow->setObjectName(QStringLiteral("findRow"));
    m_findField = new QLineEdit(m_findRow);
    m_findField->setObjectName(QStringLiteral("findField"));
    m_findField->setClearButtonEnabled(true);
    m_findField->setFont(EditorStyle::font(this, 12));
    m_findField->installEventFilter(this);
    m_findStatus = new QLabel(m_findRow);
    m_findStatus->setFont(EditorStyle::font(this, 11));
    m_findStatus->setStyleSheet(QStringLiteral("color: %1").arg(EditorStyle::secondary(this).name(QColor::HexArgb)));
    const auto smallButton = [this](EditorStyle::Symbol symbol) {
        auto* button = new PaintedButton(m_findRow);
        button->setSymbol(symbol, 12);
        button->setForeground(EditorStyle::secondary(this));
        button->setCellSize(QSize(22, 22));
        return button;
    };
    m_findPrevious = smallButton(EditorStyle::Symbol::chevronUp);
    m_findNext = smallButton(EditorStyle::Symbol::chevronDown);
    m_findClose = smallButton(EditorStyle::Symbol::xmark);
    auto* findLayout = new QHBoxLayout(m_findRow);
    findLayout->setContentsMargins(8, 4, 6, 4);
    findLayout->setSpacing(4);
    findLayout->addWidget(m_findField, 1);
    findLayout->addWidget(m_findStatus);
    findLayout->addWidget(m_findPrevious);
    findLayout->addWidget(m_findNext);
    findLayout->addWidget(m_findClose);
    m_findRow->hide();
    connect(m_findField, &QLineEdit::textEdited, this, [this] {
        const QTextCursor cursor = m_view->textCursor();
        findFrom(cursor.selectionStart(), false);
    });
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { findNext(false); });
    connect(m_findPrevious, &QAbstractButton::clicked, this, [this] { findNext(true); });
    connect(m_findNext, &QAbstractButton::clicked, this, [this] { findNext(false); });
    connect(m_findClose, &QAbstractButton::clicked, this, &LaTeXTextEditor::hideFindRow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_findRow);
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
    m_findPrevious->setToolTip(L(QStringLiteral("上一处")));
    m_findNext->setToolTip(L(QStringLiteral("下一处")));
    m_findClose->setToolTip(L(QStringLiteral("关闭查找")));
    if (!m_findStatus->text().isEmpty())
        m_findStatus->setText(L(QStringLiteral("没有找到")));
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
    if (m_controller)
        m_controller->setTextView(m_view);
    if (incoming == m_text)
        return;
    const int caret = m_view->textCursor().selectionStart();
    m_settingText = true;
    m_view->setText(incoming);
    m_settingText = false;
    m_text = incoming;
    if (m_controller)
        m_controller->forgetPlaceholders();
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
    if (!selected.isEmpty() && !selected.contains(u'\n'))
        m_findField->setText(selected);
    m_findRow->show();
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
}

void LaTeXTextEditor::hideFindRow()
{
    m_findRow->hide();
    m_findStatus->clear();
    m_view->setFocus(Qt::OtherFocusReason);
}

bool LaTeXTextEditor::findNext(bool backwards)
{
    const QTextCursor cursor = m_view->textCursor();
    return findFrom(backwards ? cursor.selectionStart() : cursor.selectionEnd(), backwards);
}

bool LaTeXTextEditor::findFrom(int position, bool backwards)
{
    const QString query = m_findField->text();
    m_findStatus->clear();
    if (query.isEmpty())
        return false;
    const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = m_view->document()->find(query, position, flags);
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

bool LaTeXTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_findField && event->type() == QEvent::KeyPress) {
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
