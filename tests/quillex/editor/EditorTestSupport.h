/*
 * Puts a formula text editor and its controller in a real, shown window, so that tests can send
 * key events and read back text and caret. The constructor fixes the shared interface language
 * before any widget exists, then waits for the window to become active.
 */
#pragma once

#include "QStringPrinter.h"
#include "editor/FormulaEditorController.h"
#include "editor/FormulaTextView.h"
#include "editor/LaTeXTextEditor.h"
#include "stores/L10nSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

// A shown window holding a LaTeX editor attached to its own controller.
class EditorWindow
{
public:
    EditorWindow()
        : window(std::make_unique<QWidget>())
    {
        L10nSettings::shared().setSelection(AppLanguage::zhHans);
        controller = new FormulaEditorController(window.get());
        editor = new LaTeXTextEditor(*controller, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(editor);
        window->resize(480, 300);
        window->show();
        QApplication::setActiveWindow(window.get());
        std::ignore = QTest::qWaitForWindowActive(window.get());
    }

    FormulaTextView* view() const { return editor->textView(); }

    // Without an anchor nothing is selected. With one, the first move sets both ends and the
    // second only the caret: setCaret(5, 2) selects 2 to 5, caret at 5.
    void setCaret(int position, int anchor = -1) const
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    int caret() const { return view()->textCursor().position(); }

    // Parent of the two objects below, which go with it; a test may delete either one earlier.
    std::unique_ptr<QWidget> window;
    FormulaEditorController* controller = nullptr;
    LaTeXTextEditor* editor = nullptr;
};

// The interface language switched as the settings do it (views hear the change), back to
// Chinese at the end.
class InterfaceLanguage
{
public:
    explicit InterfaceLanguage(AppLanguage language) { L10nSettings::shared().setSelection(language); }
    ~InterfaceLanguage() { L10nSettings::shared().setSelection(AppLanguage::zhHans); }
    // A copy's destructor would switch the language back too early.
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;
};
