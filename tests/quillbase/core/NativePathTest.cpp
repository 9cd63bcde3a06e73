#include "core/NativePath.h"
#include "core/RegularFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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
