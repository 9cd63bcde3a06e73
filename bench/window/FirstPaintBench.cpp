// Start-up as the user sees it: from exec of build/bin/quillex to the first pixels its
// mapped main window changes on the screen, beside a plain Qt Widgets program of the same
// size (bench_plain_window) in the same run, alternating, and the ratio of the medians.
// Also a print-only launch (quillex --texo-status) against `quillex-tool version`, exec to
// exit.
//
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_first_paint [runs]
//
// QUILLEX=<path> times another build of the program instead.
//
// The screen is watched from outside over X: the window counts as mapped at its MapNotify
// and as painted at the first change, in a set of sampled rows, against what the screen
// showed there before the program started (Qt maps its windows without a background, so
// nothing changes until the program draws). Each program runs in a throw-away home that it
// keeps over its runs. As root, set QTWEBENGINE_DISABLE_SANDBOX=1.
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A child started in its own process group, so that its helpers (the web engine's
// zygotes and renderers) go with it.
class Child
{
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, args[0], &files, &attr, args.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
    }
    ~Child() { stop(); }

    bool started() const { return m_pid > 0; }

    // Exit status once it has ended by itself.
    int wait()
    {
        int status = 0;
        if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid)
            m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// The environment of a launch whose every folder lies inside `home`.
std::vector<std::string> environmentWith(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(name), home + QLatin1Char('/') + QString::fromLatin1(name));
    env.insert(QStringLiteral("QUILLEX_STATE_DIR"), home + QStringLiteral("/state"));
    std::vector<std::string> out;
    for (const QString& entry : env.toStringList())
        out.push_back(entry.toStdString());
    return out;
}

// The screen, watched from outside.
class Screen
{
public:
    Screen()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~Screen() { xcb_disconnect(m_connection); }

    bool ok() const { return m_root != nullptr; }

    // What the screen shows now; the baseline a new window is compared with.
    void remember()
    {
        drain();
        m_before = rows(0, 0, m_root->width_in_pixels, m_root->height_in_pixels, 1);
    }

    // Waits for a top-level window of at least 400 x 300 to map, then for its first change
    // on the screen. Gives {mapped, painted} in ms from `start`, or nothing at `limit`.
    std::optional<std::pair<double, double>> watch(Clock::time_point start, double limitMs)
    {
        std::map<xcb_window_t, xcb_rectangle_t> sizes;
        std::optional<xcb_rectangle_t> window;
        double mapped = 0;
        while (msSince(start) < limitMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                switch (event->response_type & 0x7f) {
                case XCB_CREATE_NOTIFY: {
                    auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
                    sizes[e->window] = {e->x, e->y, e->width, e->height};
                    break;
                }
                case XCB_CONFIGURE_NOTIFY: {
                    auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                    sizes[e->window] = {e->x, e->y, e->width, e->height};
                    break;
                }
                case XCB_MAP_NOTIFY: {
                    auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    const auto found = sizes.find(e->window);
                    if (!window && !e->override_redirect && found != sizes.end() && found->second.width >= 400
                        && found->second.height >= 300) {
                        window = clip(found->second);
                        mapped = msSince(start);
                    }
                    break;
                }
                default:
                    break;
                }
            }
            if (window && changed(*window))
                return std::make_pair(mapped, msSince(start));
            std::this_thread::sleep_for(std::chrono::microseconds(window ? 200 : 500));
        }
        return std::nullopt;
    }

private:
    static constexpr int sampledRows = 12;

    xcb_rectangle_t clip(xcb_rectangle_t r) const
    {
        const int w = std::min<int>(r.width, m_root->width_in_pixels - std::max<int>(r.x, 0));
        const int h = std::min<int>(r.height, m_root->height_in_pixels - std::max<int>(r.y, 0));
        return {int16_t(std::max<int>(r.x, 0)), int16_t(std::max<int>(r.y, 0)), uint16_t(std::max(w, 1)), uint16_t(std::max(h, 1))};
    }

    // Pixels of the rectangle, every `step`-th row, as the screen shows them (4 bytes each).
    std::vector<uint8_t> rows(int x, int y, int w, int h, int step)
    {
        std::vector<uint8_t> out;
        for (int row = y; row < y + h; row += step) {
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                m_connection,
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root->root, int16_t(x), int16_t(row), uint16_t(w), 1, ~0u),
                nullptr);
            if (!reply)
                continue;
            const uint8_t* data = xcb_get_image_data(reply);
            out.insert(out.end(), data, data + xcb_get_image_data_length(reply));
            std::free(reply);
        }
        return out;
    }

    bool changed(xcb_rectangle_t r)
    {
        const int step = std::max(1, r.height / sampledRows);
        const std::vector<uint8_t> now = rows(r.x, r.y, r.width, r.height, step);
        const size_t stride = size_t(m_root->width_in_pixels) * 4;
        size_t at = 0;
        for (int row = r.y; row < r.y + r.height && at + size_t(r.width) * 4 <= now.size(); row += step) {
            const uint8_t* before = m_before.data() + size_t(row) * stride + size_t(r.x) * 4;
            if (std::memcmp(before, now.data() + at, size_t(r.width) * 4) != 0)
                return true;
            at += size_t(r.width) * 4;
        }
        return false;
    }

    void drain()
    {
        xcb_aux_sync();
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_root = nullptr;
    std::vector<uint8_t> m_before;
};

struct Painted
{
    std::vector<double> mapped;
    std::vector<double> painted;
};

void firstPaint(Screen& screen, const std::string& program, const QString& home, Painted& into)
{
    const std::vector<std::string> env = environmentWith(home);
    screen.remember();
    const Clock::time_point start = Clock::now();
    Child child({program}, env);
    const auto times = child.started() ? screen.watch(start, 60000) : std::nullopt;
    child.stop();
    if (!times) {
        std::fprintf(stderr, "bench: %s showed no painted window\n", program.c_str());
        return;
    }
    into.mapped.push_back(times->first);
    into.painted.push_back(times->second);
}

double toExit(const std::vector<std::string>& argv, const QString& home)
{
    const std::vector<std::string> env = environmentWith(home);
    const Clock::time_point start = Clock::now();
    Child child(argv, env);
    const int status = child.started() ? child.wait() : -1;
    const double ms = msSince(start);
    return status == 0 ? ms : -1;
}

} // namespace

// QUILLEX names another build of the program to compare (an older tree's, say).
std::string quillexPath()
{
    const char* chosen = std::getenv("QUILLEX");
    return chosen && *chosen ? chosen : QUILLEX_PATH;
}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string program = quillexPath();
    Screen screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "bench: no display (run under xvfb-run)\n");
        return 1;
    }
    // Each program keeps one home over its runs, as a user's does, and starts once untimed
    // first: its libraries are then in the page cache and its caches (fonts, GL shaders)
    // filled, as for a user who has started it before.
    QTemporaryDir quillexHome, plainHome;
    Painted quillex, plain, unused;
    firstPaint(screen, program, quillexHome.path(), unused);
    firstPaint(screen, PLAIN_WINDOW_PATH, plainHome.path(), unused);
    // Alternating, so that the machine's load drifts evenly over both.
    for (int i = 0; i < runs; ++i) {
        firstPaint(screen, program, quillexHome.path(), quillex);
        firstPaint(screen, PLAIN_WINDOW_PATH, plainHome.path(), plain);
    }

    std::vector<double> status, version;
    for (int i = 0; i < runs; ++i) {
        if (const double ms = toExit({program, "--texo-status"}, quillexHome.path()); ms >= 0)
            status.push_back(ms);
        else
            std::fprintf(stderr, "bench: %s --texo-status failed\n", program.c_str());
        if (const double ms = toExit({QUILLEX_TOOL_PATH, "version"}, quillexHome.path()); ms >= 0)
            version.push_back(ms);
        else
            std::fprintf(stderr, "bench: %s version failed\n", QUILLEX_TOOL_PATH);
    }

    std::printf("exec to ...                      mapped median (ms)   painted median (ms)   runs\n");
    std::printf("quillex, main window             %18.1f   %19.1f   %4zu\n", median(quillex.mapped), median(quillex.painted),
                quillex.painted.size());
    std::printf("plain Qt window                  %18.1f   %19.1f   %4zu\n", median(plain.mapped), median(plain.painted),
                plain.painted.size());
    std::printf("exec to exit                     median (ms)   runs\n");
    std::printf("quillex --texo-status            %11.1f   %4zu\n", median(status), status.size());
    std::printf("quillex-tool version             %11.1f   %4zu\n", median(version), version.size());
    if (median(plain.painted) > 0)
        std::printf("first painted window, quillex / plain: %.2f (goal <= 1.5)\n", median(quillex.painted) / median(plain.painted));
    if (median(version) > 0)
        std::printf("--texo-status / quillex-tool version: %.2f (goal <= 1.5)\n", median(status) / median(version));
    // Every run counts: a start that failed was said above, and fails the whole.
    const size_t expected = size_t(runs);
    return quillex.painted.size() == expected && plain.painted.size() == expected && status.size() == expected
                   && version.size() == expected
               ? 0
               : 1;
}
