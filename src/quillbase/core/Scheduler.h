#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Time as the program's timed steps see it: a monotonic clock and one-shot delays. The
// standard one is the steady clock and Qt's timers; tests give one they step by hand, so
// debounces and waits are checked without sleeping.
class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // The process-wide standard scheduler.
    static Scheduler& standard();

    // Monotonic time; only differences mean anything.
    virtual std::chrono::milliseconds now() const;
    // Runs `step` once on `context`'s thread after `delay`, unless `context` is gone first.
    virtual void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step);
};
