#pragma once

#include "core/Expected.h"
#include "word/WordBridge.h"
#include "word/WordHandoff.h"
#include "word/WordNudge.h"

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

class AccessibilityProbe;
class DoubleClickWatcher;
class GlobalMouseSource;
class KeyNudger;
class NumberingPanelController;
class Scheduler;
class UserDefaults;
class WordHost;

// Everything the Word operations reach outside the program: Word through the bridge and
// its script runner, Word as an application (WordHost), the desktop's trust, key presses
// and session-wide mouse clicks, the clock, and the user defaults; plus the process-wide
// Word services made over them (the double-click watcher, the numbering panel). Tests give
// their own parts. Main thread only, except where a member says otherwise.
class WordFacade
{
public:
    // The desktop around Word. Members left empty take the standard ones.
    struct Desktop
    {
        AccessibilityProbe* accessibility = nullptr;
        KeyNudger* keys = nullptr;
        GlobalMouseSource* mouse = nullptr;
        Scheduler* scheduler = nullptr;
        UserDefaults* defaults = nullptr;
    };

    // Without a runner the standard one (QUILLEX_OSASCRIPT, else osascript); without a
    // host WordHost::shared().
    explicit WordFacade(std::shared_ptr<const ScriptRunner> runner = nullptr, WordHost* host = nullptr);
    WordFacade(std::shared_ptr<const ScriptRunner> runner, WordHost* host, Desktop desktop);
    WordFacade(const WordFacade&) = delete;
    WordFacade& operator=(const WordFacade&) = delete;
    virtual ~WordFacade();

    // The process's standard facade, made on first use on the main thread; never released.
    static std::shared_ptr<WordFacade> shared();

    WordHost& host() const { return *m_host; }
    AccessibilityProbe& accessibility() const { return *m_desktop.accessibility; }
    KeyNudger& keys() const { return *m_desktop.keys; }
    GlobalMouseSource& mouse() const { return *m_desktop.mouse; }
    Scheduler& scheduler() const { return *m_desktop.scheduler; }
    UserDefaults& defaults() const { return *m_desktop.defaults; }

    // The exchange-folder operations, with Word's presence taken from host().
    WordHandoff handoff() const { return WordHandoff(*m_host); }
    WordNudge nudge() const { return WordNudge(*m_desktop.accessibility, *m_desktop.keys); }

    // Made on first use over these parts.
    DoubleClickWatcher& doubleClickWatcher();
    NumberingPanelController& numberingPanel();

    // Inserts a written insert package at Word's selection: the number of documents open
    // before. Blocks until Word answers (bounded by the runner's watchdog); any thread.
    virtual Expected<qint64, WordBridge::BridgeError> insertPackage(const QString& path) const;

    // The LaTeX behind the formula picture at Word's selection, asked on the thread pool
    // (Word may take up to its script's time limit to answer).
    QFuture<std::optional<QString>> askSelectedFormulaLatex() const;

    // The developer operations of the launch hooks and the read-back of a formula picture;
    // each runs a script, logs its outcome and blocks until Word answers; any thread.
    QString saveActiveDocumentCopy(const QString& path) const;
    bool runMacro(const QString& name) const;
    bool recompileMacroDocument(const QString& source, const QString& target) const;
    QString probeSelection() const;
    std::optional<QString> selectedFormulaLatex() const;

private:
    std::shared_ptr<const ScriptRunner> m_runner;
    WordHost* m_host;
    Desktop m_desktop;
    std::unique_ptr<DoubleClickWatcher> m_watcher;
    std::unique_ptr<NumberingPanelController> m_numberingPanel;
};
