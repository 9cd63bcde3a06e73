// What one key costs with a very long note open, from outside: build/bin/quillex starts with
// a note of 800 KB (or the size given) as its newest history entry, settles, gets one key
// typed into the editor over X, and is then watched for 10 seconds. Reported: the CPU time
// of the program and of all its helper processes (the web engine's zygotes and renderers)
// over those seconds, as a share of one core, by process; the render processes started
// meanwhile; the largest resident memory any one of them reached; and whether the key
// reached the stored note.
//
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_idle_after_key [KB] [runs]
//
// QUILLEX=<path> measures another build of the program. As root, set
// QTWEBENGINE_DISABLE_SANDBOX=1 (and QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox").
#include "LongNote.h"
#include "core/Models.h"
#include "core/UserDefaults.h"
#include "stores/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int watchMs = 10000;
constexpr int sampleMs = 50;

struct ProcessSample
{
    pid_t parent = 0;
    quint64 cpuTicks = 0; // user + system
    qint64 residentKB = 0;
    QByteArray kind; // "program", "renderer", "zygote", … (the web engine's --type)
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program and every process below it, now.
std::map<pid_t, ProcessSample> sampleTree(pid_t root)
{
    std::map<pid_t, ProcessSample> all;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // Fields from the state on: state ppid … utime (14th) stime (15th) … rss (24th).
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 22)
            continue;
        ProcessSample s;
        s.parent = pid_t(fields.at(1).toInt());
        s.cpuTicks = fields.at(11).toULongLong() + fields.at(12).toULongLong();
        s.residentKB = fields.at(21).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
        all.emplace(pid, s);
    }
    std::map<pid_t, ProcessSample> tree;
    for (auto& [pid, s] : all) {
        bool below = pid == root;
        for (pid_t up = s.parent; !below && up > 1;) {
            below = up == root;
            const auto found = all.find(up);
            up = found == all.end() ? 0 : found->second.parent;
        }
        if (!below)
            continue;
        if (pid == root) {
            s.kind = "program";
        } else {
            // Chromium rewrites its processes' command lines into one space-separated text.
            const QByteArray command = readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).replace('\0', ' ');
            const qsizetype type = command.indexOf(" --type=");
            s.kind = type < 0 ? QByteArray("helper") : command.mid(type + 8, command.indexOf(' ', type + 8) - type - 8);
        }
        tree.emplace(pid, s);
    }
    return tree;
}

quint64 totalTicks(const std::map<pid_t, ProcessSample>& tree)
{
    quint64 sum = 0;
    for (const auto& [pid, s] : tree)
        sum += s.cpuTicks;
    return sum;
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString newestFormula(const QString& stateDir)
{
    const QJsonArray history = QJsonDocument::fromJson(readFile(stateDir + QStringLiteral("/history.json"))).array();
    return history.isEmpty() ? QString() : history.first().toObject().value(QStringLiteral("latex")).toString();
}

struct Result
{
    double cpuSeconds = 0;
    std::map<QByteArray, double> cpuByKind;
    int renderersStarted = 0;
    qint64 largestKB = 0;
    QByteArray largestKind;
    bool keyReached = false;
    double settleSeconds = 0;
};

bool measure(const QString& program, qsizetype size, Result& result)
{
    QTemporaryDir home;
    const QString state = home.path() + QStringLiteral("/state");
    {
        UserDefaults defaults(home.path() + QStringLiteral("/seed.json"));
        HistoryStore seed(state, defaults, HistoryRepairs{});
        seed.add(longLine(size), QString(), EngineKinds::title(EngineKind::texo));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(name), home.path() + QLatin1Char('/') + QString::fromLatin1(name));
    env.insert(QStringLiteral("QUILLEX_STATE_DIR"), state);
    // A missing model is fetched 2 s after start-up: refused at once on loopback.
    env.insert(QStringLiteral("QUILLEX_MODEL_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    std::vector<std::string> envStrings;
    for (const QString& e : env.toStringList())
        envStrings.push_back(e.toStdString());
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string path = program.toStdString();
    std::string language = "--language", en = "en";
    char* argv[] = {const_cast<char*>(path.c_str()), language.data(), en.data(), nullptr};

    // In its own process group, so that its helpers go with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argv[0], nullptr, &attr, argv, envp.data()) == 0;
    posix_spawnattr_destroy(&attr);
    if (!spawned) {
        std::fprintf(stderr, "bench: cannot start %s\n", qPrintable(program));
        return false;
    }
    const auto stop = [pid] {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    };

    const QString window = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                           QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                           QString::number(pid)})
                               .section(QLatin1Char('\n'), 0, 0);
    if (window.isEmpty()) {
        std::fprintf(stderr, "bench: no window\n");
        stop();
        return false;
    }
    // Settled: start-up, the web engine's, the first render of the note and the history's
    // first save are over once a render process is there and the whole tree used under 5 %
    // of a core in each of two seconds (at most a minute).
    QElapsedTimer settle;
    settle.start();
    quint64 before = totalTicks(sampleTree(pid));
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    int quietSeconds = 0;
    while (settle.elapsed() < 60000 && quietSeconds < 2) {
        QThread::msleep(1000);
        const std::map<pid_t, ProcessSample> tree = sampleTree(pid);
        const quint64 now = totalTicks(tree);
        const bool rendering = std::any_of(tree.begin(), tree.end(), [](const auto& p) { return p.second.kind == "renderer"; });
        quietSeconds = rendering && double(now - before) / double(ticksPerSecond) < 0.05 ? quietSeconds + 1 : 0;
        before = now;
    }
    result.settleSeconds = settle.elapsed() / 1000.0;

    // The editor has the keyboard when the window opens.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    std::map<pid_t, ProcessSample> first = sampleTree(pid);
    std::map<pid_t, quint64> startTicks;
    std::map<pid_t, ProcessSample> last;
    for (const auto& [p, s] : first)
        startTicks[p] = s.cpuTicks;
    std::set<pid_t> renderersBefore;
    for (const auto& [p, s] : first)
        if (s.kind == "renderer")
            renderersBefore.insert(p);
    std::set<pid_t> renderersSeen;
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("k")});
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < watchMs) {
        for (const auto& [p, s] : sampleTree(pid)) {
            startTicks.emplace(p, 0); // a process born in the window counts from nothing
            last[p] = s;
            if (s.residentKB > result.largestKB) {
                result.largestKB = s.residentKB;
                result.largestKind = s.kind;
            }
            if (s.kind == "renderer" && !renderersBefore.count(p))
                renderersSeen.insert(p);
        }
        QThread::msleep(sampleMs);
    }
    for (const auto& [p, s] : last) {
        const double seconds = double(s.cpuTicks - std::min(s.cpuTicks, startTicks[p])) / double(ticksPerSecond);
        result.cpuSeconds += seconds;
        result.cpuByKind[s.kind] += seconds;
    }
    result.renderersStarted = int(renderersSeen.size());
    result.keyReached = newestFormula(state).size() == size + 1;
    stop();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype kilobytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 800;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const QString program = qEnvironmentVariableIsEmpty("QUILLEX") ? QStringLiteral(QUILLEX_PATH) : qEnvironmentVariable("QUILLEX");
    std::printf("program: %s\nnote: %lld KB on one line; CPU over the %d s after one key\n", qPrintable(program),
                static_cast<long long>(kilobytes), watchMs / 1000);
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
        Result r;
        if (!measure(program, kilobytes * 1024, r)) {
            ++failures;
            continue;
        }
        std::printf("run %d: settled after %.1f s; all processes %.2f CPU s = %.0f %% of a core (", i + 1, r.settleSeconds,
                    r.cpuSeconds, 100.0 * r.cpuSeconds / (watchMs / 1000.0));
        bool firstKind = true;
        for (const auto& [kind, seconds] : r.cpuByKind) {
            std::printf("%s%s %.2f s", firstKind ? "" : ", ", kind.constData(), seconds);
            firstKind = false;
        }
        std::printf("); render processes started: %d; largest process: %s, %.0f MB; key in the note: %s\n",
                    r.renderersStarted, r.largestKind.constData(), r.largestKB / 1024.0, r.keyReached ? "yes" : "no");
        std::fflush(stdout);
        // A key that never reached the note measured nothing.
        failures += r.keyReached ? 0 : 1;
    }
    return failures ? 1 : 0;
}
