/*
 * A click passes the cheap tests in handleMouseDown(), waits in the scheduler, becomes a query,
 * and ends in onFormulaDoubleClick or in a check that the mouse source is still on. start() and
 * stop() keep m_listening in step with the source, and reenableIfSwitchedOff() acts only while it
 * is set. m_lastTrigger and m_queryInFlight together hold back a new query while an earlier one is
 * pending.
 */
#include "word/DoubleClickWatcher.h"

#include "core/FutureWatch.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "core/UserDefaults.h"
#include "word/AccessibilityProbe.h"
#include "word/GlobalMouseSource.h"
#include "word/WordFacade.h"
#include "word/WordHost.h"

#include <QPointer>

DoubleClickWatcher::DoubleClickWatcher(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts))
{
}

DoubleClickWatcher::~DoubleClickWatcher()
{
    stop();
}

DoubleClickWatcher& DoubleClickWatcher::shared()
{
    return WordFacade::shared()->doubleClickWatcher();
}

void DoubleClickWatcher::start()
{
    if (m_listening)
        return;
    if (!isEnabled()) {
        if (!m_loggedDisabled) {
            m_loggedDisabled = true;
            WordBridge::log(QStringLiteral("双击监听：设置里没开，跳过（Word 选项卡按钮照常可用）"));
        }
        return;
    }
    if (!m_parts.trust.isTrusted()) {
        if (!m_loggedUntrusted) {
            m_loggedUntrusted = true;
            WordBridge::log(QStringLiteral("双击监听：没有辅助功能授权，先不装"));
        }
        return;
    }
    // The source is only referenced, so it may keep these callbacks longer than the watcher lives;
    // the guard then turns them into no-ops.
    const QPointer<DoubleClickWatcher> self(this);
    const bool started = m_parts.mouse.start(
        [self](int clickState) {
            if (self)
                self->handleMouseDown(clickState);
        },
        [self] {
            if (self)
                self->reenableIfSwitchedOff();
        });
    if (!started) {
        WordBridge::log(QStringLiteral("双击监听：tap 创建失败（通常是辅助功能没授权）"));
        return;
    }
    m_listening = true;
    WordBridge::log(QStringLiteral("双击监听已启动"));
}

void DoubleClickWatcher::stop()
{
    if (!m_listening)
        return;
    m_parts.mouse.stop();
    m_listening = false;
}

void DoubleClickWatcher::handleMouseDown(int clickState)
{
    // The click count first: most clicks end here without asking who is in front.
    if (clickState != acceptedClickState)
        return;
    if (!m_parts.host.isFrontmost())
        return;
    // After a double click accepted at 1000 ms, one at 1450 is dropped and one at 1451 passes,
    // unless a query still runs. A dropped click leaves m_lastTrigger alone.
    const std::chrono::milliseconds now = m_parts.scheduler.now();
    if ((m_lastTrigger && now - *m_lastTrigger <= minimumGap) || m_queryInFlight)
        return;
    m_lastTrigger = now;
    m_parts.scheduler.after(settleDelay, this, [this] {
        // Set only now: during the settle delay of 120 ms the longer minimum gap of 450 ms does
        // the blocking.
        m_queryInFlight = true;
        whenFinished(this, m_parts.query(), [this](const QFuture<std::optional<QString>>& done) {
            m_queryInFlight = false;
            // Two layers of optional become one, so a missing result and an answer without LaTeX
            // take the same path.
            const std::optional<QString> latex = resultOf(done).value_or(std::nullopt);
            if (latex && !latex->isEmpty()) {
                if (onFormulaDoubleClick)
                    onFormulaDoubleClick(*latex);
                return;
            }
            reenableIfSwitchedOff();
        });
    });
}

void DoubleClickWatcher::reenableIfSwitchedOff()
{
    if (!m_listening || m_parts.mouse.isEnabled())
        return;
    m_parts.mouse.enable();
    WordBridge::log(QStringLiteral("双击监听：被系统关掉了，已重新打开"));
}

bool DoubleClickWatcher::isEnabled() const
{
    // A stored "on" does not stand in for the trust: start() tests that separately.
    return m_parts.defaults.boolean(settingKey).value_or(m_parts.trust.isTrusted());
}

void DoubleClickWatcher::setEnabled(bool on)
{
    m_parts.defaults.setBool(settingKey, on);
    if (!on) {
        stop();
        return;
    }
    m_parts.trust.requestTrust();
    start();
}
