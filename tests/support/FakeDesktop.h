#pragma once

#include "core/Scheduler.h"
#include "word/AccessibilityProbe.h"
#include "word/GlobalMouseSource.h"
#include "word/KeyNudger.h"
#include "word/WordHost.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>

// The desktop around Word, played by the test: a clock it steps by hand, the desktop's
// trust, key presses and session-wide clicks, and Word as an application.

// Time stands still until advance() moves it; steps then run in the order they fall due.
class ManualScheduler : public Scheduler
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step) override
    {
        m_steps.append({m_now + delay, m_serial++, QPointer<QObject>(context), std::move(step)});
    }

    // Moves the clock forward, running every step that falls due on the way (also those
    // scheduled meanwhile), each at its own time.
    void advance(std::chrono::milliseconds by)
    {
        const std::chrono::milliseconds target = m_now + by;
        for (;;) {
            const auto next = std::min_element(m_steps.begin(), m_steps.end(), [](const Step& a, const Step& b) {
                return a.due != b.due ? a.due < b.due : a.serial < b.serial;
            });
            if (next == m_steps.end() || next->due > target)
                break;
            const Step step = *next;
            m_steps.erase(next);
            m_now = step.due;
            if (step.context)
                step.run();
        }
        m_now = target;
    }

    int pending() const { return int(m_steps.size()); }

private:
    struct Step
    {
        std::chrono::milliseconds due;
        quint64 serial;
        QPointer<QObject> context;
        std::function<void()> run;
    };

    std::chrono::milliseconds m_now{0};
    quint64 m_serial = 0;
    QList<Step> m_steps;
};

class FakeAccessibility : public AccessibilityProbe
{
public:
    bool isTrusted() const override { return trusted; }
    bool requestTrust() override
    {
        ++requests;
        return trusted;
    }

    bool trusted = false;
    int requests = 0;
};

// Records every key event with the time it was posted.
class RecordingKeyNudger : public KeyNudger
{
public:
    struct Event
    {
        std::chrono::milliseconds at;
        int keyCode;
        bool down;
        bool operator==(const Event&) const = default;
    };

    explicit RecordingKeyNudger(const Scheduler& clock) : m_clock(clock) {}

    bool openSource() override { return sourceAvailable; }
    bool post(int keyCode, bool keyDown) override
    {
        events.append({m_clock.now(), keyCode, keyDown});
        return true;
    }

    // The times at which a right-then-left pair began.
    QList<std::chrono::milliseconds> nudgeTimes() const
    {
        QList<std::chrono::milliseconds> times;
        for (qsizetype i = 0; i < events.size(); i += 4)
            times.append(events[i].at);
        return times;
    }

    bool sourceAvailable = true;
    QList<Event> events;

private:
    const Scheduler& m_clock;
};

// A listener the test feeds with clicks.
class FakeMouseSource : public GlobalMouseSource
{
public:
    bool start(std::function<void(int)> onMouseDown, std::function<void()> onDisabledBySystem) override
    {
        ++starts;
        if (!allowStart)
            return false;
        m_onMouseDown = std::move(onMouseDown);
        m_onDisabled = std::move(onDisabledBySystem);
        m_installed = true;
        m_enabled = true;
        return true;
    }
    void stop() override
    {
        ++stops;
        m_installed = false;
        m_onMouseDown = {};
        m_onDisabled = {};
    }
    bool isInstalled() const override { return m_installed; }
    bool isEnabled() const override { return m_installed && m_enabled; }
    void enable() override { m_enabled = true; }

    void click(int clickState)
    {
        if (m_installed && m_enabled && m_onMouseDown)
            m_onMouseDown(clickState);
    }
    // The desktop switches the listener off and says so.
    void switchOff(bool announce = true)
    {
        m_enabled = false;
        if (announce && m_onDisabled)
            m_onDisabled();
    }

    bool allowStart = true;
    int starts = 0;
    int stops = 0;

private:
    std::function<void(int)> m_onMouseDown;
    std::function<void()> m_onDisabled;
    bool m_installed = false;
    bool m_enabled = false;
};

// Word as an application, running or not, in front or not; activations are counted.
class FakeWordHost : public WordHost
{
public:
    explicit FakeWordHost(const Scheduler& clock) : m_clock(clock) {}

    bool isInstalled() const override { return true; }
    bool isRunning() const override { return running; }
    bool isFrontmost() const override { return frontmost; }
    void activate() override { activations.append(m_clock.now()); }

    bool running = true;
    bool frontmost = true;
    QList<std::chrono::milliseconds> activations;

private:
    const Scheduler& m_clock;
};
