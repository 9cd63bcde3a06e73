/*
 * Asks an AppModel to insert into Word, first with no formula, which only sets a status message,
 * then with one, where the missing Word is reported and the LaTeX ends up on the clipboard.
 */
#include "model/WordInsertion.h"
#include "ModelFixture.h"

namespace {

class WordOperationsTest : public ModelFixture
{
};

TEST_F(WordOperationsTest, InsertWithoutWordCopiesTheFormula)
{
    AppModel& m = makeModel();
    m.wordInsertion().insertIntoWord();
    EXPECT_EQ(m.statusMessage(), QStringLiteral("还没有公式可插入"));
    EXPECT_FALSE(m.errorMessage());

    m.setLatex(QStringLiteral("\\sum_i i"));
    m.wordInsertion().insertIntoWord(true, false);
    // The failure may arrive on a later event loop turn, so the test polls for up to 2 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.errorMessage().has_value(); }, 2000));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("没有找到 Microsoft Word，无法直接插入"));
    EXPECT_EQ(m.statusMessage(), QStringLiteral("插入没成功，LaTeX 已复制（没有找到 Microsoft Word，无法直接插入）"));
    EXPECT_EQ(clipboardText(), QStringLiteral("\\sum_i i"));
    EXPECT_EQ(m.latex(), QStringLiteral("\\sum_i i"));
    EXPECT_TRUE(history.items().isEmpty());
}

} // namespace
