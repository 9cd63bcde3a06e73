#include "TestEnvironment.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* rootDir()
{
    // Lives for the whole process; removed when the test program exits normally.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillex-test-XXXXXX"));
        if (!dir->isValid()) {
            std::fprintf(stderr, "cannot create the test home\n");
            std::abort();
        }
    }
    return dir.get();
}

QString sub(const char* name)
{
    const QString path = rootDir()->path() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(path);
    return path;
}

void setEnv(const char* name, const QString& value)
{
    qputenv(name, value.toLocal8Bit());
}

} // namespace

void TestEnvironment::isolate()
{
    setEnv("HOME", sub("home"));
    setEnv("XDG_CONFIG_HOME", sub("home/.config"));
    setEnv("XDG_DATA_HOME", sub("home/.local/share"));
    setEnv("XDG_CACHE_HOME", sub("home/.cache"));
    setEnv("XDG_STATE_HOME", sub("home/.local/state"));
    setEnv("QUILLEX_STATE_DIR", sub("state"));
    setEnv("QUILLEX_MODEL_DIR", sub("models"));
    // Last, so the folders above are made under the original temporary folder.
    setEnv("TMPDIR", sub("tmp"));
    // A developer's own settings must not leak into expectations.
    qunsetenv("QUILLEX_ORT_LIB");
    qunsetenv("QUILLEX_MODEL_BASE_URL");
    qunsetenv("LANGUAGE");
    // Tests drive Word only through the fake tool they choose, never a real one.
    setEnv("QUILLEX_OSASCRIPT", root() + QStringLiteral("/no-osascript"));
    qunsetenv("QUILLEX_WORD_RUNNING");
}

QString TestEnvironment::root() { return rootDir()->path(); }
QString TestEnvironment::home() { return sub("home"); }
QString TestEnvironment::stateDir() { return sub("state"); }
QString TestEnvironment::modelDir() { return sub("models"); }
QString TestEnvironment::configDir() { return sub("home/.config"); }
QString TestEnvironment::dataDir() { return sub("home/.local/share"); }
QString TestEnvironment::cacheDir() { return sub("home/.cache"); }
QString TestEnvironment::logStateDir() { return sub("home/.local/state"); }
QString TestEnvironment::sourceDir() { return QStringLiteral(QUILLEX_TEST_SOURCE_DIR); }
QString TestEnvironment::binaryDir() { return QStringLiteral(QUILLEX_TEST_BINARY_DIR); }
