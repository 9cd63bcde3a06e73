/*
 * Checks the text logic of the history list: which records a search keeps, how old a record reads,
 * when that reading next changes, and what a row shows of its text. The tests feed tables of
 * inputs to HistoryListing functions, with records built in memory and the current time passed in,
 * so no test waits on a clock. The two age tests start from the same creation moment, so their
 * tables can be read side by side. Chinese expectations need Chinese to be the language in force
 * when a test starts.
 */
#include "core/HistoryListing.h"
#include "L10nTestSupport.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

namespace {

// The creation time is the same for all records, so a search can tell them apart only by their
// texts and engine label.
HistoryItem record(const QString& latex, const QString& plain, const QString& engine = QStringLiteral("快速识别"))
{
    HistoryItem item;
    item.id = QUuid::createUuid();
    item.latex = latex;
    item.plainText = plain;
    item.engine = engine;
    item.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0));
    return item;
}

// Ids are random, so results are compared by LaTeX alone, in the order the filter returned them.
QStringList latexOf(const QList<HistoryItem>& items)
{
    QStringList out;
    for (const HistoryItem& item : items)
        out.append(item.latex);
    return out;
}

} // namespace

TEST(HistoryListing, FilterSearchesLaTeXAndPlainTextOnly)
{
    const QList<HistoryItem> items = {
        record(QStringLiteral("\\alpha+\\beta"), QStringLiteral("α+β")),
        record(QStringLiteral("x^2"), QStringLiteral("x squared"), QStringLiteral("AI 高精度")),
        record(QStringLiteral("a + b"), QStringLiteral("a+b")),
        record(QStringLiteral("E=mc^2"), QStringLiteral("energy")),
    };
    // Matching ignores case, beyond ASCII too. The single blank finds "x^2" through its plain text
    // "x squared" and "a + b" through its LaTeX, as that record's plain text has no blank.
    const struct { QString search; QStringList expected; } cases[] = {
        {QString(), {"\\alpha+\\beta", "x^2", "a + b", "E=mc^2"}},
        {QStringLiteral("ALPHA"), {"\\alpha+\\beta"}},
        {QStringLiteral("Β"), {"\\alpha+\\beta"}},          // capital beta against the plain text
        {QStringLiteral("squared"), {"x^2"}},
        {QStringLiteral(" "), {"x^2", "a + b"}},             // blanks filter like any text
        {QStringLiteral("^2"), {"x^2", "E=mc^2"}},           // store order kept
        {QStringLiteral("快速识别"), {}},                     // the engine label is not searched
        {QStringLiteral("AI"), {}},
        {QStringLiteral("3月"), {}},                          // nor the date
    };
    for (const auto& c : cases)
        EXPECT_EQ(latexOf(HistoryListing::filteredItems(items, c.search)), c.expected) << qPrintable(c.search);
}

TEST(HistoryListing, RelativeAgeInBothLanguages)
{
    const QDateTime created(QDate(2025, 3, 1), QTime(12, 0));
    // Units are cut, not rounded: 59'999 ms is still 0 minutes, and 86'399'000 ms, one second
    // short of a day, is 23 hours.
    const struct { qint64 ms; const char* zh; const char* en; } cases[] = {
        {0, "刚刚", "Just now"},
        {44'900, "刚刚", "Just now"},
        {45'000, "0 分钟前", "0 min ago"},
        {59'999, "0 分钟前", "0 min ago"},
        {60'000, "1 分钟前", "1 min ago"},
        {3'599'000, "59 分钟前", "59 min ago"},
        {3'600'000, "1 小时前", "1 h ago"},
        {86'399'000, "23 小时前", "23 h ago"},
        {86'400'000, "3月1日", "Mar 1"},
        {400LL * 86'400'000, "3月1日", "Mar 1"}, // no year, even a year later
        {-5'000, "刚刚", "Just now"},            // a date in the future
        {-90'000'000, "刚刚", "Just now"},
    };
    for (const auto& c : cases) {
        const QDateTime now = created.addMSecs(c.ms);
        EXPECT_EQ(HistoryListing::relative(created, now), QString::fromUtf8(c.zh)) << c.ms;
        // The next round's Chinese expectation relies on this object giving the language back when
        // the loop body ends.
        const LanguageScope english(ResolvedLanguage::en);
        EXPECT_EQ(HistoryListing::relative(created, now), QString::fromUtf8(c.en)) << c.ms;
    }
    // A date that cannot be read shows no age.
    EXPECT_EQ(HistoryListing::relative(QDateTime(), created), QString());
}

// The wait until a row's age reads otherwise ends exactly where relative() turns.
TEST(HistoryListing, AgeChangesWhereTheTextTurns)
{
    const QDateTime created(QDate(2025, 3, 1), QTime(12, 0));
    // The wait is the next threshold minus the age: at 61'500 ms the label turns at 120'000, which
    // leaves 58'500.
    const struct { qint64 ms; std::optional<qint64> wait; } cases[] = {
        {0, 45'000},
        {44'900, 100},
        {45'000, 15'000},         // "0 分钟前" until the first whole minute
        {61'500, 58'500},
        {3'599'000, 1'000},       // then hours
        {3'600'000, 3'600'000},
        {86'399'000, 1'000},      // then the date, which stays
        {86'400'000, std::nullopt},
        {-5'000, 50'000},         // a date in the future: just now until 45 s of age
    };
    for (const auto& c : cases) {
        const QDateTime now = created.addMSecs(c.ms);
        const std::optional<qint64> wait = HistoryListing::msecsUntilChange(created, now);
        EXPECT_EQ(wait, c.wait) << c.ms;
        if (wait)
            EXPECT_NE(HistoryListing::relative(created, now.addMSecs(*wait - 1)),
                      HistoryListing::relative(created, now.addMSecs(*wait)))
                << c.ms;
    }
    EXPECT_FALSE(HistoryListing::msecsUntilChange(QDateTime(), created));
}

TEST(HistoryListing, RowTextDropsDirectionControlsOnly)
{
    const QString rlm(QChar(0x200f));
    struct Case
    {
        QString text;
        QString shown;
    };
    // The cases cover U+202A to U+202E and U+2066 to U+2069. The right-to-left mark U+200F lies
    // outside both ranges and must survive, as must the Hebrew letters.
    const Case cases[] = {
        {QStringLiteral("x^2"), QStringLiteral("x^2")},
        {QStringLiteral("a") + QChar(0x202e) + QStringLiteral("bc") + QChar(0x202c), QStringLiteral("abc")},
        {QChar(0x202a) + QStringLiteral("a") + QChar(0x202b) + QChar(0x202d) + QStringLiteral("b"), QStringLiteral("ab")},
        {QChar(0x2066) + QStringLiteral("a") + QChar(0x2067) + QChar(0x2068) + QStringLiteral("b") + QChar(0x2069),
         QStringLiteral("ab")},
        {QStringLiteral("\\text{שלום}") + rlm, QStringLiteral("\\text{שלום}") + rlm},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryListing::rowText(c.text), c.shown) << c.text.toStdString();
}
