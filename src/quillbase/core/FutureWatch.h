#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <optional>
#include <utility>

// Calls `handler` with the finished future on the context's thread, unless the context is
// gone by then. Unlike a continuation, a cancelled future reaches the handler too.
template <typename T, typename F>
void whenFinished(QObject* context, const QFuture<T>& future, F handler)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handler = std::move(handler)]() mutable {
                         watcher->deleteLater();
                         handler(watcher->future());
                     });
    watcher->setFuture(future);
}

// The future's result; nothing when it was cancelled or gave none.
template <typename T>
std::optional<T> resultOf(const QFuture<T>& future)
{
    if (future.isCanceled() || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}
