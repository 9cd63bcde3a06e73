#include "shell/LaunchSwitches.h"

#include "core/NativePath.h"
#include "core/UserDefaults.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using Kind = LaunchSwitch::Kind;

namespace {

QStringList args(std::initializer_list<const char*> list)
{
    QStringList out{QStringLiteral("/usr/bin/quillex")};
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

LaunchSwitch sw(Kind kind, const char* value = "", std::optional<QString> stem = std::nullopt)
{
    return {kind, QString::fromUtf8(value), stem};
}

} // namespace

TEST(LaunchSwitchesTest, ParsesInOrderAndDropsWhatItDoesNotKnow)
{
    struct Case
    {
        QStringList arguments;
        QList<LaunchSwitch> expected;
    };
    const Case cases[] = {
        {args({"--engine", "ai", "--latex", "x^2"}), {sw(Kind::engine, "ai"), sw(Kind::latex, "x^2")}},
        // Values are checked when acted on: "AI" is kept here and ignored later.
        {args({"--engine", "AI"}), {sw(Kind::engine, "AI")}},
        {args({"--open"}), {}},
        {args({"--latex"}), {}},
        {args({"--bogus", "--demo", "-x"}), {sw(Kind::demo)}},
        // --texo-status stops the parse: nothing after it acts.
        {args({"--texo-status", "--demo"}), {sw(Kind::texoStatus)}},
        {args({"--demo", "--texo-status", "--latex", "y"}), {sw(Kind::demo), sw(Kind::texoStatus)}},
        {args({"--render-svg", "x^2", "/tmp/out"}), {sw(Kind::renderSVG, "x^2", QStringLiteral("/tmp/out"))}},
        {args({"--render-svg", "x^2"}), {sw(Kind::renderSVG, "x^2")}},
        {args({"--render-svg"}), {sw(Kind::renderSVG, "")}},
        // A switch after the LaTeX is not taken for the optional stem.
        {args({"--render-svg", "x^2", "--dump-menu"}), {sw(Kind::renderSVG, "x^2"), sw(Kind::dumpMenu)}},
        {args({"quillex://edit?d=abc", "--url", "quillex://word/copy", "pic.png"}),
         {sw(Kind::positional, "quillex://edit?d=abc"), sw(Kind::url, "quillex://word/copy"), sw(Kind::positional, "pic.png")}},
        {args({"--language", "en", "--dump-menu", "--dump-windows", "--settings"}),
         {sw(Kind::language, "en"), sw(Kind::dumpMenu), sw(Kind::dumpWindows), sw(Kind::settings)}},
        {args({"--install-word-ribbon", "--uninstall-word-ribbon", "--word-ribbon-status", "--numbering-panel",
               "--numbering-selftest", "--build-word-addin"}),
         {sw(Kind::installWordRibbon), sw(Kind::uninstallWordRibbon), sw(Kind::wordRibbonStatus),
          sw(Kind::numberingPanel), sw(Kind::numberingSelftest), sw(Kind::buildWordAddin)}},
        // Exact, case-sensitive switch names.
        {args({"--DEMO", "--Demo"}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchSwitches::parse(c.arguments), c.expected) << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST(LaunchSwitchesTest, BesideARunningInstanceLinksGoToItAndOnlyPrintingRunsHere)
{
    const QString dir = TestEnvironment::root();
    QFile picture(dir + QStringLiteral("/shot.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();

    const auto links = LaunchSwitches::besideRunning(
        args({"shot.png", "--url", "quillex://edit?d=abc", "--open", "../x.png", "--url", "not a url", "quillex://word/capture"}), dir);
    EXPECT_EQ(links.urls, (QList<QUrl>{QUrl::fromLocalFile(dir + QStringLiteral("/shot.png")),
                                       QUrl(QStringLiteral("quillex://edit?d=abc")),
                                       QUrl::fromLocalFile(QDir::cleanPath(dir + QStringLiteral("/../x.png"))),
                                       QUrl(QStringLiteral("quillex://word/capture"))}));
    EXPECT_TRUE(links.forwards());
    EXPECT_TRUE(links.refused.isEmpty() && links.inspection.isEmpty());

    const struct
    {
        QStringList arguments;
        qsizetype urls;
        bool forwards;
        QStringList refused;
        QList<LaunchSwitch> inspection;
    } cases[] = {
        // Nothing at all, or only unknown switches: the running window shows itself.
        {args({}), 0, true, {}, {}},
        {args({"-x.png"}), 0, true, {}, {}},
        // What would change the program's state runs nowhere but in the running instance.
        {args({"--demo"}), 0, false, {QStringLiteral("--demo")}, {}},
        {args({"pic.png", "--latex", "x", "--engine", "ai"}), 1, true, {QStringLiteral("--latex"), QStringLiteral("--engine")}, {}},
        {args({"--settings", "--dump-windows", "--render-svg", "x"}), 0, false,
         {QStringLiteral("--settings"), QStringLiteral("--dump-windows"), QStringLiteral("--render-svg")}, {}},
        {args({"--language", "en"}), 0, false, {QStringLiteral("--language")}, {}},
        // What only prints may run beside it, in the language asked for.
        {args({"--texo-status", "--demo"}), 0, false, {}, {sw(Kind::texoStatus)}},
        {args({"--dump-menu", "--language", "en"}), 0, false, {}, {sw(Kind::language, "en"), sw(Kind::dumpMenu)}},
        {args({"--numbering-selftest", "--word-ribbon-status"}), 0, false, {},
         {sw(Kind::numberingSelftest), sw(Kind::wordRibbonStatus)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto launch = LaunchSwitches::besideRunning(c.arguments, dir);
        EXPECT_EQ(launch.urls.size(), c.urls);
        EXPECT_EQ(launch.forwards(), c.forwards);
        EXPECT_EQ(launch.refused, c.refused);
        EXPECT_EQ(launch.inspection, c.inspection);
    }

    // A missing file without a scheme is still a file; an existing file wins over a scheme.
    EXPECT_EQ(LaunchSwitches::urlForArgument(QStringLiteral("missing.png"), dir),
              QUrl::fromLocalFile(dir + QStringLiteral("/missing.png")));
    EXPECT_EQ(LaunchSwitches::urlForArgument(QStringLiteral("file:///tmp/a.png"), dir), QUrl(QStringLiteral("file:///tmp/a.png")));
    // A name that is not UTF-8, in a folder whose name is not either, keeps its bytes.
    const QString folder = NativePath::decode("/tmp/caf\xe9");
    EXPECT_EQ(LaunchSwitches::urlForArgument(NativePath::decode("pic \xff.png"), folder).toEncoded(),
              "file:///tmp/caf%E9/pic%20%FF.png");
    EXPECT_FALSE(LaunchSwitches::urlFromText(QStringLiteral("not a url")).has_value());
    EXPECT_FALSE(LaunchSwitches::urlFromText(QStringLiteral("")).has_value());
}

TEST(LaunchSwitchesTest, ALaunchThatOnlyPrintsIsToldApartFromOneThatRuns)
{
    const std::optional<QList<LaunchSwitch>> runs;
    const struct
    {
        QStringList arguments;
        std::optional<QList<LaunchSwitch>> printed;
    } cases[] = {
        // Ended inside the parse: what came before it printed, a menu dump due later never ran.
        {args({"--texo-status", "--demo"}), QList<LaunchSwitch>{sw(Kind::texoStatus)}},
        {args({"--language", "en", "--dump-menu", "--word-ribbon-status", "--numbering-selftest", "--settings"}),
         QList<LaunchSwitch>{sw(Kind::language, "en"), sw(Kind::wordRibbonStatus), sw(Kind::numberingSelftest)}},
        // The menu dump ends the launch after whatever printed at once.
        {args({"--dump-menu", "--word-ribbon-status", "--language", "zh-Hans"}),
         QList<LaunchSwitch>{sw(Kind::wordRibbonStatus), sw(Kind::language, "zh-Hans"), sw(Kind::dumpMenu)}},
        // A switch that acts before the end, or a file to open, makes it a full launch.
        {args({"--demo", "--texo-status"}), runs},
        {args({"--engine", "ai", "--numbering-selftest"}), runs},
        {args({"shot.png", "--dump-menu"}), runs},
        {args({"--dump-menu", "--dump-windows"}), runs},
        // Nothing that ends it: the program stays open.
        {args({"--word-ribbon-status"}), runs},
        {args({"--language", "en"}), runs},
        {args({}), runs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(LaunchSwitches::printOnly(LaunchSwitches::parse(c.arguments)), c.printed);
    }
}

TEST(LaunchHooksTest, OneShotHooksAreRemovedWhenTakenAndTheOthersStay)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/hooks.json");
    QFile::remove(path);
    UserDefaults d(path);
    d.setBool(QStringLiteral("QuillexDemoOnLaunch"), true);
    d.setString(QStringLiteral("QuillexInjectLaTeX"), QStringLiteral("a+b"));
    d.setString(QStringLiteral("QuillexURLOnLaunch"), QStringLiteral("quillex://word/capture"));
    d.setString(QStringLiteral("QuillexRenderSVG"), QStringLiteral("x^2"));
    d.setBool(QStringLiteral("QuillexDumpWindows"), true);
    d.setBool(QStringLiteral("QuillexInsertWordNow"), false);
    d.setString(QStringLiteral("QuillexRunWordMacro"), QStringLiteral("Refresh"));
    d.setBool(QStringLiteral("QuillexQuitAfterMacro"), true);
    d.setString(QStringLiteral("QuillexOpenFileOnLaunch"), QStringLiteral("/tmp/p.png"));
    d.setBool(QStringLiteral("QuillexInsertWordOnLaunch"), true);

    const LaunchHooks hooks = LaunchHooks::take(d);
    EXPECT_TRUE(hooks.demo);
    EXPECT_EQ(hooks.injectLaTeX, QStringLiteral("a+b"));
    EXPECT_EQ(hooks.url, QUrl(QStringLiteral("quillex://word/capture")));
    ASSERT_TRUE(hooks.render.has_value());
    EXPECT_EQ(hooks.render->stem, QStringLiteral("/tmp/quillex-render"));
    EXPECT_TRUE(hooks.dumpWindows);
    EXPECT_FALSE(hooks.insertWordNow);
    EXPECT_EQ(hooks.runWordMacro, QStringLiteral("Refresh"));
    EXPECT_EQ(hooks.openFile, QStringLiteral("/tmp/p.png"));
    EXPECT_TRUE(hooks.insertWordAfterOpen);

    // Kept: the inject and dump hooks, a false flag, and the quit flag until the macro has run.
    for (const char* key : {"QuillexInjectLaTeX", "QuillexDumpWindows", "QuillexInsertWordNow", "QuillexQuitAfterMacro"})
        EXPECT_TRUE(d.contains(QString::fromLatin1(key))) << key;
    for (const char* key : {"QuillexDemoOnLaunch", "QuillexURLOnLaunch", "QuillexRenderSVG", "QuillexRunWordMacro",
                            "QuillexOpenFileOnLaunch", "QuillexInsertWordOnLaunch"})
        EXPECT_FALSE(d.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(LaunchHooks::takeQuitAfterMacro(d));
    EXPECT_FALSE(d.contains(QStringLiteral("QuillexQuitAfterMacro")));

    // The second launch: only the kept hooks act.
    const LaunchHooks again = LaunchHooks::take(d);
    EXPECT_FALSE(again.demo);
    EXPECT_EQ(again.injectLaTeX, QStringLiteral("a+b"));
    EXPECT_TRUE(again.dumpWindows);
    EXPECT_FALSE(again.render.has_value());

    // Text that forms no URL stays; an empty render text runs nothing and leaves the stem.
    d.setString(QStringLiteral("QuillexURLOnLaunch"), QStringLiteral("no url here"));
    d.setString(QStringLiteral("QuillexRenderSVG"), QString());
    d.setString(QStringLiteral("QuillexRenderOut"), QStringLiteral("/tmp/s"));
    const LaunchHooks third = LaunchHooks::take(d);
    EXPECT_FALSE(third.url.has_value());
    EXPECT_FALSE(third.render.has_value());
    EXPECT_TRUE(d.contains(QStringLiteral("QuillexURLOnLaunch")));
    EXPECT_TRUE(d.contains(QStringLiteral("QuillexRenderOut")));
}
