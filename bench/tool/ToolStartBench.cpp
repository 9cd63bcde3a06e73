// The start of quillex-tool's commands that draw nothing, each run as a fresh process.
//
// BM_ToolVersion: `quillex-tool version`, exec to exit, with the number of libraries the
// dynamic loader loaded into it and how many of them belong to Qt WebEngine or Qt Quick
// (goal: 0; only the commands that render load the web layer).
//
// BM_ToolStartPaired: whether a display at hand slows such a command: `quillex-tool omml x`
// with DISPLAY set and with it removed, both in every iteration in alternating order, so that
// both see the same load on a shared machine. Reports the median time of each and the median
// of the per-pair ratios (goal: display / none <= 1). Needs a display (xvfb-run).
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string toolPath()
{
    const char* chosen = std::getenv("QUILLEX_TOOL");
    return chosen && *chosen ? chosen : QUILLEX_TOOL_PATH;
}

// The environment of this process, without the display variables when `display` is false,
// with `extra` added.
std::vector<char*> environment(bool display, const std::vector<std::string>& extra)
{
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (!display && (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0))
            continue;
        env.push_back(*e);
    }
    for (const std::string& e : extra)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    return env;
}

// Seconds from spawning `quillex-tool <arguments>` to its exit; negative when it failed.
// `pid`, when given, receives the process's id.
double runTool(const std::vector<std::string>& arguments, bool display, const std::vector<std::string>& extraEnv = {},
               pid_t* pidOut = nullptr)
{
    static const std::string tool = toolPath();
    std::vector<char*> env = environment(display, extraEnv);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pidOut)
        *pidOut = pid;
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The libraries the dynamic loader loaded into one run of `quillex-tool version`, by name
// (its own report, LD_DEBUG=files); nothing when the run failed.
std::vector<std::string> loadedLibraries()
{
    char dir[] = "/tmp/quillex-tool-start-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    const std::string stem = std::string(dir) + "/ld";
    pid_t pid = 0;
    std::vector<std::string> names;
    if (runTool({"version"}, false, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + stem}, &pid) >= 0) {
        const std::string log = stem + "." + std::to_string(pid);
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("file=");
            if (at == std::string::npos
                || (line.find("needed by") == std::string::npos && line.find("dynamically loaded by") == std::string::npos))
                continue;
            const std::string path = line.substr(at + 5, line.find(' ', at) - at - 5);
            names.push_back(path.substr(path.rfind('/') + 1));
        }
        std::remove(log.c_str());
    }
    rmdir(dir);
    return names;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_ToolVersion(benchmark::State& state)
{
    const std::vector<std::string> libraries = loadedLibraries();
    if (libraries.empty()) {
        state.SkipWithError("quillex-tool version failed");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double t = runTool({"version"}, true);
        if (t < 0) {
            state.SkipWithError("quillex-tool version failed");
            return;
        }
        state.SetIterationTime(t);
        times.push_back(t * 1000);
    }
    size_t web = 0;
    for (const std::string& name : libraries)
        web += name.rfind("libQt6WebEngine", 0) == 0 || name.rfind("libQt6Quick", 0) == 0;
    state.counters["median_ms"] = median(times);
    state.counters["libraries"] = double(libraries.size());
    state.counters["web_engine_and_quick"] = double(web);
}
BENCHMARK(BM_ToolVersion)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ToolStartPaired(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("DISPLAY is not set: run under xvfb-run");
        return;
    }
    std::vector<double> with, without, ratios;
    bool displayFirst = false;
    for (auto _ : state) {
        double times[2] = {0, 0}; // [without, with]
        for (int k = 0; k < 2; ++k) {
            const bool useDisplay = (k == 0) == displayFirst;
            times[useDisplay] = runTool({"omml", "x"}, useDisplay);
            if (times[useDisplay] < 0) {
                state.SkipWithError("quillex-tool omml x failed");
                return;
            }
        }
        displayFirst = !displayFirst;
        state.SetIterationTime(times[0] + times[1]);
        without.push_back(times[0] * 1000);
        with.push_back(times[1] * 1000);
        ratios.push_back(times[1] / times[0]);
    }
    state.counters["display_ms"] = median(with);
    state.counters["no_display_ms"] = median(without);
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_ToolStartPaired)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
