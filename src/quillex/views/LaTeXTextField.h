#pragma once

#include <QPlainTextEdit>

// The plain LaTeX text field of the main view. Qt 6.4 crashes pasting clipboard data that
// offers no format at all (an empty clipboard on X11): QWidgetTextControl::insertFromMimeData
// reads the first format unchecked. Every paste road (keys, menu, middle click, drop) ends in
// insertFromMimeData, so the check sits there.
class LaTeXTextField : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit LaTeXTextField(QWidget* parent = nullptr);

    // Replaces the whole text.
    void setText(const QString& text);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
