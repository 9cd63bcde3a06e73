#include "editing/HandwritingStroke.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    QList<QPointF> points;
    QList<QPointF> expected;
};

class SmoothedTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(SmoothedTest, keepsTheEndsAndAveragesTheInterior)
{
    const HandwritingStroke stroke{GetParam().points};
    EXPECT_EQ(stroke.smoothed(), HandwritingStroke{GetParam().expected});
    EXPECT_EQ(stroke.points, GetParam().points); // the original is left alone
}

INSTANTIATE_TEST_SUITE_P(
    HandwritingStroke, SmoothedTest,
    ::testing::Values(
        Case{"empty", {}, {}},
        Case{"onePoint", {{3, 4}}, {{3, 4}}},
        Case{"twoPoints", {{0, 0}, {10, 5}}, {{0, 0}, {10, 5}}},
        Case{"threePoints", {{0, 0}, {4, 8}, {8, 0}}, {{0, 0}, {4, 4}, {8, 0}}},
        // Each interior point reads its neighbours as they were: with point 1 already
        // smoothed to (4, 2), point 2 would come out at (8, 4.5) instead of (8, 4).
        Case{"fromUnsmoothedNeighbours",
             {{0, 0}, {4, 0}, {8, 8}, {12, 0}, {16, 0}},
             {{0, 0}, {4, 2}, {8, 4}, {12, 2}, {16, 0}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST(HandwritingStroke, dotIsAStrokeThatNeverMoved)
{
    EXPECT_FALSE(HandwritingStroke{}.isDot());
    EXPECT_TRUE((HandwritingStroke{{{3, 4}}}.isDot()));
    EXPECT_TRUE((HandwritingStroke{{{3, 4}, {3, 4}, {3, 4}}}.isDot()));
    EXPECT_FALSE((HandwritingStroke{{{3, 4}, {3, 4}, {3, 4.5}}}.isDot()));
}

} // namespace
