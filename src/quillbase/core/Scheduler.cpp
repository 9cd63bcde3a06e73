#include "core/Scheduler.h"

#include <QTimer>

Scheduler& Scheduler::standard()
{
    static Scheduler scheduler;
    return scheduler;
}

std::chrono::milliseconds Scheduler::now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void Scheduler::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> step)
{
    // Precise: a coarse timer may fire a few percent early.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(step));
}
