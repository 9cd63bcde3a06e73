#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class UserDefaults;

// One command-line switch as parsed, in the order given.
struct LaunchSwitch
{
    enum class Kind {
        open,               // value: a path
        latex,              // value: LaTeX
        url,                // value: URL text
        engine,             // value: engine raw value (checked when acted on)
        language,           // value: language raw value (checked when acted on)
        installWordRibbon,
        uninstallWordRibbon,
        wordRibbonStatus,
        numberingSelftest,
        numberingPanel,
        settings,
        dumpMenu,
        texoStatus,         // parsing stops after it
        buildWordAddin,
        renderSVG,          // value: LaTeX ("" when missing); stem: output stem when given
        demo,
        dumpWindows,
        positional,         // value: a link or a file path the desktop passed
    };

    Kind kind = Kind::positional;
    QString value;
    std::optional<QString> stem;

    bool operator==(const LaunchSwitch&) const = default;
};

namespace LaunchSwitches {

// The switches of `arguments` (arguments[0] is the program and is skipped). Unknown
// switches and switches lacking their value are dropped; anything else not starting with
// "-" is kept as positional. Parsing stops after --texo-status.
QList<LaunchSwitch> parse(const QStringList& arguments);

// The URL a text forms (a valid URL with a scheme), or nothing.
std::optional<QUrl> urlFromText(const QString& text);

// A file URL of `path`, made absolute against `directory` (both in NativePath's text form,
// so a name that is not UTF-8 keeps its bytes).
QUrl fileURL(const QString& path, const QString& directory);

// How a positional argument is opened: an existing file or anything without a scheme is a
// file; otherwise the URL it forms.
QUrl urlForArgument(const QString& argument, const QString& directory);

// What a launch can do while another process owns the state folder: only one process
// reads and writes a folder's history and settings.
struct BesideRunning
{
    QList<QUrl> urls;                // links and files for the running instance, files absolute
    QList<LaunchSwitch> inspection;  // switches that only print, with --language for them
    QStringList refused;             // switches that act on the program, as typed

    // Links and files go to the running instance; a launch without any switch asks it to
    // show itself.
    bool forwards() const { return !urls.isEmpty() || (inspection.isEmpty() && refused.isEmpty()); }
};

// Sorts the switches of `arguments` for a launch beside a running instance. Unknown
// switches are ignored, as they are everywhere.
BesideRunning besideRunning(const QStringList& arguments, const QString& directory);

// The switches a launch carries out when all it asks for is printed (status lines, the
// numbering self-test, the menu, with --language): such a launch ends by itself and needs
// no window, no stores and no web engine. The list stops at the first switch that ends the
// process, leaving out a menu dump before it (that dump is due only after the exit).
// Nothing when the launch acts on the program or leaves it running (--word-ribbon-status
// alone keeps the program open).
std::optional<QList<LaunchSwitch>> printOnly(const QList<LaunchSwitch>& switches);

// The switch as typed on the command line ("--demo").
QString switchName(LaunchSwitch::Kind kind);

} // namespace LaunchSwitches

// The one-shot launch hooks, read from the user defaults after the switches. Taking them
// removes the keys that act once, as the table of hooks says.
struct LaunchHooks
{
    struct RenderRequest
    {
        QString latex;
        QString stem;
        bool operator==(const RenderRequest&) const = default;
    };

    static constexpr const char* defaultRenderStem = "/tmp/quillex-render";

    bool demo = false;                       // QuillexDemoOnLaunch
    std::optional<QString> injectLaTeX;      // QuillexInjectLaTeX (kept)
    std::optional<QUrl> url;                 // QuillexURLOnLaunch
    std::optional<RenderRequest> render;     // QuillexRenderSVG + QuillexRenderOut
    bool dumpWindows = false;                // QuillexDumpWindows (kept)
    bool insertWordNow = false;              // QuillexInsertWordNow
    bool wordProbe = false;                  // QuillexWordProbe
    std::optional<QString> recompileDotm;    // QuillexRecompileDotm
    std::optional<QString> runWordMacro;     // QuillexRunWordMacro
    bool selectionProbe = false;             // QuillexSelectionProbe
    bool openSettings = false;               // QuillexOpenSettingsOnLaunch
    std::optional<QString> openFile;         // QuillexOpenFileOnLaunch
    bool insertWordAfterOpen = false;        // QuillexInsertWordOnLaunch, with openFile only

    static LaunchHooks take(UserDefaults& defaults);
    // QuillexQuitAfterMacro, read when the macro has run; removed when true.
    static bool takeQuitAfterMacro(UserDefaults& defaults);

    bool operator==(const LaunchHooks&) const = default;
};
