#pragma once

#include "editing/FormulaCheck.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ActionButton;
class AppModel;
class ElidedLabel;
class FormulaEditorController;
class IssueLine;
class LaTeXTextEditor;
class QHBoxLayout;
class QLabel;

// The editing half of the main window: the LaTeX text view bound to the model's LaTeX, a
// hint while it is empty, and a footer with the palette switch, the handwriting button, six
// quick templates and a status line: the first problem in the LaTeX (a click selects it),
// else the caret-stop hint, else the character count. Where the footer is short of room the
// quick templates give way to the status line.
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
    ActionButton* paletteSwitch() const { return m_paletteSwitch; }
    ActionButton* handwritingButton() const { return m_handwriting; }
    const QList<ActionButton*>& quickButtons() const { return m_quickButtons; }
    // The status line: the finding, or the plain line of the hint or the count.
    IssueLine* issueLine() const { return m_issue; }
    ElidedLabel* statusText() const { return m_statusText; }

    // The handwriting pad: the button shows once something can open it.
    void setHandwritingHandler(std::function<void()> open);

    // The status line's text as shown now (the finding, the hint or the count).
    QString statusLine() const;

    // The editor's stops and the footer's, in the order Tab visits them.
    QList<QWidget*> tabStops() const;

signals:
    // The footer's palette switch is about to flip the palette, which comes or goes with
    // motion (other ways of switching it do not move).
    void paletteMotionRequested();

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
    void fitFooter();

    AppModel& m_model;
    QPointer<FormulaEditorController> m_controller;
    LaTeXTextEditor* m_editor = nullptr;
    QLabel* m_hint = nullptr;
    ActionButton* m_paletteSwitch = nullptr;
    ActionButton* m_handwriting = nullptr;
    QWidget* m_footer = nullptr;
    QHBoxLayout* m_footerRow = nullptr;
    QWidget* m_templateRule = nullptr;
    QList<ActionButton*> m_quickButtons;
    IssueLine* m_issue = nullptr;
    ElidedLabel* m_statusText = nullptr;
    std::function<void()> m_openHandwriting;
    std::optional<FormulaIssue> m_firstIssue;
};
