#include "core/NativePath.h"
#include "core/RegularFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Every byte string survives the text form; what is UTF-8 reads as Qt reads it.
TEST(NativePathTest, NamesKeepTheirBytes)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"ASCII", "/home/u/formula one.png", true},
        {"UTF-8 of every length", "/tmp/é中😀.png", true},
        {"Latin-1 bytes", "/tmp/caf\xe9 \xff\xfe.png", false},
        {"a sequence cut short at the end", "/tmp/a\xc3", false},
        {"an encoded surrogate", "/tmp/\xed\xa0\x80", false},
        {"an overlong slash", "/tmp/\xc0\xaf", false},
        {"past U+10FFFF", "/tmp/\xf4\x90\x80\x80", false},
        {"a lone continuation byte before UTF-8", "/tmp/\x80é", false},
        // A byte-order mark is a character of the name like any other, wherever it stands.
        {"a byte-order mark after a byte that is not UTF-8", "/tmp/\xff\xef\xbb\xbfx.png", false},
        {"a name that is only a byte-order mark", "\xef\xbb\xbf", false},
        {"a byte-order mark in a UTF-8 name", "/tmp/\xef\xbb\xbf.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = NativePath::decode(c.bytes);
        EXPECT_EQ(NativePath::encode(text), c.bytes);
        if (c.utf8) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes));
            EXPECT_EQ(NativePath::fileURL(text), QUrl::fromLocalFile(text));
        }
        // Through a file URL and its encoded form, as links and files cross between processes.
        const QUrl url = NativePath::fileURL(text);
        EXPECT_TRUE(url.isLocalFile());
        const QUrl carried = QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode);
        EXPECT_EQ(NativePath::encode(NativePath::fromURL(carried)), c.bytes);
    }
    EXPECT_EQ(NativePath::fileURL(NativePath::decode("/tmp/a\xff b.png")).toEncoded(), "file:///tmp/a%FF%20b.png");
    EXPECT_EQ(NativePath::fromURL(QUrl(QStringLiteral("quillex://edit?d=x"))), QString());
    // The mark reads as the character it is (Qt's own reading drops it at the start).
    EXPECT_EQ(NativePath::decode("\xef\xbb\xbf"), QString(QChar(0xFEFF)));
    EXPECT_EQ(NativePath::decode("\xff\xef\xbb\xbfx"), QString(QChar(0xDCFF)) + QChar(0xFEFF) + u'x');
}

// A file whose name is not UTF-8 is read by that name, which Qt's own conversion loses.
TEST(NativePathTest, AFileNamedInBytesOpens)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/formula \xff.png";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "bytes", 5), 5);
    ::close(fd);

    const QString name = NativePath::decode(path);
    const auto read = RegularFile::load(NativePath::fromURL(NativePath::fileURL(name)), 100);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(*read, "bytes");
    // What Qt makes of the same bytes names nothing.
    EXPECT_FALSE(RegularFile::load(QFile::decodeName(path), 100).hasValue());
}

// A byte-order mark after such a byte names its own file, not the one beside it whose name
// lacks the mark.
TEST(NativePathTest, AByteOrderMarkNamesItsOwnFileNotALookAlike)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const auto write = [](const QByteArray& path, const char* content) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content, strlen(content)), ssize_t(strlen(content)));
        ::close(fd);
    };
    write(folder + "/\xff\xef\xbb\xbfx.png", "marked");
    write(folder + "/\xffx.png", "look-alike");

    const QString name = NativePath::decode(folder + "/\xff\xef\xbb\xbfx.png");
    const QUrl carried = QUrl::fromEncoded(NativePath::fileURL(name).toEncoded(), QUrl::StrictMode);
    const auto read = RegularFile::load(NativePath::fromURL(carried), 100);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(*read, "marked");
}
