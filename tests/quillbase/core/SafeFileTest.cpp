/*
 * Exercises the ways SafeFile puts content under a name: one write, a copy, or a stream of pieces
 * that is then committed. The tests write over existing files and then look at content,
 * permissions and directory listings, so stray temporary files show up as well as wrong results.
 * Two of them use up the room on a limited file system and expect a failure that carries its
 * reason while the old content stays readable. In those the old file must be written before the
 * room is used up.
 */
#include "core/SafeFile.h"
#include "l10n/L10n.h"

#include "FullFileSystem.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

// A write that opened the target in place would go through the link and overwrite the victim.
// Replacing the name itself turns the link into a regular file and leaves the victim as it was.
TEST(SafeFileTest, WritesAtomicallyAndReplacesAPlantedLink)
{
    const QString dir = TestEnvironment::root() + QStringLiteral("/safefile");
    QDir().mkpath(dir);
    const QString victim = dir + QStringLiteral("/victim");
    const QString target = dir + QStringLiteral("/out.svg");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("precious");
    v.close();
    // QFile::link() does not overwrite, so a target that is already there has to go first.
    QFile::remove(target);
    ASSERT_TRUE(QFile::link(victim, target));

    ASSERT_TRUE(SafeFile::write(target, "<svg/>"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "<svg/>");
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "precious");
    // Nothing left behind beside it.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A missing parent folder is a failure; write() does not create it.
    EXPECT_FALSE(SafeFile::write(dir + QStringLiteral("/missing/out.svg"), "x"));
    // The copy comes after the listing above, whose count of two it would raise.
    EXPECT_TRUE(SafeFile::copy(victim, dir + QStringLiteral("/copy")));
    EXPECT_FALSE(SafeFile::copy(dir + QStringLiteral("/nothing"), dir + QStringLiteral("/copy2")));
}

namespace {

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Qt also reports what the current user may do; the mask drops those bits so that modes can be
// compared exactly.
QFile::Permissions modeOf(const QString& path)
{
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
}

} // namespace

// A write that cannot reach the disk fails, says so, and leaves the old file whole: the
// data is synced before the rename, never renamed in first.
TEST(SafeFileTest, FullFileSystemLeavesTheOldFileWholeAndSaysWhy)
{
    FullFileSystem disk(TestEnvironment::root() + QStringLiteral("/safefile-full"));
    const QString target = disk.path() + QStringLiteral("/history.json");
    ASSERT_TRUE(SafeFile::write(target, "[old]"));
    disk.fill();

    const QByteArray bigger(6416, 'x');
    const SafeFile::Written failed = SafeFile::write(target, bigger);
    EXPECT_FALSE(failed);
    // The expected reason follows how the helper limits the room: a mounted file system reports a
    // full disk, otherwise the file is reported as exceeding the allowed size.
    EXPECT_EQ(failed.error, L(disk.mounted() ? QStringLiteral("磁盘空间不足") : QStringLiteral("文件超出允许的大小")));
    EXPECT_EQ(contentOf(target), "[old]");
    // No temporary file is left to take the room.
    EXPECT_EQ(QDir(disk.path()).entryList({QStringLiteral(".history.json*")}, QDir::Files | QDir::Hidden), QStringList());

    // The same write now succeeds, which ties the failure to the lack of room and shows that it
    // left nothing in the way.
    disk.free();
    EXPECT_TRUE(SafeFile::write(target, bigger));
    EXPECT_EQ(contentOf(target), bigger);
}

TEST(SafeFileTest, OwnerOnlyFilesAreNotReadableByOthersAndSharedOnesKeepTheirMode)
{
    const QString dir = TestEnvironment::root() + QStringLiteral("/safefile-modes");
    QDir().mkpath(dir);
    const QString privateFile = dir + QStringLiteral("/state.json");
    ASSERT_TRUE(SafeFile::write(privateFile, "a"));
    // Even a file that was readable by all before becomes the owner's alone.
    ASSERT_TRUE(SafeFile::write(privateFile, "b", SafeFile::Access::ownerOnly));
    EXPECT_EQ(modeOf(privateFile), QFile::ReadOwner | QFile::WriteOwner);

    const QString shared = dir + QStringLiteral("/export.mml");
    ASSERT_TRUE(SafeFile::write(shared, "a"));
    EXPECT_EQ(modeOf(shared), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Group write differs from the mode a new file got above, so a replacement that merely took
    // the default mode would be noticed.
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    ASSERT_TRUE(SafeFile::write(shared, "b"));
    EXPECT_EQ(modeOf(shared), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

// A file that arrives in pieces (a download) reaches its name only once whole and synced; a
// full disk fails the piece or the commit that meets it, says so, and leaves nothing behind.
TEST(SafeFileTest, AStreamReplacesTheTargetOnlyWhenCommittedWhole)
{
    FullFileSystem disk(TestEnvironment::root() + QStringLiteral("/safefile-stream"));
    const QString target = disk.path() + QStringLiteral("/encoder_model.onnx");
    // Temporary files are looked for as hidden siblings that carry the target's name after a dot,
    // hence the Hidden filter.
    const auto leftovers = [&] {
        return QDir(disk.path()).entryList({QStringLiteral(".encoder_model.onnx*")}, QDir::Files | QDir::Hidden);
    };
    ASSERT_TRUE(SafeFile::write(target, "old"));

    {
        // The inner scope destroys the stream without a commit, which has to remove its temporary
        // file and leave the target alone.
        SafeFile::Stream abandoned(target);
        ASSERT_TRUE(abandoned.append("new, but never committed"));
        EXPECT_EQ(contentOf(target), "old");
    }
    EXPECT_EQ(leftovers(), QStringList());

    SafeFile::Stream whole(target);
    ASSERT_TRUE(whole.append("par"));
    // An empty piece is accepted and adds nothing: 3 + 0 + 2 gives the size of 5 checked below.
    ASSERT_TRUE(whole.append(QByteArray()));
    ASSERT_TRUE(whole.append("ts"));
    EXPECT_EQ(whole.size(), 5);
    ASSERT_TRUE(whole.commit());
    EXPECT_EQ(contentOf(target), "parts");
    EXPECT_FALSE(whole.commit()) << "a stream commits once";

    disk.fill();
    SafeFile::Stream full(target);
    const QByteArray piece(8192, 'x');
    // Despite its name it starts out as success, which is what lets the loop begin; it turns false
    // at the first refused piece.
    SafeFile::Written failed;
    for (int i = 0; i < 64 && failed; ++i)
        failed = full.append(piece);
    // If all 64 pieces, 512 KB together, were accepted, the lack of room has to surface at the
    // commit instead.
    if (failed)
        failed = full.commit();
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error, L(disk.mounted() ? QStringLiteral("磁盘空间不足") : QStringLiteral("文件超出允许的大小")));
    EXPECT_FALSE(full.append("more")) << "after a failure every later piece fails too";
    // The content is that of the earlier committed stream, untouched by the failed one.
    EXPECT_EQ(contentOf(target), "parts");
    EXPECT_EQ(leftovers(), QStringList());
}
