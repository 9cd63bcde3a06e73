#pragma once

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "word/ScriptRunner.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

// The scripting tool and Word played by tests/support/fake-osascript: tell it what to
// answer, run the code under test with runner(), then read what each call was given.
// Also gives the process a private runtime folder of its own, so insert packages land
// where only this test looks.
class FakeWord
{
public:
    FakeWord()
    {
        qputenv("QUILLEX_FAKE_WORD", QFile::encodeName(m_dir.path()));
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_previousRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                                                                         : std::nullopt;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    }
    ~FakeWord()
    {
        qunsetenv("QUILLEX_FAKE_WORD");
        if (m_previousRuntime)
            qputenv("XDG_RUNTIME_DIR", *m_previousRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    static QString program() { return TestEnvironment::sourceDir() + QStringLiteral("/support/fake-osascript"); }

    // A runner of the fake tool; a watchdog in milliseconds replaces the standard one.
    std::shared_ptr<const ScriptRunner> runner(std::optional<std::chrono::milliseconds> watchdog = std::nullopt) const
    {
        ScriptRunner::Watchdog dog;
        if (watchdog)
            dog = [ms = *watchdog](std::chrono::seconds) { return ms; };
        return std::make_shared<const ScriptRunner>(program(), dog);
    }

    // What call `call` answers (0: every call without an answer of its own).
    void answer(const QByteArray& out, const QByteArray& err = {}, int status = 0, int call = 0) const
    {
        TestFiles::write(file("stdout", call), out);
        TestFiles::write(file("stderr", call), err);
        TestFiles::write(file("status", call), QByteArray::number(status));
    }
    void hang(int seconds, int call = 0) const { TestFiles::write(file("sleep", call), QByteArray::number(seconds)); }

    int calls() const { return TestFiles::read(m_dir.filePath(QStringLiteral("calls"))).trimmed().toInt(); }
    // Call n's arguments, byte for byte.
    QList<QByteArray> argv(int n) const
    {
        QList<QByteArray> args = TestFiles::read(file("argv", n)).split('\0');
        args.removeLast(); // after the last terminator
        return args;
    }
    qint64 pid(int n) const { return TestFiles::read(file("pid", n)).trimmed().toLongLong(); }
    QByteArray inserted(int n) const
    {
        return TestFiles::read(m_dir.filePath(QStringLiteral("inserted.%1.docx").arg(n)));
    }

    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("runtime")); }

private:
    QString file(const char* name, int call) const
    {
        const QString base = m_dir.filePath(QString::fromLatin1(name));
        return call > 0 ? base + QLatin1Char('.') + QString::number(call) : base;
    }

    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previousRuntime;
};
