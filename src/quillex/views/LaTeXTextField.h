#pragma once

#include <QPlainTextEdit>

// The plain LaTeX text field of the main view. Two things a bare QPlainTextEdit gets wrong:
// - Qt 6.4 crashes pasting clipboard data that offers no format at all (an empty clipboard
//   on X11): QWidgetTextControl::insertFromMimeData reads the first format unchecked.
//   Every paste road (keys, menu, middle click, drop) ends in insertFromMimeData, so the
//   check sits there.
// - Wrapping at word boundaries "or anywhere" costs time quadratic in the length of a run
//   without a break opportunity (each line searches the rest of the run for a boundary
//   first): one 1 MB line took 21 s to lay out. Texts with such long lines wrap anywhere,
//   which is linear. Every layout of a line is still linear in its length (a keystroke
//   lays out its whole line again), so a long line is laid out as few times as possible.
class LaTeXTextField : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Longest line that still wraps at word boundaries.
    static constexpr qsizetype longLine = 20000;

    explicit LaTeXTextField(QWidget* parent = nullptr);

    // Replaces the whole text, choosing the wrap mode first.
    void setText(const QString& text);

    // The wrap mode for `text`: word boundaries unless a line is longer than longLine.
    static QTextOption::WrapMode wrapModeFor(QStringView text);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void followWrapMode(QStringView text);
};
