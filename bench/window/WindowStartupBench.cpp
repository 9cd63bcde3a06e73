// Start-up time of the main window, beside the plain view it replaced, and with a history
// whose newest entry is one 10 MB line (restored into the editor at start-up).
//
//   dbus-run-session -- xvfb-run -a bench_window_startup [runs]   (default 7 of each)
//
// Without a session bus every fresh Qt process waits about 3 s for it before its first
// paint, for either view: give it one, as the desktop does.
//
// Cold: from starting a fresh process to the first paint of its window (the process loads
// its libraries, makes the application, the model and the window with its web view). Warm:
// in a process that already showed one window, from making a second one to its first paint.
// Each child process runs in its own throw-away home. Prints medians and the ratios.
#include "LongNote.h"
#include "core/Models.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "model/AppModel.h"
#include "shell/Launcher.h"
#include "ui/Style.h"
#include "views/ContentView.h"
#include "PlainMainView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Calls `painted` once, at the first paint of the watched widget.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(std::function<void()> painted) : m_painted(std::move(painted)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_painted) {
            auto painted = std::move(m_painted);
            m_painted = nullptr;
            // After this paint has reached the window.
            QTimer::singleShot(0, watched, painted);
        }
        return false;
    }

private:
    std::function<void()> m_painted;
};

std::unique_ptr<QMainWindow> makeWindow(AppModel& model, bool plain)
{
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Quillex"));
    if (plain)
        window->setCentralWidget(new PlainMainView(model, window.get()));
    else
        window->setCentralWidget(new ContentView(model, window.get()));
    window->resize(1240, 760);
    return window;
}

// One window after another in this process; prints the warm time in milliseconds.
int child(int argc, char** argv, bool plain)
{
    Launcher::settleProcess();
    QApplication app(argc, argv);
    Style::applyTo(app);
    QTemporaryDir state;
    UserDefaults defaults(state.path() + QStringLiteral("/defaults.json"));
    MemorySecretStore secrets;
    AppSettings settings(defaults, secrets);
    // The parent may have left a history there.
    HistoryStore history(qEnvironmentVariable("QUILLEX_STATE_DIR"), defaults, HistoryRepairs{});
    AppModel model(settings, history);

    std::unique_ptr<QMainWindow> window = makeWindow(model, plain);
    QElapsedTimer warm;
    std::unique_ptr<FirstPaint> watch;
    auto showSecond = [&] {
        std::printf("painted\n");
        std::fflush(stdout);
        window.reset();
        warm.start();
        window = makeWindow(model, plain);
        watch = std::make_unique<FirstPaint>([&] {
            std::printf("warm %.3f\n", warm.nsecsElapsed() / 1e6);
            std::fflush(stdout);
            std::_Exit(0);
        });
        window->centralWidget()->installEventFilter(watch.get());
        window->show();
    };
    watch = std::make_unique<FirstPaint>(showSecond);
    window->centralWidget()->installEventFilter(watch.get());
    window->show();
    return app.exec();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Times
{
    std::vector<double> cold;
    std::vector<double> warm;
};

enum class Kind { plain, content, longEntry };

Times measure(const QString& program, Kind kind, int runs)
{
    const bool plain = kind == Kind::plain;
    Times times;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        if (kind == Kind::longEntry) {
            UserDefaults defaults(home.path() + QStringLiteral("/seed.json"));
            HistoryStore seed(home.path() + QStringLiteral("/state"), defaults, HistoryRepairs{});
            seed.add(longLine(10 * 1024 * 1024), QString(), EngineKinds::title(EngineKind::texo));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.insert(QString::fromLatin1(name), home.path() + QLatin1Char('/') + QString::fromLatin1(name));
        environment.insert(QStringLiteral("QUILLEX_STATE_DIR"), home.path() + QStringLiteral("/state"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer cold;
        cold.start();
        process.start(program, {plain ? QStringLiteral("--child-plain") : QStringLiteral("--child-content")});
        double coldMs = -1;
        double warmMs = -1;
        while (process.state() != QProcess::NotRunning || process.canReadLine()) {
            if (!process.canReadLine() && !process.waitForReadyRead(60000))
                break;
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line == "painted")
                    coldMs = cold.nsecsElapsed() / 1e6;
                else if (line.startsWith("warm "))
                    warmMs = line.mid(5).toDouble();
            }
            if (warmMs >= 0)
                break;
        }
        process.waitForFinished(10000);
        if (coldMs < 0 || warmMs < 0) {
            std::fprintf(stderr, "bench: run %d of the %s gave no time\n", i + 1,
                         plain ? "plain view" : kind == Kind::content ? "main window" : "main window with a long entry");
            continue;
        }
        times.cold.push_back(coldMs);
        times.warm.push_back(warmMs);
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--child-plain" || mode == "--child-content")
        return child(argc, argv, mode == "--child-plain");

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString program = QCoreApplication::applicationFilePath();
    // Alternating kinds, so that the machine's state drifts evenly over all of them.
    Times plain, content, longEntry;
    const auto append = [](Times& into, const Times& from) {
        into.cold.insert(into.cold.end(), from.cold.begin(), from.cold.end());
        into.warm.insert(into.warm.end(), from.warm.begin(), from.warm.end());
    };
    for (int i = 0; i < runs; ++i) {
        append(plain, measure(program, Kind::plain, 1));
        append(content, measure(program, Kind::content, 1));
        append(longEntry, measure(program, Kind::longEntry, 1));
    }
    std::printf("view                          cold median (ms)   warm median (ms)   runs\n");
    std::printf("plain view                    %16.1f   %16.1f   %4zu\n", median(plain.cold), median(plain.warm), plain.cold.size());
    std::printf("main window                   %16.1f   %16.1f   %4zu\n", median(content.cold), median(content.warm),
                content.cold.size());
    std::printf("main window, 10 MB entry      %16.1f   %16.1f   %4zu\n", median(longEntry.cold), median(longEntry.warm),
                longEntry.cold.size());
    if (median(plain.warm) > 0)
        std::printf("main window / plain view, warm: %.2f\n", median(content.warm) / median(plain.warm));
    if (median(content.cold) > 0)
        std::printf("10 MB entry / short, cold: %.2f\n", median(longEntry.cold) / median(content.cold));
    // A run that gave no time was said above, and fails the whole.
    const size_t expected = size_t(runs);
    return plain.cold.size() == expected && content.cold.size() == expected && longEntry.cold.size() == expected ? 0 : 1;
}
