/*
 * Checks that ZipStore::archive writes plain stored zip data, from single bytes up to what another
 * program reads. Small archives are inspected at fixed offsets with le16 and le32, a two-entry one
 * also through readStoredZip, and a larger one is written to disk for Python's zipfile module.
 * Input that must succeed has its optional result dereferenced at once; the last test expects an
 * empty optional instead.
 */
#include "FormatsTestSupport.h"

#include "formats/ZipStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using FormatsTest::le16;
using FormatsTest::le32;

TEST(ZipStore, Crc32)
{
    EXPECT_EQ(ZipStore::crc32(QByteArray()), 0u);
    // This is the well-known check value of CRC-32 for these nine digits, so it pins polynomial,
    // bit order and final inversion together.
    EXPECT_EQ(ZipStore::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(ZipStore::crc32("abc"), 0x352441C2u);
}

TEST(ZipStore, EmptyArchiveIsTheEndRecord)
{
    const QByteArray zip = *ZipStore::archive({});
    ASSERT_EQ(zip.size(), 22);
    EXPECT_EQ(le32(zip, 0), 0x06054B50u);
    for (int at = 4; at < 22; ++at)
        EXPECT_EQ(zip[at], 0) << at;
}

TEST(ZipStore, OneEntryLayout)
{
    const QByteArray zip = *ZipStore::archive({{QStringLiteral("a"), QByteArray("abc")}});
    // Local header 30, name 1 and data 3, then central header 46 and name 1, then the end record
    // 22: 103 bytes.
    ASSERT_EQ(zip.size(), 30 + 1 + 3 + 46 + 1 + 22);
    // Local header.
    EXPECT_EQ(le32(zip, 0), 0x04034B50u);
    EXPECT_EQ(le16(zip, 4), 20);
    EXPECT_EQ(le16(zip, 6), 0x0800);
    EXPECT_EQ(le16(zip, 8), 0);
    EXPECT_EQ(le16(zip, 10), 0);
    // A DOS date packs year since 1980, month and day: 0x0021 is 0, 1, 1, so 1980-01-01. A fixed
    // date keeps the bytes repeatable.
    EXPECT_EQ(le16(zip, 12), 0x0021);
    EXPECT_EQ(le32(zip, 14), 0x352441C2u);
    EXPECT_EQ(le32(zip, 18), 3u);
    EXPECT_EQ(le32(zip, 22), 3u);
    EXPECT_EQ(le16(zip, 26), 1);
    EXPECT_EQ(le16(zip, 28), 0);
    EXPECT_EQ(zip.mid(30, 4), QByteArray("aabc"));
    // Central directory header.
    const int c = 34;
    EXPECT_EQ(le32(zip, c), 0x02014B50u);
    EXPECT_EQ(le16(zip, c + 4), 20);
    EXPECT_EQ(le16(zip, c + 8), 0x0800);
    EXPECT_EQ(le32(zip, c + 16), 0x352441C2u);
    EXPECT_EQ(le32(zip, c + 42), 0u);
    EXPECT_EQ(zip.mid(c + 46, 1), QByteArray("a"));
    // End record: one entry, central size 47 at offset 34.
    const int e = c + 47;
    EXPECT_EQ(le32(zip, e), 0x06054B50u);
    EXPECT_EQ(le16(zip, e + 8), 1);
    EXPECT_EQ(le16(zip, e + 10), 1);
    EXPECT_EQ(le32(zip, e + 12), 47u);
    EXPECT_EQ(le32(zip, e + 16), 34u);
}

TEST(ZipStore, NamesAreUtf8AndEmptyDataHasCrcZero)
{
    const QString name = QStringLiteral("公式/é.xml");
    const QByteArray zip = *ZipStore::archive({{name, QByteArray()}, {QStringLiteral("b"), QByteArray("x")}});
    const int nameBytes = int(name.toUtf8().size());
    // The length field counts bytes, not characters: this name has 8 characters but 13 UTF-8
    // bytes.
    ASSERT_GT(nameBytes, name.size());
    EXPECT_EQ(le16(zip, 26), nameBytes);
    EXPECT_EQ(le32(zip, 14), 0u);
    EXPECT_EQ(le32(zip, 18), 0u);
    const QList<FormatsTest::ZipPart> parts = FormatsTest::readStoredZip(zip);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, name);
    EXPECT_EQ(parts[1].data, QByteArray("x"));
    // Flag bit 11 on both local headers and both central headers.
    int flagged = 0;
    // Tries every byte offset for a signature. The flags lie 6 bytes into a local header but 8
    // into a central one.
    for (qsizetype at = 0; at + 8 < zip.size(); ++at) {
        const quint32 sig = le32(zip, at);
        if (sig == 0x04034B50u)
            flagged += le16(zip, at + 6) == 0x0800;
        else if (sig == 0x02014B50u)
            flagged += le16(zip, at + 8) == 0x0800;
    }
    EXPECT_EQ(flagged, 4);
}

TEST(ZipStore, AnUnzipToolReadsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.zip"));
    QByteArray big(200000, '\0');
    // As 7 is odd, the low byte runs through all 256 values, zero included, before it repeats.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    const QByteArray zip = *ZipStore::archive({{QStringLiteral("a.txt"), QByteArray("hello")},
                                               {QStringLiteral("dir/公式.bin"), big},
                                               {QStringLiteral("empty"), QByteArray()}});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(zip);
    f.close();
    // testzip returns None only if every stored CRC matches. Compression type 0 in the output
    // means stored, so both lengths agree.
    const auto out = FormatsTest::python(QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    print(i.filename, i.date_time, i.compress_type, i.file_size, len(z.read(i)))\n"), {path});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, QStringLiteral("a.txt (1980, 1, 1, 0, 0, 0) 0 5 5\n"
                                   "dir/公式.bin (1980, 1, 1, 0, 0, 0) 0 200000 200000\n"
                                   "empty (1980, 1, 1, 0, 0, 0) 0 0 0\n"));
}

TEST(ZipStore, RefusesWhatTheFormatCannotHold)
{
    // The entry count and the name length are 16-bit fields with a maximum of 65535, so 70000
    // overflows either one.
    QList<ZipStore::Entry> many(70000, ZipStore::Entry{QStringLiteral("x"), QByteArray()});
    EXPECT_FALSE(ZipStore::archive(many).has_value());
    EXPECT_FALSE(ZipStore::archive({{QString(70000, u'n'), QByteArray()}}).has_value());
}

} // namespace
