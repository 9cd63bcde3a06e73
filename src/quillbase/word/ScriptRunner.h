#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// What one script run gave.
struct ScriptResult
{
    QString output;               // standard output as UTF-8; "" when it is not valid UTF-8; never trimmed
    std::optional<QString> error; // absent when the script succeeded

    bool operator==(const ScriptResult&) const = default;
};

// Runs a script through the scripting tool: the program, then "-e" and the script as two
// separate arguments (no shell ever sees the text). The program is QUILLEX_OSASCRIPT when
// set, else /usr/bin/osascript. Blocks the calling thread until the child ends; callable
// from any thread, holds no state between runs.
//
// A watchdog kills the child (and anything it started) at the script's own time limit plus
// ten seconds and reports "timed out", so a hung tool never hangs its caller.
class ScriptRunner
{
public:
    // How long a child may run given its script's own limit.
    using Watchdog = std::function<std::chrono::milliseconds(std::chrono::seconds timeLimit)>;

    static constexpr std::chrono::seconds watchdogGrace{10};
    static constexpr QLatin1StringView timedOut{"timed out"};

    // QUILLEX_OSASCRIPT when set and not empty, else /usr/bin/osascript.
    static QString defaultProgram();

    explicit ScriptRunner(QString program = defaultProgram(), Watchdog watchdog = {});
    virtual ~ScriptRunner() = default;

    const QString& program() const { return m_program; }
    // The program exists as a regular file and may be executed.
    bool isAvailable() const;
    std::chrono::milliseconds deadline(std::chrono::seconds timeLimit) const;

    // A failed launch: no output and the launch error's text. A non-zero exit: the
    // standard error trimmed, or "osascript 退出码 N" when it is not UTF-8.
    virtual ScriptResult run(const QString& script, std::chrono::seconds timeLimit) const;

private:
    QString m_program;
    Watchdog m_watchdog;
};
