/*
 * Turns a command line into typed switches, sorts them for the kind of launch at hand, and takes
 * one-shot requests out of the user defaults. parse() recognises switches through one table, which
 * switchName() searches the other way round. printOnly() works on a list already parsed, while
 * besideRunning() parses for itself and turns paths and links into URLs. LaunchHooks::take()
 * shares only urlFromText() with the rest; it changes the defaults it reads, so a second call can
 * give a different answer.
 */
#include "shell/LaunchSwitches.h"

#include "core/NativePath.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <sys/stat.h>

namespace LaunchSwitches {

namespace {

using Kind = LaunchSwitch::Kind;

struct SwitchInfo
{
    Kind kind;
    bool takesValue;
};

// Built at the first call and never changed afterwards, so iterators and references into it stay
// valid. Each kind appears at most once, which lets switchName() stop at the first match.
const QHash<QString, SwitchInfo>& table()
{
    static const QHash<QString, SwitchInfo> switches = {
        {QStringLiteral("--open"), {Kind::open, true}},
        {QStringLiteral("--latex"), {Kind::latex, true}},
        {QStringLiteral("--url"), {Kind::url, true}},
        {QStringLiteral("--engine"), {Kind::engine, true}},
        {QStringLiteral("--language"), {Kind::language, true}},
        {QStringLiteral("--install-word-ribbon"), {Kind::installWordRibbon, false}},
        {QStringLiteral("--uninstall-word-ribbon"), {Kind::uninstallWordRibbon, false}},
        {QStringLiteral("--word-ribbon-status"), {Kind::wordRibbonStatus, false}},
        {QStringLiteral("--numbering-selftest"), {Kind::numberingSelftest, false}},
        {QStringLiteral("--numbering-panel"), {Kind::numberingPanel, false}},
        {QStringLiteral("--settings"), {Kind::settings, false}},
        {QStringLiteral("--dump-menu"), {Kind::dumpMenu, false}},
        {QStringLiteral("--texo-status"), {Kind::texoStatus, false}},
        {QStringLiteral("--build-word-addin"), {Kind::buildWordAddin, false}},
        {QStringLiteral("--render-svg"), {Kind::renderSVG, true}},
        {QStringLiteral("--demo"), {Kind::demo, false}},
        {QStringLiteral("--dump-windows"), {Kind::dumpWindows, false}},
    };
    return switches;
}

// The first character must be a letter: "notes:a.png" counts as having a scheme, "2024:a.png" does
// not.
bool hasScheme(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(text).hasMatch();
}

} // namespace

QList<LaunchSwitch> parse(const QStringList& arguments)
{
    QList<LaunchSwitch> parsed;
    qsizetype cursor = 1;
    // Moves the cursor onto the value, so the loop's own step goes past it. The next argument is
    // taken whatever it looks like, which lets LaTeX start with "-"; at the end of the list the
    // cursor stays put.
    auto value = [&]() -> std::optional<QString> {
        if (cursor + 1 < arguments.size())
            return arguments.at(++cursor);
        return std::nullopt;
    };
    for (; cursor < arguments.size(); ++cursor) {
        const QString& argument = arguments.at(cursor);
        const auto found = table().constFind(argument);
        if (found == table().constEnd()) {
            // An unknown switch is dropped alone, since nothing tells whether it takes a value: of
            // "--foo bar", "bar" is kept as positional.
            if (!argument.startsWith(QLatin1Char('-')) && !argument.isEmpty())
                parsed.append({Kind::positional, argument, std::nullopt});
            continue;
        }
        const SwitchInfo info = found.value();
        if (info.kind == Kind::renderSVG) {
            // The LaTeX must be taken before the stem is looked for: in "--render-svg x out" the
            // cursor goes from 1 to 2 for "x", then to 3 for "out".
            LaunchSwitch render{Kind::renderSVG, value().value_or(QString()), std::nullopt};
            // The stem is optional: a following switch is not taken for it.
            if (cursor + 1 < arguments.size() && !table().contains(arguments.at(cursor + 1)))
                render.stem = value();
            parsed.append(render);
            continue;
        }
        if (info.takesValue) {
            if (const auto v = value())
                parsed.append({info.kind, *v, std::nullopt});
            continue;
        }
        parsed.append({info.kind, QString(), std::nullopt});
        // "--texo-status --demo" therefore yields a single switch, and callers never see --demo.
        if (info.kind == Kind::texoStatus)
            break;
    }
    return parsed;
}

std::optional<QUrl> urlFromText(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !hasScheme(text))
        return std::nullopt;
    return url;
}

QUrl fileURL(const QString& path, const QString& directory)
{
    // "../a.png" against "/home/u/docs" is joined first and then cleaned to "/home/u/a.png". The
    // cleaning works on the text alone and resolves no symbolic links.
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir(directory).absoluteFilePath(path);
    // The name's own bytes, also those that are not UTF-8.
    return NativePath::fileURL(QDir::cleanPath(absolute));
}

QUrl urlForArgument(const QString& argument, const QString& directory)
{
    struct stat st {};
    // The disk is asked first because a file name may look like a link: an existing "notes:a.png"
    // opens as a file, and only when there is none is it read as a URL. Text with a scheme that
    // forms no URL gives an invalid one, which besideRunning() drops.
    const bool exists = ::stat(NativePath::encode(QDir(directory).absoluteFilePath(argument)).constData(), &st) == 0;
    if (exists || !hasScheme(argument))
        return fileURL(argument, directory);
    return urlFromText(argument).value_or(QUrl());
}

std::optional<QList<LaunchSwitch>> printOnly(const QList<LaunchSwitch>& switches)
{
    QList<LaunchSwitch> printed;
    bool dumpsMenu = false;
    for (const LaunchSwitch& sw : switches) {
        switch (sw.kind) {
        case Kind::language:
        case Kind::wordRibbonStatus:
            printed.append(sw);
            break;
        case Kind::dumpMenu:
            // Only remembered here and added once after the loop, so the dump comes last:
            // "--dump-menu --word-ribbon-status" becomes the status, then the dump.
            dumpsMenu = true;
            break;
        case Kind::texoStatus:
        case Kind::numberingSelftest:
            printed.append(sw);
            return printed;
        default:
            return std::nullopt;
        }
    }
    if (!dumpsMenu)
        return std::nullopt;
    printed.append({Kind::dumpMenu, QString(), std::nullopt});
    return printed;
}

QString switchName(Kind kind)
{
    for (auto it = table().constBegin(); it != table().constEnd(); ++it)
        if (it.value().kind == kind)
            return it.key();
    // Reached for positional, which has no entry in the table.
    return QString();
}

BesideRunning besideRunning(const QStringList& arguments, const QString& directory)
{
    BesideRunning launch;
    QList<LaunchSwitch> languages;
    for (const LaunchSwitch& sw : parse(arguments)) {
        switch (sw.kind) {
        case Kind::open:
            launch.urls.append(fileURL(sw.value, directory));
            break;
        case Kind::url:
            if (const auto url = urlFromText(sw.value))
                launch.urls.append(*url);
            break;
        case Kind::positional:
            if (const QUrl url = urlForArgument(sw.value, directory); url.isValid())
                launch.urls.append(url);
            break;
        case Kind::texoStatus:
        case Kind::numberingSelftest:
        case Kind::wordRibbonStatus:
        case Kind::dumpMenu:
            launch.inspection.append(sw);
            break;
        case Kind::language:
            languages.append(sw);
            break;
        default:
            // Whatever has no case above is taken to act on the program, so a newly added kind is
            // refused here until it gets one.
            launch.refused.append(switchName(sw.kind));
            break;
        }
    }
    // The language only matters to what is printed; alone it asks the running program for
    // something it cannot do from here.
    if (!languages.isEmpty()) {
        if (launch.inspection.isEmpty())
            launch.refused.append(switchName(Kind::language));
        else
            launch.inspection = languages + launch.inspection;
    }
    return launch;
}

} // namespace LaunchSwitches

namespace {

// Only a true flag is removed, and so acts once; a stored false or a missing key is left as it is.
bool takeFlag(UserDefaults& defaults, const char* key)
{
    const QString name = QString::fromLatin1(key);
    if (!defaults.boolean(name).value_or(false))
        return false;
    defaults.remove(name);
    return true;
}

// Empty text counts as no request, and takeText() then leaves its key in place too.
std::optional<QString> text(const UserDefaults& defaults, const char* key)
{
    const auto value = defaults.string(QString::fromLatin1(key));
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> takeText(UserDefaults& defaults, const char* key)
{
    auto value = text(defaults, key);
    if (value)
        defaults.remove(QString::fromLatin1(key));
    return value;
}

} // namespace

LaunchHooks LaunchHooks::take(UserDefaults& defaults)
{
    LaunchHooks hooks;
    hooks.demo = takeFlag(defaults, "QuillexDemoOnLaunch");
    hooks.injectLaTeX = text(defaults, "QuillexInjectLaTeX");
    if (const auto urlText = text(defaults, "QuillexURLOnLaunch")) {
        // Text that forms no URL stays where it is, ignored.
        if (const auto url = LaunchSwitches::urlFromText(*urlText)) {
            defaults.remove(QStringLiteral("QuillexURLOnLaunch"));
            hooks.url = url;
        }
    }
    if (const auto latex = takeText(defaults, "QuillexRenderSVG")) {
        // The stem is read before its key is removed, and both happen only with a render request;
        // a stem stored alone stays for a later one. A missing or empty stem gives the default.
        const auto stem = text(defaults, "QuillexRenderOut");
        defaults.remove(QStringLiteral("QuillexRenderOut"));
        hooks.render = RenderRequest{*latex, stem.value_or(QString::fromLatin1(defaultRenderStem))};
    }
    hooks.dumpWindows = defaults.boolean(QStringLiteral("QuillexDumpWindows")).value_or(false);
    hooks.insertWordNow = takeFlag(defaults, "QuillexInsertWordNow");
    hooks.wordProbe = takeFlag(defaults, "QuillexWordProbe");
    hooks.recompileDotm = takeText(defaults, "QuillexRecompileDotm");
    hooks.runWordMacro = takeText(defaults, "QuillexRunWordMacro");
    hooks.selectionProbe = takeFlag(defaults, "QuillexSelectionProbe");
    hooks.openSettings = takeFlag(defaults, "QuillexOpenSettingsOnLaunch");
    hooks.openFile = takeText(defaults, "QuillexOpenFileOnLaunch");
    if (hooks.openFile) {
        // Read and cleared only along with a file; without one the key stays untouched for a later
        // launch.
        hooks.insertWordAfterOpen = defaults.boolean(QStringLiteral("QuillexInsertWordOnLaunch")).value_or(false);
        defaults.remove(QStringLiteral("QuillexInsertWordOnLaunch"));
    }
    return hooks;
}

bool LaunchHooks::takeQuitAfterMacro(UserDefaults& defaults)
{
    return takeFlag(defaults, "QuillexQuitAfterMacro");
}
