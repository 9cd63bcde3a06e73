#pragma once

#include <QFuture>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>

// Waits (running the event loop) until the future is done; false on time-out.
template <typename T>
bool waitFor(const QFuture<T>& future, int ms = 15000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

// Runs a script in the page's main world and waits for its value.
inline QVariant evaluate(QWebEnginePage* page, const QString& script, int ms = 5000)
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

// Polls a script until it gives true.
inline bool waitForScript(QWebEnginePage* page, const QString& condition, int ms = 8000)
{
    return QTest::qWaitFor([&] { return evaluate(page, condition).toBool(); }, ms);
}
