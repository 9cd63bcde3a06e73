/*
 * Checks the texts handed over to the Word add-in, which are a stamp for a formula, a token and a
 * pair of numbering formats, and the way back from numbering entries to a side and two formats.
 * The outgoing texts are compared byte for byte, because they are line-based and a stray break
 * would change what a reader finds. The numbering set is also read back with
 * WordBridge::readEntries, so that writer and reader agree on what ends a line.
 */
#include "word/AddinState.h"
#include "word/HandoffFiles.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QUuid>

namespace {

// Given in lower case and braces, so the expected texts show that both are changed on writing.
const QUuid token(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));

// Switches simple off besides setting the text, so a comparison with the result also checks that a
// template was taken as an advanced one.
NumberingFormat advanced(const QString& text)
{
    NumberingFormat f;
    f.simple = false;
    f.advanced = text;
    return f;
}

} // namespace

TEST(HandoffFilesTest, StampIsSevenLinesWithRoundedPointAndNoFinalNewline)
{
    const HandoffFiles::Stamp picture{QStringLiteral("svg"), true, 3, 22.5, QStringLiteral("#1C1C1E"), 12};
    // The time is passed in rather than read from a clock, which keeps the whole text predictable.
    EXPECT_EQ(HandoffFiles::stampText(picture, 1700000000),
              "format=svg\ndisplay=1\nlayout=3\npoint=23\ncolor=#1C1C1E\nlatex=12\nwritten=1700000000");

    // An empty colour keeps its line with nothing after the equals sign, so the count stays at
    // seven.
    const HandoffFiles::Stamp equation{QStringLiteral("omml"), false, 0, 0, QString(), 5};
    EXPECT_EQ(HandoffFiles::stampText(equation, 7), "format=omml\ndisplay=0\nlayout=0\npoint=0\ncolor=\nlatex=5\nwritten=7");

    // Halves go away from zero, everything else to the nearest.
    for (const auto& [point, text] : {std::pair{6.5, "point=7"}, {22.49, "point=22"}, {-0.5, "point=-1"}, {47.51, "point=48"}}) {
        // The text is searched with the newlines around it, so point=7 cannot match inside a
        // longer value such as point=70.
        HandoffFiles::Stamp s = picture;
        s.point = point;
        EXPECT_TRUE(HandoffFiles::stampText(s, 0).contains(QByteArray("\n") + text + "\n")) << point;
    }
}

TEST(HandoffFilesTest, TokenIsUpperCaseWithOneNewline)
{
    EXPECT_EQ(HandoffFiles::tokenText(token), "3F2504E0-4F89-11D3-9A0C-0305E82C3301\n");
}

TEST(HandoffFilesTest, NumberingSetIsFourLinesWhateverTheFormatsHold)
{
    // Bracket 2 gives square brackets and the separator stands between the placeholders:
    // [{C1}-{E1}], where the default format gives ({C1}.{E1}).
    NumberingFormat right;
    right.bracket = 2;
    right.separator = QStringLiteral("-");
    EXPECT_EQ(HandoffFiles::numberingSetText(token, NumberingFormat(), right, NumberSide::left),
              "token=3F2504E0-4F89-11D3-9A0C-0305E82C3301\nleft=({C1}.{E1})\nright=[{C1}-{E1}]\nside=L");

    // Line breaks in a separator or an advanced template would give the add-in more lines.
    NumberingFormat broken;
    // Breaks are dropped without a space in their place: the separator shrinks to a full stop, and
    // the template, which holds four kinds of break, to ({C1}.{E1}).
    broken.separator = QStringLiteral(".\r\n");
    const QByteArray text = HandoffFiles::numberingSetText(
        token, broken, advanced(QStringLiteral("({C1}\n.\u2028{E1}\u2029)\r")), NumberSide::right);
    EXPECT_EQ(text, "token=3F2504E0-4F89-11D3-9A0C-0305E82C3301\nleft=({C1}.{E1})\nright=({C1}.{E1})\nside=R");
    EXPECT_EQ(WordBridge::readEntries(text).size(), 4);
    // Every break the entry reader splits at: a vertical tab, a form feed or a next-line
    // would otherwise start a line of its own, a "side=" among them.
    for (const QString& breaking : {QStringLiteral("\v"), QStringLiteral("\f"), QStringLiteral("\u0085")}) {
        NumberingFormat separated;
        // If the break stayed, the text after it would be read as a side entry; without it, that
        // text remains part of the left value.
        separated.separator = QStringLiteral(".") + breaking + QStringLiteral("side=L");
        const QByteArray set = HandoffFiles::numberingSetText(token, separated, advanced(breaking + QStringLiteral("{E1}")),
                                                              NumberSide::right);
        const QHash<QString, QString> entries = WordBridge::readEntries(set);
        EXPECT_EQ(entries.size(), 4) << set.toStdString();
        EXPECT_EQ(entries.value(QStringLiteral("side")), QStringLiteral("R")) << set.toStdString();
        // The break leads this template. If it stayed, right would read as empty and {E1} would
        // become a line without an equals sign.
        EXPECT_EQ(entries.value(QStringLiteral("right")), QStringLiteral("{E1}")) << set.toStdString();
    }
    // Other text survives as it is.
    EXPECT_EQ(HandoffFiles::oneLine(advanced(QStringLiteral("Eq. {E1}\t"))).advanced, QStringLiteral("Eq. {E1}\t"));
}

TEST(HandoffFilesTest, NumberingStateGivesSideAndFormatsWithDefaults)
{
    struct Case
    {
        const char* side;
        NumberSide expected;
    };
    for (const Case& c : {Case{"left", NumberSide::left}, Case{"l", NumberSide::left}, Case{"Left", NumberSide::left},
                          Case{"R", NumberSide::right}, Case{"", NumberSide::right}, Case{" left", NumberSide::right},
                          Case{"xl", NumberSide::right}}) {
        // A value that starts with l in either case means left. An empty one, a leading space or a
        // later l, as in xl, gives right.
        EXPECT_EQ(HandoffFiles::numberingInput({{QStringLiteral("side"), QString::fromUtf8(c.side)}}).side, c.expected)
            << c.side;
    }
    EXPECT_EQ(HandoffFiles::numberingInput({}), HandoffFiles::NumberingInput());

    const HandoffFiles::NumberingInput input = HandoffFiles::numberingInput(
        {{QStringLiteral("left"), QStringLiteral("[{c3}-{e4}]")}, {QStringLiteral("right"), QStringLiteral("Eq. {E1}")}});
    // What [{c3}-{e4}] stands for: square brackets are bracket 2, c3 is the chapter in upperAlpha,
    // e4 the equation in lowerRoman, and the hyphen is the separator. The placeholder letters are
    // accepted in lower case.
    NumberingFormat left;
    left.chapterStyle = NumberStyle::upperAlpha;
    left.equationStyle = NumberStyle::lowerRoman;
    left.bracket = 2;
    left.separator = QStringLiteral("-");
    EXPECT_EQ(input.left, left);
    // Not a simple template: kept as the advanced one.
    EXPECT_EQ(input.right, advanced(QStringLiteral("Eq. {E1}")));

    // An empty entry counts as a missing one and gives the default format, not an advanced one
    // with empty text.
    EXPECT_EQ(HandoffFiles::numberingInput({{QStringLiteral("right"), QString()}}).right, NumberingFormat());
}
