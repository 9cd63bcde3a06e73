// The exchange-folder operations and the arrow-key nudge, against the add-in harness.

#include "AddinHarness.h"
#include "FakeDesktop.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "UnwrittenFifo.h"

#include "core/Log.h"
#include "word/WordHandoff.h"
#include "word/WordNudge.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

namespace {

QString logText()
{
    return QString::fromUtf8(TestFiles::read(WordBridge::logPath()));
}

// Holds no AddinHarness, so each test decides for itself whether the add-in is installed and when
// the exchange folder is emptied. `clock` comes before `host`, which is built on it.
class WordHandoffTest : public ::testing::Test
{
protected:
    WordHandoffTest() { QFile::remove(WordBridge::logPath()); }

    ManualScheduler clock;
    FakeWordHost host{clock};
    WordHandoff handoff{host};
    // The values map in order to format, display, layout, point, color and latex in current.stamp.
    // The half point size is deliberate input for the rounding: 22.5 is written as `point=23`, and
    // `false` as `display=0`.
    const WordHandoff::Stamp stamp{QStringLiteral("png"), false, 0, 22.5, QStringLiteral("#FF0000"), 3};
};

} // namespace

TEST_F(WordHandoffTest, PublishNeedsTheAddinAndARunningWord)
{
    {
        // The block ends this harness before the next one is built. Its destructor marks the
        // add-in uninstalled and removes the folder, which would undo the second harness if it ran
        // later.
        AddinHarness absent(false);
        EXPECT_FALSE(handoff.publish(stamp, "docx"));
        EXPECT_TRUE(absent.files().isEmpty());
    }
    AddinHarness addin;
    host.running = false;
    EXPECT_FALSE(handoff.publish(stamp, "docx"));
    EXPECT_TRUE(addin.files().isEmpty());

    host.running = true;
    // The stamp holds whole seconds, so the time is taken on both sides of the call and equality
    // is allowed at either end.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(handoff.publish(stamp, "docx bytes"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(addin.currentDocx(), "docx bytes");
    const QByteArray text = addin.stampText();
    EXPECT_TRUE(text.startsWith("format=png\ndisplay=0\nlayout=0\npoint=23\ncolor=#FF0000\nlatex=3\nwritten=")) << text.data();
    const qint64 written = addin.stamp().value(QStringLiteral("written")).toLongLong();
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
    EXPECT_FALSE(text.endsWith('\n'));
}

TEST_F(WordHandoffTest, PromotionCopiesThePackageThenWritesAFreshToken)
{
    AddinHarness addin;
    // Nothing published: nothing promoted, an earlier write-back untouched.
    addin.write(QStringLiteral("pending.docx"), "earlier");
    addin.write(QStringLiteral("pending.token"), "OLD\n");
    EXPECT_FALSE(handoff.promoteToPending());
    EXPECT_EQ(addin.pendingDocx(), "earlier");
    EXPECT_EQ(addin.pendingToken(), "OLD\n");

    ASSERT_TRUE(handoff.publish(stamp, "the package"));
    ASSERT_TRUE(handoff.promoteToPending());
    EXPECT_EQ(addin.pendingDocx(), "the package");
    const QString token = QString::fromUtf8(addin.pendingToken());
    // An upper-case UUID without braces, closed by a newline. The log gets only its first eight
    // characters, which is what the check below looks for.
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\n$"));
    EXPECT_TRUE(form.match(token).hasMatch()) << token.toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("已提交回写令牌 ") + token.left(8)));

    ASSERT_TRUE(handoff.promoteToPending());
    // The package has not changed, yet promoting it again must give a different token.
    EXPECT_NE(QString::fromUtf8(addin.pendingToken()), token);

    // Not installed: the files stay as they are and nothing more is promoted or removed.
    WordBridge::AddinState::setInstalled(false);
    EXPECT_FALSE(handoff.promoteToPending());
    handoff.clear();
    // The four are current.docx, current.stamp, pending.docx and pending.token. clear() removed
    // none of them because the add-in is marked as not installed.
    EXPECT_EQ(addin.files().size(), 4);

    WordBridge::AddinState::setInstalled(true);
    addin.write(QStringLiteral("lang.txt"), "zh\n");
    handoff.clearPending();
    EXPECT_EQ(addin.files(), (QStringList{"current.docx", "current.stamp", "lang.txt"}));
    handoff.clear();
    EXPECT_EQ(addin.files(), QStringList{"lang.txt"});
}

TEST_F(WordHandoffTest, PromotionFailureIsLoggedAndReported)
{
    AddinHarness addin;
    ASSERT_TRUE(handoff.publish(stamp, "the package"));
    // A folder where the pending package belongs: the copy cannot be put in place.
    ASSERT_TRUE(QDir().mkpath(addin.path(QStringLiteral("pending.docx")) + QStringLiteral("/blocked")));
    // The folder has something in it, so it can be neither replaced by a rename nor removed as if
    // it were a plain file.
    EXPECT_FALSE(handoff.promoteToPending());
    EXPECT_TRUE(logText().contains(QStringLiteral("待回写文件复制失败：")));
    // The token goes out after the package, so a failed copy must leave no token announcing a
    // package that is not there.
    EXPECT_FALSE(addin.exists(QStringLiteral("pending.token")));
}

TEST_F(WordHandoffTest, NumberingGoesOutAsFourLinesAndComesBackWithDefaults)
{
    {
        AddinHarness absent(false);
        absent.writeNumberingState("side=L\nleft=[{C1}]\n");
        EXPECT_EQ(handoff.readNumberingState(), WordHandoff::NumberingInput());
        EXPECT_FALSE(handoff.publishNumbering(NumberingFormat(), NumberingFormat(), NumberSide::left));
        EXPECT_FALSE(absent.exists(QStringLiteral("numbering.set")));
    }
    AddinHarness addin;
    EXPECT_EQ(handoff.readNumberingState(), WordHandoff::NumberingInput()); // no numbering.state yet

    // One input for several reading rules: a byte order mark, a line without `=`, an empty line,
    // and CRLF mixed with LF are tolerated. `left` occurs twice and ends as `{S2}`; the empty
    // `right=` counts as absent and gives the default format.
    addin.writeNumberingState("\xef\xbb\xbfjunk\r\nside=left\r\n\r\nleft=[{C1}]\nleft={S2}\nright=\n");
    const WordHandoff::NumberingInput input = handoff.readNumberingState();
    EXPECT_EQ(input.side, NumberSide::left);
    EXPECT_EQ(input.left.templateText(), QStringLiteral("{S2}")); // the later line wins
    EXPECT_EQ(input.right, NumberingFormat());

    NumberingFormat left;
    // Line breaks in a separator would split the file into extra lines, so they are dropped on
    // writing: `\n-\n` goes out as `-`.
    left.separator = QStringLiteral("\n-\n");
    ASSERT_TRUE(handoff.publishNumbering(left, NumberingFormat(), NumberSide::right));
    const QByteArray text = addin.numberingSetText();
    const QList<QByteArray> lines = text.split('\n');
    // Four pieces also mean that no newline follows the last line, since splitting would then give
    // an empty fifth.
    ASSERT_EQ(lines.size(), 4) << text.data();
    EXPECT_TRUE(lines[0].startsWith("token="));
    EXPECT_EQ(lines[1], "left=({C1}-{E1})");
    EXPECT_EQ(lines[2], "right=({C1}.{E1})");
    EXPECT_EQ(lines[3], "side=R");
    EXPECT_TRUE(logText().contains(QStringLiteral("已提交编号格式 L=({C1}-{E1}) R=({C1}.{E1})")));

    // A new token every time, so the add-in sees each request.
    ASSERT_TRUE(handoff.publishNumbering(left, NumberingFormat(), NumberSide::right));
    EXPECT_NE(addin.numberingSetText().split('\n').first(), lines[0]);
}

TEST_F(WordHandoffTest, ForeignFilesInPlaceOfTheStateOrThePackageAreNeverWaitedOnOrFollowed)
{
    AddinHarness addin;
    const QString outside = TestEnvironment::root() + QStringLiteral("/outside-the-folder");
    // The target holds valid state text, so following the link would give the left side and
    // `[{C1}]`. Getting the defaults shows it was not read.
    TestFiles::write(outside, "side=L\nleft=[{C1}]\n");
    const QString state = addin.path(QStringLiteral("numbering.state"));
    {
        // Opening a FIFO for reading normally blocks until something opens it for writing, which
        // would hang the program here.
        const UnwrittenFifo fifo(state);
        EXPECT_EQ(handoff.readNumberingState(), WordHandoff::NumberingInput());
        EXPECT_FALSE(fifo.waitedOn());
    }
    QFile::remove(state);
    ASSERT_TRUE(QFile::link(outside, state));
    EXPECT_EQ(handoff.readNumberingState(), WordHandoff::NumberingInput());
    QFile::remove(state);
    TestFiles::write(state, QByteArray(64 * 1024 + 1, '\n'));
    EXPECT_EQ(handoff.readNumberingState(), WordHandoff::NumberingInput());
    EXPECT_TRUE(logText().contains(QStringLiteral("编号状态文件不读（不是普通文件），用默认格式")));
    EXPECT_TRUE(logText().contains(QStringLiteral("编号状态文件不读（是符号链接，不跟随），用默认格式")));

    // The package to hand back: a link or a FIFO is not copied, nor is anything waited on.
    const QString current = addin.path(QStringLiteral("current.docx"));
    ASSERT_TRUE(QFile::link(outside, current));
    EXPECT_FALSE(handoff.promoteToPending());
    QFile::remove(current);
    {
        const UnwrittenFifo fifo(current);
        EXPECT_FALSE(handoff.promoteToPending());
        EXPECT_FALSE(fifo.waitedOn());
    }
    EXPECT_FALSE(addin.exists(QStringLiteral("pending.docx")));
    EXPECT_FALSE(addin.exists(QStringLiteral("pending.token")));
    EXPECT_TRUE(logText().contains(QStringLiteral("待回写文件复制失败：") + current + QStringLiteral("：是符号链接，不跟随")));
    // Nothing was written through the links either: their target still has its first contents.
    EXPECT_EQ(TestFiles::read(outside), "side=L\nleft=[{C1}]\n");
}

TEST(WordNudgeTest, PostsArrowPairsOnlyWhenTrusted)
{
    QFile::remove(WordBridge::logPath());
    ManualScheduler clock;
    FakeAccessibility trust;
    RecordingKeyNudger keys(clock);
    const WordNudge nudge(trust, keys);
    const QString skipped = QStringLiteral("nudge 跳过：没有辅助功能权限");
    const QString sent = QStringLiteral("nudge：已向 Word 发送方向键，触发选区变化");

    nudge.nudge(1);
    EXPECT_TRUE(keys.events.isEmpty());
    EXPECT_EQ(logText().count(skipped), 1);

    trust.trusted = true;
    // Zero pairs with the permission granted post no keys but still log the sent line, so the
    // count below reaches 2 with the next call.
    nudge.nudge(0);
    EXPECT_TRUE(keys.events.isEmpty());
    EXPECT_EQ(logText().count(sent), 1);

    nudge.nudge(2);
    using E = RecordingKeyNudger::Event;
    const std::chrono::milliseconds t{0};
    const QList<E> pair = {E{t, 124, true}, E{t, 124, false}, E{t, 123, true}, E{t, 123, false}};
    // Two pairs make eight events: 124 down and up, 123 down and up, then the same again. All
    // carry time 0 because the clock is never advanced.
    EXPECT_EQ(keys.events, pair + pair);
    EXPECT_EQ(logText().count(sent), 2);

    // No event source: nothing posted, nothing logged.
    keys.events.clear();
    keys.sourceAvailable = false;
    nudge.nudge(1);
    EXPECT_TRUE(keys.events.isEmpty());
    EXPECT_EQ(logText().count(sent), 2);
}
