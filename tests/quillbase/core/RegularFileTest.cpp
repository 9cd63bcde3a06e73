// Reading files named from outside: what is refused, why, and that nothing waits on a FIFO.

#include "core/RegularFile.h"

#include "TestEnvironment.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using RegularFile::Links;
using RegularFile::Refusal;

class RegularFileTest : public ::testing::Test
{
protected:
    // Starts from an empty directory, because mkfifo() and QFile::link() fail when their name
    // already exists.
    RegularFileTest()
    {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }

    QString at(const char* name) const { return dir + QLatin1Char('/') + QLatin1String(name); }

    // Initialised before the constructor body runs, so the body can already use it.
    const QString dir = TestEnvironment::root() + QStringLiteral("/regularfile");
};

} // namespace

TEST_F(RegularFileTest, RefusesAllButARegularFileWithinTheBoundAndSaysWhy)
{
    TestFiles::write(at("ok"), "abc");
    TestFiles::write(at("big"), "abcde");
    // Exactly four bytes, the bound used below, so it passes the size check and is refused for its
    // encoding alone.
    TestFiles::write(at("latin1"), "caf\xe9"); // also a UTF-8 sequence cut short at the end
    // The b is spelled \x62 because a plain b would be read as one more hex digit of \xff.
    TestFiles::write(at("invalid"), "a\xff\x62");
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    QDir().mkpath(at("folder"));
    ASSERT_TRUE(QFile::link(at("ok"), at("link")));
    ASSERT_TRUE(QFile::link(at("gone"), at("dangling")));
    ASSERT_TRUE(QFile::link(at("fifo"), at("fifolink")));

    struct Case
    {
        const char* name;
        Links links;
        std::optional<Refusal> refusal; // none: read as "abc"
    };
    // The dangling link shows the order of the checks: with links refused it counts as a link, and
    // only when followed is its target found missing. "big" has five bytes against a bound of
    // four.
    const Case cases[] = {
        {"ok", Links::refuse, std::nullopt},
        {"link", Links::follow, std::nullopt},
        {"link", Links::refuse, Refusal::link},
        {"dangling", Links::refuse, Refusal::link},
        {"dangling", Links::follow, Refusal::missing},
        {"nothing", Links::refuse, Refusal::missing},
        {"nothing/below", Links::follow, Refusal::missing},
        {"big", Links::follow, Refusal::tooLarge},
        {"fifo", Links::follow, Refusal::notRegular},
        {"fifolink", Links::follow, Refusal::notRegular},
        {"folder", Links::follow, Refusal::notRegular},
        {"latin1", Links::follow, Refusal::notUtf8},
        {"invalid", Links::follow, Refusal::notUtf8},
    };
    for (const Case& c : cases) {
        const auto text = RegularFile::loadText(at(c.name), 4, c.links);
        if (c.refusal) {
            // Must stop here on a mismatch, since error() is only meaningful when there is no
            // text.
            ASSERT_FALSE(text) << c.name;
            EXPECT_EQ(text.error(), *c.refusal) << c.name;
        } else {
            ASSERT_TRUE(text) << c.name;
            EXPECT_EQ(*text, QStringLiteral("abc")) << c.name;
        }
    }
    // Bytes are not checked for UTF-8.
    EXPECT_EQ(RegularFile::read(at("latin1"), 4), QByteArray("caf\xe9"));
    // readText() reports no reason: the refusal that loadText() would name becomes an empty
    // optional.
    EXPECT_EQ(RegularFile::readText(at("latin1"), 4), std::nullopt);
    // The refused link's target is untouched.
    EXPECT_EQ(TestFiles::read(at("ok")), "abc");
}
