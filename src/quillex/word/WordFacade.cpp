/*
 * Settles where each Word dependency comes from, then lends those parts to the bridge calls and to
 * two services built on demand. The constructors replace null parts with the process-wide ones up
 * front, so the header's accessors and the methods here dereference them without checks. Script
 * operations forward to WordBridge with the one runner held here and make their caller wait, apart
 * from askSelectedFormulaLatex, which moves the wait to a pool thread.
 */
#include "word/WordFacade.h"

#include "core/Scheduler.h"
#include "core/UserDefaults.h"
#include "word/AccessibilityProbe.h"
#include "word/GlobalMouseSource.h"
#include "word/KeyNudger.h"
#include "word/DoubleClickWatcher.h"
#include "word/NumberingPanelController.h"
#include "word/ScriptRunner.h"
#include "word/WordHost.h"

#include <QtConcurrent/QtConcurrentRun>

WordFacade::WordFacade(std::shared_ptr<const ScriptRunner> runner, WordHost* host)
    : WordFacade(std::move(runner), host, Desktop())
{
}

WordFacade::WordFacade(std::shared_ptr<const ScriptRunner> runner, WordHost* host, Desktop desktop)
    : m_runner(runner ? std::move(runner) : std::make_shared<const ScriptRunner>()),
      m_host(host ? host : &WordHost::shared()), m_desktop(desktop)
{
    if (!m_desktop.accessibility)
        m_desktop.accessibility = &AccessibilityProbe::shared();
    if (!m_desktop.keys)
        m_desktop.keys = &KeyNudger::shared();
    if (!m_desktop.mouse)
        m_desktop.mouse = &GlobalMouseSource::shared();
    if (!m_desktop.scheduler)
        m_desktop.scheduler = &Scheduler::standard();
    if (!m_desktop.defaults)
        m_desktop.defaults = &UserDefaults::standard();
}

// Defaulted here rather than in the header, where the two services held by unique_ptr are only
// forward-declared and could not be destroyed.
WordFacade::~WordFacade() = default;

std::shared_ptr<WordFacade> WordFacade::shared()
{
    // Its watcher and panel are process-wide services: kept to the very end.
    static auto* facade = new std::shared_ptr<WordFacade>(std::make_shared<WordFacade>());
    return *facade;
}

DoubleClickWatcher& WordFacade::doubleClickWatcher()
{
    if (!m_watcher) {
        // The callback captures this facade, so the watcher must not outlive it; owning the
        // watcher and forbidding copies of the facade keep that true.
        m_watcher = std::make_unique<DoubleClickWatcher>(DoubleClickWatcher::Parts{
            *m_desktop.mouse, *m_host, *m_desktop.accessibility, *m_desktop.defaults, *m_desktop.scheduler,
            [this] { return askSelectedFormulaLatex(); }});
    }
    return *m_watcher;
}

NumberingPanelController& WordFacade::numberingPanel()
{
    if (!m_numberingPanel)
        m_numberingPanel = std::make_unique<NumberingPanelController>(handoff(), nudge(), *m_host);
    return *m_numberingPanel;
}

Expected<qint64, WordBridge::BridgeError> WordFacade::insertPackage(const QString& path) const
{
    return WordBridge::insert(path, *m_runner);
}

QFuture<std::optional<QString>> WordFacade::askSelectedFormulaLatex() const
{
    // The task holds its own share of the runner and does not capture `this`, so the facade may go
    // away while Word is still answering.
    return QtConcurrent::run([runner = m_runner] { return WordBridge::selectedFormulaLatex(*runner); });
}

QString WordFacade::saveActiveDocumentCopy(const QString& path) const
{
    return WordBridge::saveActiveDocumentCopy(path, *m_runner);
}

bool WordFacade::runMacro(const QString& name) const
{
    return WordBridge::runMacro(name, *m_runner);
}

bool WordFacade::recompileMacroDocument(const QString& source, const QString& target) const
{
    return WordBridge::recompileMacroDocument(source, target, *m_runner);
}

QString WordFacade::probeSelection() const
{
    return WordBridge::probeSelection(*m_runner);
}

std::optional<QString> WordFacade::selectedFormulaLatex() const
{
    return WordBridge::selectedFormulaLatex(*m_runner);
}
