#include "editor/FormulaTextView.h"

#include "editing/FormulaCompletion.h"
#include "ui/Style.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <optional>

namespace {

// The X11 (and xkb) Lock bit: Qt reports no Caps Lock modifier of its own.
constexpr quint32 lockMask = 0x2;

bool capsLockOn(const QKeyEvent* event)
{
    return event->nativeModifiers() & lockMask;
}

// Ctrl+Tab and Ctrl+Shift+Tab leave the editor, where Tab itself hops between caret stops.
std::optional<bool> leavingForward(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier)
        return true;
    if ((event->key() == Qt::Key_Backtab || event->key() == Qt::Key_Tab)
        && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return std::nullopt;
}

bool isCompletionKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

QString editorForm(QString raw)
{
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

qsizetype longestLine(const QString& text)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return longest;
}

// What the user does to the view; a text held back for the first paint goes in before it.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

FormulaTextView::FormulaTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    // The viewport would otherwise be reported focused too, as a nameless child of the
    // editor: a screen reader would land on it rather than on the editor.
    viewport()->setFocusProxy(nullptr);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont textFont = Style::monospaceFont(12.5);
    textFont.setKerning(false); // columns stay columns
    setFont(textFont);
    document()->setDocumentMargin(8);
    setUndoRedoEnabled(true);
    // Input methods must not turn what is typed into something else (no predictions or
    // automatic capitals): the text is LaTeX.
    setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);

    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    m_completer->setMaxVisibleItems(10);
    m_completer->popup()->setFont(font());
    m_completer->popup()->setObjectName(QStringLiteral("completionList"));
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this, &FormulaTextView::insertCompletion);

    connect(document(), &QTextDocument::contentsChange, this, &FormulaTextView::contentsChanged);
}

FormulaTextView::~FormulaTextView() = default;

QString FormulaTextView::text() const
{
    if (m_pendingText)
        return editorForm(*m_pendingText);
    return editorForm(document()->toRawText());
}

QString FormulaTextView::text(int from, int to) const
{
    if (m_pendingText) {
        const int length = int(m_pendingText->size());
        from = std::clamp(from, 0, length);
        to = std::clamp(to, 0, length);
        return editorForm(m_pendingText->mid(std::min(from, to), std::abs(to - from)));
    }
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(from, 0, document()->characterCount() - 1));
    cursor.setPosition(std::clamp(to, 0, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    return editorForm(cursor.selectedText());
}

void FormulaTextView::setText(const QString& text)
{
    m_pendingText.reset();
    if (text.size() > deferredText && !m_painted) {
        m_pendingText = text;
        if (!document()->isEmpty()) {
            m_replacing = true;
            setPlainText(QString());
            m_replacing = false;
        }
        return;
    }
    const bool big = text.size() > longLine;
    const bool anywhere = big && longestLine(text) > longLine;
    if (!anywhere && wordWrapMode() == QTextOption::WrapAnywhere && !document()->isEmpty()) {
        // Wrapping the old long line at word boundaries, even once, takes Qt seconds to
        // minutes: it goes before the mode changes.
        m_replacing = true;
        setPlainText(QString());
        m_replacing = false;
    }
    chooseWrapMode(anywhere);
    if (big) {
        // A scroll bar that appears after the first layout makes Qt lay the text out again.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        replaceWhole(text);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The first key lays the line out again beside this layout, in memory of its size:
        // put in place once the view has been painted.
        m_heapToPrepare = std::size_t(longestLine(text)) * layoutBytesPerChar;
        return;
    }
    m_replacing = true; // the document is cleared first: no wrap decision on the way
    setPlainText(text);
    m_replacing = false;
}

void FormulaTextView::flushPendingText()
{
    if (!m_pendingText)
        return;
    const QString text = *std::exchange(m_pendingText, std::nullopt);
    const bool painted = std::exchange(m_painted, true);
    // The text was the view's all along: nobody hears of it as an edit.
    const QSignalBlocker quiet(this);
    setText(text);
    m_painted = painted;
    setTextCursor(QTextCursor(document()));
}

void FormulaTextView::replaceWhole(const QString& text)
{
    // One edit from two blocks to one: Qt's plain-text layout then only forgets the old
    // lines and lays the new text out once, at the view's width. A change within one block
    // (setPlainText over one line) is laid out at once at no width, and again when shown.
    QTextDocument* doc = document();
    m_replacing = true;
    setPlainText(QStringLiteral("\n"));
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    m_replacing = false;
}

void FormulaTextView::chooseWrapMode(bool anywhere)
{
    const QTextOption::WrapMode mode = anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() == mode)
        return;
    // The wrapping goes first: a long line pasted is already in the document, and one
    // layout of it wrapping at word boundaries would take minutes.
    setWordWrapMode(mode);
    // A line this long is laid out again on every edit, and shaping was half of each key's
    // time. Without it Qt maps most scripts straight to glyphs; only a combining mark then
    // stands beside its letter instead of over it.
    QFont textFont = font();
    const int strategy = textFont.styleStrategy();
    textFont.setStyleStrategy(QFont::StyleStrategy(anywhere ? strategy | QFont::PreferNoShaping
                                                            : strategy & ~QFont::PreferNoShaping));
    setFont(textFont);
}

void FormulaTextView::contentsChanged(int from, int, int added)
{
    // Before the layout that follows this signal.
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= from + added;
         block = block.next())
        keepLongLayout(block);
    if (document()->characterCount() > heldHeap) {
        if (!m_heapHold)
            m_heapHold.emplace();
    } else {
        m_heapHold.reset();
    }
    if (m_replacing)
        return;
    // A long line pasted or typed switches to wrapping anywhere; a short text switches back.
    if (added > longLine / 4 && wordWrapMode() != QTextOption::WrapAnywhere) {
        const QTextBlock block = document()->findBlock(from);
        if (block.isValid() && block.length() > longLine)
            chooseWrapMode(true);
    } else if (wordWrapMode() == QTextOption::WrapAnywhere && document()->characterCount() <= longLine) {
        chooseWrapMode(false);
    }
}

void FormulaTextView::keepLongLayout(const QTextBlock& block)
{
    // Qt drops a line's shaping after every layout, paint and caret query and redoes it for
    // the whole block on the next one: for a long line each caret blink and keystroke then
    // costs tenths of a second. Keeping it costs about 50 bytes a character.
    if (block.isValid() && block.layout())
        block.layout()->setCacheEnabled(block.length() > longLine);
}

void FormulaTextView::paintEvent(QPaintEvent* event)
{
    if (!m_painted) {
        m_painted = true;
        // After this paint has reached the screen.
        if (m_pendingText)
            QTimer::singleShot(0, this, &FormulaTextView::flushPendingText);
    }
    QPlainTextEdit::paintEvent(event);
    if (m_heapToPrepare > 0) {
        QTimer::singleShot(0, this, [this] {
            const std::size_t bytes = std::exchange(m_heapToPrepare, 0);
            if (m_heapHold)
                m_heapHold->prepare(bytes);
        });
    }
}

bool FormulaTextView::viewportEvent(QEvent* event)
{
    if (m_pendingText && isInput(event->type()))
        flushPendingText();
    return QPlainTextEdit::viewportEvent(event);
}

bool FormulaTextView::event(QEvent* event)
{
    if (m_pendingText && isInput(event->type()))
        flushPendingText();
    if (event->type() == QEvent::ShortcutOverride) {
        // Completion and find belong to the editor even where a window shortcut has the keys.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isCompletionKey(key) || key->matches(QKeySequence::Find)) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void FormulaTextView::keyPressEvent(QKeyEvent* event)
{
    if (m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore(); // the completer's own keys
            return;
        default:
            break;
        }
    }
    if (isCompletionKey(event)) {
        complete();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        emit findRequested();
        event->accept();
        return;
    }
    if (const std::optional<bool> forward = leavingForward(event)) {
        // The window's own order, past this editor's refusal to give Tab away.
        QWidget::focusNextPrevChild(*forward);
        event->accept();
        return;
    }
    // Shift+Tab arrives as Backtab; any modifier, Caps Lock included, keeps Tab a Tab.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && !capsLockOn(event)
        && placeholderHandler && placeholderHandler()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (m_completer->popup()->isVisible())
        refreshCompletion();
}

bool FormulaTextView::complete()
{
    const QTextCursor cursor = textCursor();
    std::optional<TextRange> range;
    QString partial;
    if (!cursor.hasSelection()) {
        // A command never spans lines: the caret's line is enough.
        const QTextBlock block = cursor.block();
        const QString line = block.text();
        range = FormulaCompletion::commandRange(line, cursor.positionInBlock());
        if (range)
            partial = line.mid(range->location, range->length);
    }
    const QStringList commands = range ? FormulaCompletion::commands(partial) : QStringList();
    if (commands.isEmpty()) {
        m_completer->popup()->hide();
        return false;
    }
    m_completions->setStringList(commands);
    m_completer->setCompletionPrefix(partial);
    QRect at = cursorRect();
    at.setWidth(m_completer->popup()->sizeHintForColumn(0) + m_completer->popup()->verticalScrollBar()->sizeHint().width() + 16);
    m_completer->complete(at);
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));
    return true;
}

void FormulaTextView::refreshCompletion()
{
    if (!complete())
        m_completer->popup()->hide();
}

void FormulaTextView::insertCompletion(const QString& command)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return;
    const std::optional<TextRange> range = FormulaCompletion::commandRange(cursor.block().text(), cursor.positionInBlock());
    if (!range)
        return;
    cursor.setPosition(cursor.block().position() + int(range->location), QTextCursor::KeepAnchor);
    cursor.insertText(command);
    setTextCursor(cursor);
}

void FormulaTextView::insertFromMimeData(const QMimeData* source)
{
    if (m_dropping) {
        // Qt reads the first format unchecked: data offering none would crash it.
        if (source && !source->formats().isEmpty())
            QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // A paste: the key, the context menu, Shift+Insert or the middle button.
    pasteFrom(m_pasteMode);
}

void FormulaTextView::pasteFrom(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    const QPointer<FormulaTextView> self(this);
    // The picture handler reads the clipboard: a paste of the selection (the middle
    // button) pastes the selected text, whatever picture the clipboard holds.
    if (mode == QClipboard::Clipboard && imagePasteHandler && imagePasteHandler())
        return;
    // Reading the clipboard may run the event loop (X11 asks the owner), which can replace
    // or delete the clipboard's data and this view with it: take the text in one step, fresh.
    if (!self)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    const QString text = data && data->hasText() ? data->text() : QString();
    if (!self || text.isEmpty())
        return;
    insertPlainText(text);
    ensureCursorVisible();
}

bool FormulaTextView::canInsertFromMimeData(const QMimeData* source) const
{
    if (!source)
        return false;
    // A picture or a picture file dragged here belongs to the window's drop target.
    if (m_dragging)
        return !source->hasImage() && !source->hasUrls() && QPlainTextEdit::canInsertFromMimeData(source);
    // Pasted, a picture goes to the image handler.
    return source->hasImage() || source->hasUrls() || QPlainTextEdit::canInsertFromMimeData(source);
}

void FormulaTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the X11 selection.
    m_pasteMode = event->button() == Qt::MiddleButton ? QClipboard::Selection : QClipboard::Clipboard;
    QPlainTextEdit::mouseReleaseEvent(event);
    m_pasteMode = QClipboard::Clipboard;
}

void FormulaTextView::dragEnterEvent(QDragEnterEvent* event)
{
    m_dragging = true;
    QPlainTextEdit::dragEnterEvent(event);
    m_dragging = false;
}

void FormulaTextView::dragMoveEvent(QDragMoveEvent* event)
{
    m_dragging = true;
    QPlainTextEdit::dragMoveEvent(event);
    m_dragging = false;
}

void FormulaTextView::dropEvent(QDropEvent* event)
{
    m_dragging = true;
    m_dropping = true;
    QPlainTextEdit::dropEvent(event);
    m_dropping = false;
    m_dragging = false;
}
