// The main road as the user waits on it, in one process built as the program builds
// itself (settings, history, the model with its standard services, the main window):
//
// 1. A picture file opened -> the formula painted in the preview: from loadFile() to the
//    first change of the preview's pixels on the screen, watched over X from a thread of
//    its own, with a Texo-sized synthetic model (recognition time reported beside it).
//    Median of 10 after one untimed run.
// 2. Memory over 200 renders (run first): the resident size of this process once the
//    preview page has loaded and the start-up settled, and again along 200 formulas set one
//    after another, each left to render; with the heap's own figures and the web engine's
//    renderer processes (their count and size).
//
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_preview_road [renders] [native]
//
// With "native" the Word insert format is the native equation: the Word hand-off then
// builds no picture, and only the preview renders (the default, SVG, renders each formula
// offscreen too).
//
// Runs in a throw-away home. As root, set QTWEBENGINE_DISABLE_SANDBOX=1.
#include "core/Models.h"
#include "model/AppModel.h"
#include "render/PreviewController.h"
#include "shell/Launcher.h"
#include "shell/MainWindowController.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"
#include "ui/Style.h"
#include "views/ContentView.h"
#include "views/PreviewPane.h"

#include "model/PictureReader.h"
#include "TestModels.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until `done` holds or `limitMs` pass; true when it held.
bool spinUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Watches a rectangle of the screen from a thread of its own (its own X connection): the
// time of the first change against what it showed when armed.
class PixelWatch
{
public:
    explicit PixelWatch(QRect rect) : m_rect(rect)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_before = grab();
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                if (grab() != m_before) {
                    m_changed.store(Clock::now().time_since_epoch().count());
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    ~PixelWatch()
    {
        m_stop.store(true);
        m_thread.join();
        xcb_disconnect(m_connection);
    }

    // Steady-clock ticks of the first change; 0 while there is none.
    Clock::rep changedAt() const { return m_changed.load(); }

private:
    std::vector<uint8_t> grab()
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(m_rect.x()), int16_t(m_rect.y()),
                          uint16_t(m_rect.width()), uint16_t(m_rect.height()), ~0u),
            nullptr);
        if (!reply)
            return {};
        const uint8_t* data = xcb_get_image_data(reply);
        std::vector<uint8_t> out(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return out;
    }

    QRect m_rect;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::vector<uint8_t> m_before;
    std::atomic<bool> m_stop{false};
    std::atomic<Clock::rep> m_changed{0};
    std::thread m_thread;
};

double residentMiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

// The web engine renderer processes that descend from this one.
std::vector<pid_t> renderers()
{
    std::vector<pid_t> found;
    const pid_t self = getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("--type=renderer"))
            continue;
        for (pid_t up = parentOf(pid); up > 1; up = parentOf(up))
            if (up == self) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

void printMemory(const char* label)
{
    const struct mallinfo2 heap = mallinfo2();
    const std::vector<pid_t> children = renderers();
    double childMiB = 0;
    for (pid_t pid : children)
        childMiB += residentMiB(pid);
    std::printf("%-26s main %7.1f MiB (heap in use %6.1f, heap held %6.1f)   renderers %zu, %7.1f MiB\n", label,
                residentMiB(getpid()), double(heap.uordblks + heap.hblkhd) / 1048576.0,
                double(heap.arena + heap.hblkhd) / 1048576.0, children.size(), childMiB);
    std::fflush(stdout);
}

// A 711 x 175 picture of dark strokes on white, the size of a typical capture.
QString writePicture(const QString& folder)
{
    QImage image(711, 175, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 30; y < 150; ++y)
        for (int x = 20; x < 690; ++x)
            if ((x / 9 + y / 13) % 4 == 0 || y % 41 < 3)
                image.setPixel(x, y, qRgb(25, 25, 35));
    const QString path = folder + QStringLiteral("/formula.png");
    image.save(path);
    return path;
}

// Formula `i` of the memory run: each one different, of a typical length.
QString formula(int i)
{
    return QStringLiteral("\\frac{a_{%1}+b^{2}}{\\sqrt{x_{%2}}} + \\sum_{k=1}^{%3} k^{2} = \\alpha_{%4}")
        .arg(i)
        .arg(i % 7)
        .arg(i + 3)
        .arg(i % 11);
}

} // namespace

int main(int argc, char** argv)
{
    const int renders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QString::fromLatin1(name)).toLocal8Bit());
    const QString models = home.path() + QStringLiteral("/models");
    qputenv("QUILLEX_MODEL_DIR", models.toLocal8Bit());
    qputenv("QUILLEX_STATE_DIR", (home.path() + QStringLiteral("/state")).toLocal8Bit());
    // \frac{a}{b}+x^{2}=\alpha, decoded by a pair of Texo's real size.
    TestModels::texoPair(models + QStringLiteral("/texo"),
                         TestModels::TexoRecipe::realSize({4, 5, 7, 6, 5, 8, 6, 11, 9, 13, 5, 10, 6, 12, 15, 2}));
    const QUrl picture = QUrl::fromLocalFile(writePicture(home.path()));

    Launcher::settleProcess();
    QApplication app(argc, argv);
    Style::applyTo(app);
    AppSettings settings;
    settings.setEngine(EngineKind::texo);
    if (argc > 2 && QByteArray(argv[2]) == "native")
        settings.setWordInsertFormat(WordInsertFormat::native);
    HistoryStore history;
    AppModel model(settings, history, AppModel::Services::standard());
    MainWindowController controller(model);
    QMainWindow* window = controller.window();
    window->show();
    if (!spinUntil([&] { return model.preview().isReady(); }, 30000)) {
        std::fprintf(stderr, "bench: the preview page did not load\n");
        return 1;
    }
    auto* content = qobject_cast<ContentView*>(window->centralWidget());
    QWidget* pane = content ? static_cast<QWidget*>(content->previewPane()) : window;

    // Memory: idle once the page has loaded and the start-up settled, then over the renders;
    // the steps show where it grows (the first renders start what later ones reuse).
    spinFor(3000);
    printMemory("idle");
    int failures = 0;
    int sent = 0;
    const auto counter = QObject::connect(&model.preview(), &PreviewController::scriptSent, &model, [&](const QString& script) {
        if (script.contains(QStringLiteral("renderTeX(")))
            ++sent;
    });
    for (int i = 1; i <= renders; ++i) {
        const int before = sent;
        model.setLatex(formula(i));
        if (!spinUntil([&] { return sent > before; }, 5000)) {
            std::fprintf(stderr, "bench: render %d was never sent to the page\n", i);
            ++failures;
        }
        spinFor(60); // the page typesets it
        if (i == 1 || i == 10 || i % 50 == 0) {
            spinFor(1500); // what each render starts behind it has run
            printMemory(qPrintable(QStringLiteral("after %1 renders").arg(i)));
        }
    }
    QObject::disconnect(counter);
    spinFor(3000);
    printMemory("settled");

    Clock::time_point recognitionStart, recognitionEnd;
    QObject::connect(&model, &AppModel::isRecognizingChanged, &model, [&] {
        (model.isRecognizing() ? recognitionStart : recognitionEnd) = Clock::now();
    });

    std::vector<double> road, recognition;
    // Run 0 is untimed: it loads the model and shows the picture's strip.
    for (int run = 0; run <= 10; ++run) {
        // The picture stays (its strip above the panes would move them): only the formula
        // goes, and the placeholder settles.
        model.setLatex(QString());
        spinFor(800);
        // The pane's body, below its header: where the formula appears.
        QRect rect(pane->mapToGlobal(QPoint(0, 0)), pane->size());
        rect.adjust(0, 48, 0, 0);
        PixelWatch watch(rect);
        const Clock::time_point start = Clock::now();
        model.pictureReader().loadFile(picture);
        if (!spinUntil([&] { return watch.changedAt() != 0; }, 20000)) {
            std::fprintf(stderr, "bench: run %d never painted a formula\n", run);
            ++failures;
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::duration(watch.changedAt()) - start.time_since_epoch()).count();
        if (!spinUntil([&] { return !model.isRecognizing(); }, 5000)) {
            std::fprintf(stderr, "bench: run %d did not finish its recognition\n", run);
            ++failures;
            continue;
        }
        if (run == 0)
            continue;
        road.push_back(ms);
        recognition.push_back(std::chrono::duration<double, std::milli>(recognitionEnd - recognitionStart).count());
    }
    std::printf("picture -> preview painted: median %.1f ms (min %.1f, max %.1f, %zu runs); recognition %.1f ms; rest %.1f ms\n",
                median(road), road.empty() ? 0 : *std::min_element(road.begin(), road.end()),
                road.empty() ? 0 : *std::max_element(road.begin(), road.end()), road.size(), median(recognition),
                median(road) - median(recognition));

    std::fflush(stdout);
    std::_Exit(failures > 0 ? 1 : 0);
}
