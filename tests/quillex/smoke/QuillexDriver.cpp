/*
 * Runs one program under QProcess and turns each user step into calls of xdotool, xwininfo or the
 * accessibility bus. A start clears what the last run left, marks the log position and polls for
 * the main window, whose id then serves focus, clicks and the listing of other windows. Input
 * steps are chained so that the first failure ends them, and waits poll a condition up to a bound.
 * Results are read back from the window list, the accessible texts, the log after the marked
 * position and the stored JSON files.
 */
#include "QuillexDriver.h"

#include "AccessibleTree.h"
#include "TestEnvironment.h"
#include "XInput.h"

#include "core/Log.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRect>

#include <algorithm>

namespace {

constexpr int startTimeoutMs = 60000;
constexpr int quitTimeoutMs = 60000;

// A tool's standard output, or nothing when it failed.
std::optional<QString> toolOutput(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A tool that cannot start, runs past 10 seconds, crashes or exits with a non-zero status
    // gives no value, which callers can tell from empty output.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QString> xdotoolOutput(const QStringList& arguments)
{
    return toolOutput(QStringLiteral("xdotool"), arguments);
}

QStringList windowsOf(qint64 pid, const QStringList& filter)
{
    // Without --all a window matching any one condition counts: "--pid P --name .*" would
    // list every window on the display, the tray's own among them.
    const auto out = xdotoolOutput(QStringList{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(pid)}
                                   + filter);
    // A failed search and a search without matches both come back as an empty list, so pollers
    // simply look again.
    return out ? out->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

} // namespace

QuillexDriver::QuillexDriver()
    : m_environment(QuillexProcess::environment())
{
    // Qt publishes its widgets to the accessibility bus only when asked to.
    m_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Standard error stays apart from standard output, so errors() returns the one without the
    // other.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
}

QuillexDriver::~QuillexDriver()
{
    // The wait after the kill lets the process end before its QProcess is destroyed.
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool QuillexDriver::start(const QStringList& arguments)
{
    if (isRunning())
        return false;
    // findMainWindow() takes a non-empty id as success, so the id of an earlier run has to go
    // first.
    m_window.clear();
    m_errors.clear();
    // The log is marked before the launch, so statuses shown during start-up belong to this step.
    beginStep();
    m_process.setProcessEnvironment(m_environment);
    AccessibleTree::watchMenus();
    m_process.start(QuillexProcess::program(), arguments);
    if (!m_process.waitForStarted(10000) || !findMainWindow(startTimeoutMs))
        return false;
    AccessibleTree::watchMenus();
    return true;
}

bool QuillexDriver::findMainWindow(int timeoutMs)
{
    return waitFor(
        [this] {
            // True here only ends the polling early when the program has exited. The check of
            // m_window after the wait still makes the result false.
            if (!isRunning())
                return true;
            // The tray icon may bear the name too: the main window is the largest.
            int largest = 0;
            for (const QString& window : windowsOf(pid(), {QStringLiteral("--name"), QStringLiteral("^Quillex$")})) {
                const QRect frame = geometry(window);
                // Windows narrower than 400 pixels are passed over, and the greatest area wins: a
                // 24x24 icon is skipped, while a 900x600 window (540000) replaces a 500x400 one
                // (200000).
                if (frame.width() * frame.height() > largest && frame.width() >= 400) {
                    largest = frame.width() * frame.height();
                    m_window = window;
                }
            }
            return !m_window.isEmpty();
        },
        timeoutMs)
        && !m_window.isEmpty();
}

bool QuillexDriver::quit()
{
    if (!focus(m_window) || !key(QStringLiteral("ctrl+q")))
        return false;
    if (!waitFor([this] { return !isRunning(); }, quitTimeoutMs))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool QuillexDriver::crashed() const
{
    return !isRunning() && m_process.exitStatus() == QProcess::CrashExit;
}

QString QuillexDriver::errors()
{
    // Reading empties the process's buffer, so the text is gathered in m_errors and a later call
    // still returns all of it.
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
    return m_errors;
}

QuillexRun QuillexDriver::run(const QStringList& arguments, int timeoutMs) const
{
    return QuillexProcess::run(arguments, timeoutMs, m_environment);
}

bool QuillexDriver::clickAt(double x, double y)
{
    const QRect frame = geometry(m_window);
    if (frame.isEmpty())
        return false;
    // Fractions become pixels inside the window: (0.5, 0.25) in an 800x600 window is the point
    // (400, 150).
    return clickWindow(m_window, int(frame.width() * x), int(frame.height() * y));
}

bool QuillexDriver::clickWindow(const QString& window, int x, int y, int timeoutMs)
{
    // Pointed at again on every look: a tray moves an icon it has taken in to its place
    // only afterwards, and until then the X server finds the tray under that point.
    const quint32 id = window.toUInt();
    const bool over = waitFor(
        [&] {
            return XInput::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y)})
                   && XInput::windowsUnderPointer().contains(id);
        },
        timeoutMs);
    // No window manager gives the clicked window the keyboard: it is given here.
    return over && focus(window) && XInput::xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool QuillexDriver::clickNamed(const QString& name, int timeoutMs)
{
    std::optional<QRect> where;
    // The wait also ends when the program does, and its result is not needed: where holds a value
    // just when the last look found the object.
    waitFor([&] { return (where = AccessibleTree::extents(pid(), name)).has_value() || !isRunning(); }, timeoutMs);
    return where && clickAtScreen(where->center(), true);
}

bool QuillexDriver::clickMenuItems(const QStringList& names, int timeoutMs)
{
    // Each item is looked up only after the one before it was clicked, since that click may open
    // its level. The bound applies to each item, not to the whole walk.
    for (const QString& name : names) {
        std::optional<QRect> where;
        waitFor([&] { return (where = AccessibleTree::menuItemExtents(pid(), name)).has_value() || !isRunning(); }, timeoutMs);
        // An open menu holds the pointer and the keyboard: giving the main window the
        // keyboard would close it.
        if (!where || !clickAtScreen(where->center(), false))
            return false;
    }
    return true;
}

bool QuillexDriver::clickAtScreen(QPoint point, bool focusMainWindow)
{
    // The pointer moves first and the click comes last, so a failed move or focus means that
    // nothing is clicked.
    return XInput::xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())})
           && (!focusMainWindow || focus(m_window)) && XInput::xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool QuillexDriver::focus(const QString& window)
{
    return XInput::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

QString QuillexDriver::keyboardWindow() const
{
    const auto out = xdotoolOutput({QStringLiteral("getwindowfocus")});
    return out ? out->trimmed() : QString();
}

bool QuillexDriver::waitForDialogKeys(int timeoutMs) const
{
    return waitFor(
        [this] {
            const QString keys = keyboardWindow();
            // The keyboard may belong to another program's window, so the id must also be among
            // this program's other windows.
            return !keys.isEmpty() && keys != m_window && otherWindows().contains(keys);
        },
        timeoutMs);
}

bool QuillexDriver::type(const QString& text)
{
    return XInput::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool QuillexDriver::key(const QString& keys)
{
    // Spaces separate the keys: "Down Down Return" becomes three arguments, while "ctrl+v" stays
    // one chord. The space bar itself must therefore be written as "space".
    return XInput::xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")}
                           + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

QString QuillexDriver::waitForNewWindow(const QStringList& before, QSize atLeast, int timeoutMs) const
{
    QString found;
    waitFor(
        [&] {
            // Size is read again on every look, so a window that first appears too small still
            // counts once it has grown. If several qualify in one look, the last one listed is
            // returned.
            for (const QString& window : otherWindows()) {
                const QRect frame = geometry(window);
                if (!before.contains(window) && frame.width() >= atLeast.width() && frame.height() >= atLeast.height())
                    found = window;
            }
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

QStringList QuillexDriver::otherWindows() const
{
    QStringList windows = windowsOf(pid(), {});
    windows.removeAll(m_window);
    return windows;
}

QRect QuillexDriver::geometry(const QString& window) const
{
    const auto out = xdotoolOutput({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    if (!out)
        return {};
    QHash<QString, int> values;
    // The output has lines such as "WIDTH=800". A key that is absent reads as 0, so output without
    // sizes yields an empty rectangle.
    for (const QString& line : out->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList pair = line.split(QLatin1Char('='));
        if (pair.size() == 2)
            values.insert(pair.first(), pair.last().toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

bool QuillexDriver::isDocked(const QString& window) const
{
    // A tray takes its icons in as child windows; until then the icon is a window of its own.
    const auto out = toolOutput(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), window});
    if (!out)
        return false;
    // The parent's line decides: a window directly under the root is not docked, one under another
    // parent is. Without such a line the answer is false.
    for (const QString& line : out->split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("Parent window id:")))
            return !line.contains(QLatin1String("(the root window)"));
    }
    return false;
}

QStringList QuillexDriver::shownTexts() const
{
    return isRunning() ? AccessibleTree::texts(pid()) : QStringList();
}

bool QuillexDriver::shows(const QString& text) const
{
    // The list is searched for a whole, case-sensitive text: "qZ" is not found when the program
    // shows "qZYX".
    return shownTexts().contains(text);
}

bool QuillexDriver::showsTextStartingWith(const QString& prefix) const
{
    const QStringList texts = shownTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(prefix); });
}

void QuillexDriver::beginStep()
{
    // A log that does not exist yet has size 0, so everything written to it later belongs to the
    // step.
    m_stepLogOffset = QFileInfo(WordBridge::logPath()).size();
}

QStringList QuillexDriver::statusesShown() const
{
    QFile file(WordBridge::logPath());
    // The offset counts bytes, so the file is positioned before its contents are decoded.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_stepLogOffset))
        return {};
    // "[time] message" lines; a line without the time continues a message of several lines.
    QStringList messages;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // In "[12:00] status: ready" the "] " is at 6, and the message starts at 8. Lines without
        // a stamp that come before the first message are dropped.
        const qsizetype end = line.startsWith(QLatin1Char('[')) ? line.indexOf(QStringLiteral("] ")) : -1;
        if (end > 0)
            messages << line.mid(end + 2);
        else if (!messages.isEmpty())
            messages.last() += QLatin1Char('\n') + line;
    }
    const QString prefix = QStringLiteral("status: ");
    QStringList statuses;
    for (QString& message : messages) {
        if (message.startsWith(prefix)) {
            // When the log ends in a newline, split() yields a last empty line, which was joined
            // to the last message as "\n". It is cut so that exact comparisons hold.
            if (message.endsWith(QLatin1Char('\n')))
                message.chop(1);
            statuses << message.mid(prefix.size());
        }
    }
    return statuses;
}

bool QuillexDriver::statusShown(const QString& text, int timeoutMs) const
{
    // Every look reads the log again from the step's start, so a status already replaced on screen
    // still counts.
    return waitFor([&] { return statusesShown().contains(text); }, timeoutMs);
}

bool QuillexDriver::statusShownStartingWith(const QString& prefix, int timeoutMs) const
{
    return waitFor(
        [&] {
            const QStringList statuses = statusesShown();
            return std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) { return s.startsWith(prefix); });
        },
        timeoutMs);
}

QJsonArray QuillexDriver::history()
{
    QFile file(TestEnvironment::stateDir() + QStringLiteral("/history.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing file and one that does not parse to an array both give an empty array, so callers
    // can poll before the first save.
    return QJsonDocument::fromJson(file.readAll()).array();
}

QJsonObject QuillexDriver::defaults()
{
    QFile file(UserDefaults::standardFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString QuillexDriver::screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILLEX_BINARY_DIR") + QStringLiteral("/tests/smoke-shots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    // The path is returned only if the tool ended within 20 seconds with status 0.
    return import.waitForFinished(20000) && import.exitCode() == 0 ? path : QString();
}
