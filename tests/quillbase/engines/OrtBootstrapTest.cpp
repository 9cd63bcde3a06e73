// The binding's one-time bootstrap, in a process that starts unbound. One test on purpose:
// its steps depend on the process-wide state the previous ones left.
#include "OrtTestSupport.h"
#include "engines/OrtSession.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <barrier>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Points HOME, XDG_CACHE_HOME and TMPDIR somewhere else while it lives.
class RedirectedHome
{
public:
    explicit RedirectedHome(const QString& folder)
    {
        for (const char* name : kNames) {
            m_saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qputenv(name, folder.toLocal8Bit());
        }
    }
    ~RedirectedHome()
    {
        for (int i = 0; i < 3; ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"HOME", "XDG_CACHE_HOME", "TMPDIR"};
    QList<std::optional<QByteArray>> m_saved;
};

QStringList contents(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

} // namespace

TEST(OrtBootstrap, FailsOverEveryMissingPathThenBindsOnceWithoutTelemetry)
{
    // Five missing paths: every one is tried, the error counts them.
    QStringList missing;
    for (int i = 1; i <= 5; ++i)
        missing.append(QStringLiteral("/nonexistent/%1/libonnxruntime.so.1").arg(i));
    auto failed = OrtSession::bootstrap(missing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), OrtError::Kind::libraryMissing);
    EXPECT_EQ(failed.error().triedPaths(), missing);
    EXPECT_EQ(failed.error().errorDescription(), QStringLiteral("找不到 ONNX Runtime 动态库（已尝试 5 个位置）"));

    // Libraries that open but cannot serve count as missing too; nothing is remembered.
    const QStringList broken = {QStringLiteral(FAKE_ORT_NO_SYMBOL), QStringLiteral(FAKE_ORT_OLD),
                                QStringLiteral(FAKE_ORT_ENV_FAILS)};
    failed = OrtSession::bootstrap(broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().triedPaths(), broken);
    failed = OrtSession::bootstrap(QStringList{});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().errorDescription(), QStringLiteral("找不到 ONNX Runtime 动态库（已尝试 0 个位置）"));

    // The first good candidate binds, and only once however many threads race for it. The
    // home stays empty: this runtime build would otherwise write a device id and a database
    // under the cache folder and a log in TMPDIR, whatever ORT_DISABLE_TELEMETRY said before.
    const QString model = OrtTest::kindsModel();
    const QString good = OrtTest::libraryPath();
    const QStringList candidates = {missing[0], QStringLiteral(FAKE_ORT_NO_BASE), good, QStringLiteral(FAKE_ORT_OLD)};
    QTemporaryDir sealed(TestEnvironment::root() + QStringLiteral("/sealed-XXXXXX"));
    ASSERT_TRUE(sealed.isValid());
    {
        const RedirectedHome redirected(sealed.path());
        qputenv("ORT_DISABLE_TELEMETRY", "0");

        constexpr int racers = 6;
        std::barrier start(racers);
        QList<QString> results(racers);
        std::vector<std::thread> threads;
        for (int i = 0; i < racers; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                const auto bound = OrtSession::bootstrap(candidates);
                results[i] = bound ? *bound : bound.error().errorDescription();
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(results.count(good), 1) << results.join(", ").toStdString();
        EXPECT_EQ(results.count(QStringLiteral("已加载")), racers - 1);
        EXPECT_EQ(qgetenv("ORT_DISABLE_TELEMETRY"), "1");

        {
            auto session = OrtSession::create(model, 1);
            ASSERT_TRUE(session) << session.error().errorDescription().toStdString();
            const auto out = session->run({{"x", OrtTensor::withFloats({1, 1}, {1})},
                                           {"ids", OrtTensor::withInt64s({1}, {1})},
                                           {"mask", OrtTensor::withBools({1}, {true})}});
            ASSERT_TRUE(out) << out.error().errorDescription().toStdString();
        }
        // The runtime writes from its own threads too: the session's end has joined them,
        // so whatever they would write is written by now.
        const QStringList written = contents(sealed.path());
        EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char('\n')).toStdString();
    }

    // Bound: every later call answers "已加载" without asking the shim, whatever the list (the
    // shim would report an empty list as missing and a bound library as the path it was given).
    for (const std::optional<QStringList>& paths :
         {std::optional<QStringList>(), std::optional(QStringList{}), std::optional(QStringList{FAKE_ORT_ENV_FAILS}),
          std::optional(missing)}) {
        const auto again = OrtSession::bootstrap(paths);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, QStringLiteral("已加载"));
    }
}
