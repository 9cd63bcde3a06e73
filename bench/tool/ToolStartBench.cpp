// Whether a display at hand slows a command that draws nothing: `quillex-tool omml x` run as
// a fresh process with DISPLAY set and with it removed, both in every iteration in
// alternating order, so that both see the same load on a shared machine. Reports the median
// time of each and the median of the per-pair ratios (goal: display / none <= 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

std::string toolPath()
{
    const char* chosen = std::getenv("QUILLEX_TOOL");
    return chosen && *chosen ? chosen : QUILLEX_TOOL_PATH;
}

// The environment of this process, without the display variables when `display` is false.
std::vector<char*> environment(bool display)
{
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        if (!display && (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0))
            continue;
        env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
}

// Seconds from spawning the tool to its exit; negative when it failed.
double runTool(bool display)
{
    static const std::string tool = toolPath();
    std::vector<char*> env = environment(display);
    char command[] = "omml";
    char formula[] = "x";
    char* argv[] = {const_cast<char*>(tool.c_str()), command, formula, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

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
            times[useDisplay] = runTool(useDisplay);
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

BENCHMARK_MAIN();
