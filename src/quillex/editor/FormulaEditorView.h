#pragma once

#include "editing/FormulaCheck.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppModel;
class FormulaEditorController;
class LaTeXTextEditor;
class PaintedButton;
class QLabel;

// The editing half of the main window: the LaTeX text view bound to the model's LaTeX, a
// hint while it is empty, and a footer with the palette switch, the handwriting button, six
// quick templates and a status line: the first problem in the LaTeX (a click selects it),
// else the caret-stop hint, else the character count.
class FormulaEditorView : public QWidget
{
    Q_OBJECT

public:
    struct QuickTemplate
    {
        const char16_t* glyph;
        const char16_t* label; // Chinese, translated for the tooltip
        const char16_t* snippet;
    };
    static const QList<QuickTemplate>& quickTemplates();

    FormulaEditorView(AppModel& model, FormulaEditorController& editor, QWidget* parent = nullptr);

    LaTeXTextEditor* textEditor() const { return m_editor; }
    QLabel* hint() const { return m_hint; }
    PaintedButton* paletteSwitch() const { return m_paletteSwitch; }
    PaintedButton* handwritingButton() const { return m_handwriting; }
    const QList<PaintedButton*>& quickButtons() const { return m_quickButtons; }
    // The status line: the finding button, or the plain line of the hint or the count.
    PaintedButton* issueButton() const { return m_issueButton; }
    QLabel* statusText() const { return m_statusText; }

    // The handwriting pad: the button shows once something can open it.
    void setHandwritingHandler(std::function<void()> open);

    // The status line's text as shown now (the finding, the hint or the count).
    QString statusLine() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showModelLatex();
    void editorEdited(const QString& text);
    void refreshStatus();
    void refreshPaletteSwitch();
    void jumpToIssue();
    void placeHint();
    void retranslate();

    AppModel& m_model;
    QPointer<FormulaEditorController> m_controller;
    LaTeXTextEditor* m_editor = nullptr;
    QLabel* m_hint = nullptr;
    PaintedButton* m_paletteSwitch = nullptr;
    PaintedButton* m_handwriting = nullptr;
    QList<PaintedButton*> m_quickButtons;
    PaintedButton* m_issueButton = nullptr;
    QLabel* m_statusText = nullptr;
    std::function<void()> m_openHandwriting;
    std::optional<FormulaIssue> m_firstIssue;
};
