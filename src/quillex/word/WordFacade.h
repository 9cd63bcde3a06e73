#pragma once

#include "core/Expected.h"
#include "core/PreviewStyle.h"

#include <QFuture>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The Word side of the application model's Word operations. This build carries no Word
// bridge: every answer is the one the Word integration gives on a machine without Word
// (insertion fails with the "Word not installed" text, nothing is published or handed
// back). Main thread only; subclass to put a real bridge behind the model.
class WordFacade
{
public:
    // What shapes the insert package of the current formula.
    struct Formula
    {
        QString latex;
        PreviewStyle style;
        bool display = false;
        std::optional<bool> roundTrip;   // none: the setting decides
        std::optional<QUuid> historyID;
        QString engine;
    };

    // Why an insertion failed, as the user reads it.
    struct Failure
    {
        QString description;
    };

    virtual ~WordFacade() = default;

    // Puts the formula at Word's selection; the status text on success.
    virtual QFuture<Expected<QString, Failure>> insert(const Formula& formula);
    // Rebuilds the add-in's prebuilt insert package; called only while the add-in is
    // recorded as installed.
    virtual void publish(const Formula& formula);
    // Turns the published package into the pending write-back; false when there is none.
    virtual bool promoteToPending();
    // Brings Word to the front and nudges its selection so that the add-in acts.
    virtual void returnToWord();
    // Removes the prebuilt package and the pending write-back from the add-in exchange
    // folder; does nothing unless the add-in is recorded as installed.
    virtual void clearHandoff();

    // What the application delegate asks of Word. Without Word: the double-click watcher
    // does not start (one log line), Word is never running and never activated, the
    // developer operations of the launch hooks log their failure, and Word tab requests
    // that need Word or its add-in answer with the status a missing add-in file gives.

    // Starts the double-click watcher; it calls `onFormulaDoubleClick` on the main thread
    // with a non-empty LaTeX text. Logs once why it cannot start.
    virtual void startDoubleClickWatcher(std::function<void(const QString& latex)> onFormulaDoubleClick);
    virtual bool isDoubleClickWatcherRunning() const;
    // Whether the desktop lets the program watch Word's clicks (Accessibility).
    virtual bool isAccessibilityTrusted() const;
    // Calls `onActivated` whenever Word becomes the active application.
    virtual void observeWordActivation(std::function<void()> onActivated);
    virtual bool isWordRunning() const;
    // Shows the equation-numbering panel.
    virtual void presentNumberingPanel();
    // The Word tab requests that read Word's selection: "/edit-latex", "/copy-latex",
    // "/to-tex", "/to-mathml". Returns the status line to show.
    virtual QString ribbonRequest(const QString& command);

    // The developer operations of the launch hooks; each logs its outcome.
    virtual QString saveActiveDocumentCopy(const QString& path);
    virtual bool runMacro(const QString& name);
    virtual bool recompileMacroDocument(const QString& source, const QString& target);
    virtual QString probeSelection();
    virtual std::optional<QString> selectedFormulaLatex();

private:
    bool m_loggedUntrusted = false;
};
