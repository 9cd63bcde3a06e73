/*
 * Runs PreviewAssets against real folders and reads back what it left there. The bundled scripts
 * are compared with the MathJax files in node_modules, then prepare() is called either with no
 * arguments, for its own cache folder, or with a folder and optional script sources chosen by the
 * test. Tests that call prepare() twice on one folder rely on the first call's copy, because the
 * second call decides by comparing with it.
 */
#include "render/PreviewAssets.h"

#include "FullFileSystem.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as empty bytes, so a missing copy shows up as a failed
// comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function, and its failure leaves this helper only, not the calling
// test. The file is closed on return, so the bytes are on disk before prepare() looks at their
// size.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QString mathJaxFile(const char* relative)
{
    return TestEnvironment::sourceDir() + QStringLiteral("/../node_modules/mathjax/es5/") + QLatin1String(relative);
}

} // namespace

TEST(PreviewAssets, ShipsTheFullMathJaxBuildAndTheSafeExtension)
{
    const auto script = PreviewAssets::bundledScriptURL();
    const auto safe = PreviewAssets::bundledSafeScriptURL();
    // Both optionals are dereferenced below, so a missing resource must end the test here.
    ASSERT_TRUE(script && safe);
    EXPECT_EQ(readAll(*script), readAll(mathJaxFile("tex-svg-full.js")));
    EXPECT_EQ(readAll(*safe), readAll(mathJaxFile("ui/safe.js")));
    // prepare() compares sizes: the resource must report the size of its content.
    EXPECT_EQ(QFileInfo(*script).size(), QFileInfo(mathJaxFile("tex-svg-full.js")).size());
}

TEST(PreviewAssets, WritesThePageBesideCopiesOfTheScripts)
{
    const auto url = PreviewAssets::prepare();
    ASSERT_TRUE(url);
    const QString dir = PreviewAssets::folder();
    EXPECT_TRUE(dir.startsWith(TestEnvironment::cacheDir())) << dir.toStdString();
    EXPECT_EQ(url->toLocalFile(), dir + QStringLiteral("/preview.html"));
    EXPECT_EQ(readAll(url->toLocalFile()), PreviewAssets::htmlTemplate());
    // The full build is copied under the shorter name tex-svg.js, which is the name the page's
    // script tag asks for.
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/tex-svg.js")).size(), QFileInfo(mathJaxFile("tex-svg-full.js")).size());
    EXPECT_EQ(readAll(dir + QStringLiteral("/safe.js")), readAll(mathJaxFile("ui/safe.js")));

    const QByteArray page = PreviewAssets::htmlTemplate();
    // The script paths are relative, so they resolve only while the copies lie in the page's own
    // folder. With typeset: false MathJax does not typeset on load, and with a local font cache
    // each SVG carries its own glyphs.
    for (const char* needle : {"src=\"tex-svg.js\"", "'ui/safe': './safe.js'", "id=\"math\" class=\"empty\"",
                               "lang=\"zh-CN\"", "typeset: false", "fontCache: 'local'"})
        EXPECT_TRUE(page.contains(needle)) << needle;
}

TEST(PreviewAssets, RefreshesAScriptCopyOnlyWhenItsSizeChanged)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/preview");
    const QString source = tmp.path() + QStringLiteral("/source.js");
    const QString copy = dir + QStringLiteral("/tex-svg.js");
    writeAll(source, "var a = 1;");
    // The folder does not exist yet, and the copy's name does not depend on the source's name.
    ASSERT_TRUE(PreviewAssets::prepare(dir, source, std::nullopt));
    EXPECT_EQ(readAll(copy), QByteArray("var a = 1;"));

    writeAll(source, "var b = 2;"); // same size, other content: kept
    PreviewAssets::prepare(dir, source, std::nullopt);
    EXPECT_EQ(readAll(copy), QByteArray("var a = 1;"));

    // Eleven bytes against the ten of the copy, so this time the file is replaced.
    writeAll(source, "var b = 22;");
    PreviewAssets::prepare(dir, source, std::nullopt);
    EXPECT_EQ(readAll(copy), QByteArray("var b = 22;"));

    // The page is rewritten on every call.
    writeAll(dir + QStringLiteral("/preview.html"), "changed");
    PreviewAssets::prepare(dir, source, std::nullopt);
    EXPECT_EQ(readAll(dir + QStringLiteral("/preview.html")), PreviewAssets::htmlTemplate());
}

TEST(PreviewAssets, WithoutScriptsThePageIsStillWritten)
{
    QTemporaryDir tmp;
    // Three missing levels, which prepare() has to create.
    const QString dir = tmp.path() + QStringLiteral("/a/b/preview");
    const auto url = PreviewAssets::prepare(dir, std::nullopt, std::nullopt);
    ASSERT_TRUE(url);
    EXPECT_TRUE(QFileInfo::exists(url->toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/tex-svg.js")));
}

// A path that runs through a regular file cannot be created whatever the user's rights, so this
// also holds when the tests run as root.
TEST(PreviewAssets, AnUnwritableFolderGivesNothing)
{
    QTemporaryDir tmp;
    const QString blocker = tmp.path() + QStringLiteral("/file");
    writeAll(blocker, "x"); // a file where the folder should be made
    EXPECT_FALSE(PreviewAssets::prepare(blocker + QStringLiteral("/preview"), std::nullopt, std::nullopt));
}

// A refresh that cannot be written keeps the working copy: the preview still has MathJax.
TEST(PreviewAssets, AFullDiskKeepsTheScriptCopyThatWasThere)
{
    FullFileSystem disk(TestEnvironment::root() + QStringLiteral("/preview-full"));
    const QString source = TestEnvironment::root() + QStringLiteral("/source.js");
    const QString copy = disk.path() + QStringLiteral("/tex-svg.js");
    writeAll(source, "var a = 1;");
    ASSERT_TRUE(PreviewAssets::prepare(disk.path(), source, std::nullopt));
    // 65546 bytes against 10: the size differs, so a refresh is attempted, and it needs far more
    // room than the old copy.
    writeAll(source, QByteArray(64 * 1024, ' ') + "var b = 2;");
    disk.fill();
    // The result is not checked here; what counts is the copy left behind.
    PreviewAssets::prepare(disk.path(), source, std::nullopt);
    disk.free();
    EXPECT_EQ(readAll(copy), QByteArray("var a = 1;"));
}
