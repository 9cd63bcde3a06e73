#include "ModelFixture.h"

#include "word/AddinState.h"

#include <QDir>
#include <QFile>

namespace {

class WordOperationsTest : public ModelFixture
{
protected:
    ~WordOperationsTest() override { WordBridge::AddinState::setInstalled(false); }
};

TEST_F(WordOperationsTest, InsertWithoutWordCopiesTheFormula)
{
    AppModel& m = makeModel();
    m.insertIntoWord();
    EXPECT_EQ(m.statusMessage(), QStringLiteral("还没有公式可插入"));
    EXPECT_FALSE(m.errorMessage());

    m.setLatex(QStringLiteral("\\sum_i i"));
    m.insertIntoWord(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 2000));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("没有找到 Microsoft Word，无法直接插入"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("插入没成功，LaTeX 已复制（没有找到 Microsoft Word，无法直接插入）"));
    EXPECT_EQ(clipboardText(), QStringLiteral("\\sum_i i"));
    EXPECT_EQ(m.latex(), QStringLiteral("\\sum_i i"));
    EXPECT_TRUE(history.items().isEmpty());
}

TEST_F(WordOperationsTest, HandoffWaitsForQuietAndNeedsTheAddin)
{
    const HistoryItem entry = history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    settle(50); // nothing scheduled at start-up

    m.scheduleWordHandoff();
    QTest::qWait(400);
    EXPECT_TRUE(word->published.isEmpty()); // the add-in is not installed

    WordBridge::AddinState::setInstalled(true);
    for (int i = 0; i < 3; ++i) {
        m.scheduleWordHandoff();
        QTest::qWait(60);
    }
    EXPECT_TRUE(word->published.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !word->published.isEmpty(); }, 2000));
    QTest::qWait(400);
    ASSERT_EQ(word->published.size(), 1);
    EXPECT_EQ(word->published.first().latex, QStringLiteral("a"));
    EXPECT_EQ(word->published.first().historyID, entry.id);
}

TEST_F(WordOperationsTest, EmptyFormulaClearsHandoffAtOnce)
{
    WordBridge::AddinState::setInstalled(true);
    const QDir inbox(WordBridge::ribbonInboxDirectory());
    ASSERT_TRUE(QDir().mkpath(inbox.path()));
    for (const char* name : {"current.docx", "current.stamp", "pending.docx", "pending.token", "lang.txt"}) {
        QFile f(inbox.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    history.add(QStringLiteral("a"), QString(), QStringLiteral("快速识别"), picture());
    AppModel& m = makeModel();
    m.setHandoffSignature(QStringLiteral("old"));
    m.scheduleWordHandoff(); // waiting publication, cancelled by the removal below
    m.removeImage();
    EXPECT_EQ(word->clears, 1);
    EXPECT_TRUE(m.handoffSignature().isEmpty());
    EXPECT_EQ(inbox.entryList(QDir::Files), QStringList{QStringLiteral("lang.txt")});
    QTest::qWait(400);
    EXPECT_TRUE(word->published.isEmpty());
}

TEST_F(WordOperationsTest, StyleAndSettingsChangesRepublish)
{
    WordBridge::AddinState::setInstalled(true);
    history.add(QStringLiteral("a"), QString(), QStringLiteral("手动编辑"));
    AppModel& m = makeModel();
    PreviewStyle style;
    style.colorHex = QStringLiteral("#FF0000");
    m.setPreviewStyle(style);
    ASSERT_TRUE(QTest::qWaitFor([&] { return word->published.size() == 1; }, 2000));
    EXPECT_EQ(word->published.last().style, style);

    settings.setWordRoundTrip(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return word->published.size() == 2; }, 2000));
    EXPECT_EQ(word->published.last().roundTrip, false);
}

TEST_F(WordOperationsTest, WriteBackWithoutPackageOnlySaysSo)
{
    bool returned = false;
    AppModel& m = makeModel();
    m.setOnReturnToWord([&] { returned = true; });
    m.setEditingFromWord(true);
    m.setLatex(QStringLiteral("x"));
    m.saveEditedFormulaToWord();
    EXPECT_EQ(m.statusMessage(), QStringLiteral("还没有可回写的公式"));
    EXPECT_TRUE(m.editingFromWord());
    EXPECT_FALSE(returned);
}

} // namespace
