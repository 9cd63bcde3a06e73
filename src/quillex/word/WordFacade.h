#pragma once

#include "core/Expected.h"
#include "core/PreviewStyle.h"
#include "word/WordBridge.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class WordHost;

// The Word side of the application's Word operations: the Word bridge with its script
// runner, and Word as an application (WordHost). The add-in exchange (prebuilt package,
// write-back, watcher, tab requests, numbering panel) still answers as on a machine
// without the add-in. Main thread only, except where a member says otherwise; subclass
// to play Word in tests.
class WordFacade
{
public:
    // Without a runner the standard one (QUILLEX_OSASCRIPT, else osascript); without a
    // host WordHost::shared().
    explicit WordFacade(std::shared_ptr<const ScriptRunner> runner = nullptr, WordHost* host = nullptr);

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

    virtual ~WordFacade();

    WordHost& host() const { return *m_host; }

    // Inserts a written insert package at Word's selection: the number of documents open
    // before. Blocks until Word answers (bounded by the runner's watchdog); any thread.
    virtual Expected<qint64, WordBridge::BridgeError> insertPackage(const QString& path) const;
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

    // What the application delegate asks of Word. The double-click watcher does not start
    // (one log line), and Word tab requests that need the add-in answer with the status a
    // missing add-in file gives.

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

    // The developer operations of the launch hooks and the read-back of a formula picture;
    // each runs a script, logs its outcome and blocks until Word answers; any thread.
    virtual QString saveActiveDocumentCopy(const QString& path) const;
    virtual bool runMacro(const QString& name) const;
    virtual bool recompileMacroDocument(const QString& source, const QString& target) const;
    virtual QString probeSelection() const;
    virtual std::optional<QString> selectedFormulaLatex() const;

private:
    std::shared_ptr<const ScriptRunner> m_runner;
    WordHost* m_host;
    bool m_loggedUntrusted = false;
};
