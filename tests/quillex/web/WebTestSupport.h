#pragma once

#include <QFuture>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

// Bound of the waits below. It only ends a hung test: a cold page on a busy machine takes
// many seconds, and nothing waited for here is expected not to happen.
constexpr int webHungMs = 90000;

// Waits (running the event loop) until the future is done; false on time-out.
template <typename T>
bool waitFor(const QFuture<T>& future, int ms = webHungMs)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// Runs a script in the page's main world and waits for its value.
inline QVariant evaluate(QWebEnginePage* page, const QString& script, int ms = webHungMs)
{
    auto done = std::make_shared<bool>(false);
    auto value = std::make_shared<QVariant>();
    page->runJavaScript(script, 0, [done, value](const QVariant& v) {
        *value = v;
        *done = true;
    });
    (void)QTest::qWaitFor([&] { return *done; }, ms);
    return *value;
}

// Polls a script until it gives true. Each try waits less than the whole: an answer lost
// with a page that died or reloaded is asked for again.
inline bool waitForScript(QWebEnginePage* page, const QString& condition, int ms = webHungMs)
{
    return QTest::qWaitFor([&] { return evaluate(page, condition, 10000).toBool(); }, ms);
}
