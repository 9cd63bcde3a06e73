#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO that nobody writes, for code that must never wait on one. Should the code under
// test open it blocking after all, a helper thread opens the writing end after a bound, so
// the test ends with a failure (waitedOn()) instead of hanging.
class UnwrittenFifo
{
public:
    explicit UnwrittenFifo(const QString& path) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_EQ(::mkfifo(m_path.constData(), 0600), 0) << m_path.constData();
        m_helper = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, std::chrono::seconds(10), [this] { return m_stopped; }))
                return;
            // Succeeds only while a reader is stuck in its open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_waitedOn = true;
                ::close(fd);
            }
        });
    }
    ~UnwrittenFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_stop.notify_all();
        m_helper.join();
    }
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    // Someone opened the FIFO and waited until the helper released it.
    bool waitedOn() const { return m_waitedOn; }

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopped = false;
    std::atomic<bool> m_waitedOn = false;
    std::thread m_helper;
};
