#pragma once

#include "core/HeapTrim.h"

#include <QClipboard>
#include <QPlainTextEdit>

#include <functional>
#include <optional>

class QCompleter;
class QStringListModel;
class QTextBlock;

// The LaTeX text view: a plain-text code editor (monospaced, no substitutions) that gives Tab
// to the caret stops first, offers every clipboard paste to a picture handler first,
// completes the LaTeX command before the caret on Ctrl+Space, and asks for the find row on
// Ctrl+F.
class FormulaTextView : public QPlainTextEdit
{
    Q_OBJECT

public:
    // A single line longer than this wraps anywhere: breaking it at word boundaries costs
    // Qt's layout time that grows with the square of the line.
    static constexpr qsizetype longLine = 10000;
    // A text longer than this, set before the view was first painted, is put in only after
    // that paint: its layout takes a second for every ten million characters, and the
    // window shows first. Until then text() answers with it and any input puts it in.
    static constexpr qsizetype deferredText = 100000;
    // While the text is longer than this, the heap keeps what each edit's layout frees.
    static constexpr qsizetype heldHeap = 100000;
    // What Qt's layout of a line takes a character (attributes, clusters, glyphs), rounded up.
    static constexpr std::size_t layoutBytesPerChar = 36;

    explicit FormulaTextView(QWidget* parent = nullptr);
    ~FormulaTextView() override;

    // Asked on Tab without modifiers; true means the key was used.
    std::function<bool()> placeholderHandler;
    // Asked before every paste from the clipboard (not the selection); true means the
    // clipboard held a picture and was taken.
    std::function<bool()> imagePasteHandler;

    // The text as the editor holds it: line breaks as "\n", everything else as typed
    // (non-breaking spaces included).
    QString text() const;
    // The text between two positions, in the same form.
    QString text(int from, int to) const;
    // Replaces the whole text, not undoable, laying a long line out only once.
    void setText(const QString& text);
    // Puts a text held back until the first paint into the view now (nothing when none is).
    void flushPendingText();
    bool hasPendingText() const { return m_pendingText.has_value(); }

    QCompleter* completer() const { return m_completer; }
    // Opens the completion list for the LaTeX command before the caret; false when no
    // catalogue command fits (this desktop has no word list to fall back on).
    bool complete();

    // Pastes from the clipboard (or the X11 selection) as the Paste key does.
    void pasteFrom(QClipboard::Mode mode);

signals:
    void findRequested();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void insertCompletion(const QString& command);
    void refreshCompletion();
    void chooseWrapMode(bool anywhere);
    void contentsChanged(int from, int removed, int added);
    void replaceWhole(const QString& text);
    void keepLongLayout(const QTextBlock& block);

    QCompleter* m_completer = nullptr;
    QStringListModel* m_completions = nullptr;
    bool m_dragging = false;
    bool m_dropping = false;
    bool m_replacing = false;
    QClipboard::Mode m_pasteMode = QClipboard::Clipboard;
    bool m_painted = false;
    std::optional<QString> m_pendingText;
    std::optional<HeapTrim::Hold> m_heapHold;
    std::size_t m_heapToPrepare = 0;
};
