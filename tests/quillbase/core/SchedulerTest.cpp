#include "core/Scheduler.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

TEST(SchedulerTest, StepsRunInTurnAndNeverAfterTheirContextIsGone)
{
    Scheduler& scheduler = Scheduler::standard();
    QObject owner;
    auto doomed = std::make_unique<QObject>();
    QStringList ran;
    scheduler.after(30ms, &owner, [&] { ran << QStringLiteral("late"); });
    scheduler.after(0ms, doomed.get(), [&] { ran << QStringLiteral("doomed"); });
    scheduler.after(0ms, &owner, [&] { ran << QStringLiteral("early"); });
    doomed.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.contains(QStringLiteral("late")); }, 5000));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
}

TEST(SchedulerTest, TheClockIsTheMonotonicOne)
{
    // Wall-clock time can jump (a corrected clock); gaps measured on it could come out
    // negative or huge. The scheduler's clock reads as the steady clock does.
    using namespace std::chrono;
    const auto steady = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    const auto now = Scheduler::standard().now();
    const auto wall = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    EXPECT_GE(now, steady);
    EXPECT_LT(now - steady, std::chrono::abs(wall - now));
    EXPECT_GE(Scheduler::standard().now(), now);
}
