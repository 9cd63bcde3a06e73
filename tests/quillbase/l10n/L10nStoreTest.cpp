/*
 * Checks the lookups L and LShort, the cache they share in L10nStore, and the filling of values
 * into translated formats. The store is a single shared object, so its language and cache outlive
 * a single lookup and each result depends on the language current at that moment. Tests therefore
 * choose a language with set or LanguageScope before they expect English.
 */
#include "L10nTestSupport.h"

#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <vector>

TEST(L10nStore, ChineseReturnsTheSourceAndCachesNothing)
{
    L10nStore::shared().set(ResolvedLanguage::zhHans);
    EXPECT_EQ(L(QStringLiteral("就绪")), QStringLiteral("就绪"));
    EXPECT_EQ(LShort(QStringLiteral("小学")), QStringLiteral("小学"));
    EXPECT_EQ(L10nStore::shared().cachedCount(), 0);
}

TEST(L10nStore, EnglishLookupOrderAndCache)
{
    LanguageScope english(ResolvedLanguage::en);
    EXPECT_EQ(L(QStringLiteral("就绪")), QStringLiteral("Ready"));
    // A row whose English is empty still counts as found; treating it as a miss would bring back
    // the Chinese source.
    EXPECT_EQ(L(QStringLiteral(" 识别")), QString());
    // No whole row is needed here: the fixed part is translated and the variable rest, "timeout",
    // is carried over.
    EXPECT_EQ(L(QStringLiteral("网络请求失败：timeout")), QStringLiteral("Network request failed: timeout"));
    const QString unknown = QStringLiteral("这句话不在任何表里");
    EXPECT_EQ(L(unknown), unknown);
    // The short and the full lookup share one cache without clashing.
    EXPECT_EQ(LShort(QStringLiteral("小学")), QStringLiteral("Primary"));
    EXPECT_EQ(L(QStringLiteral("小学")), QStringLiteral("Elementary"));
    EXPECT_EQ(LShort(QStringLiteral("几何")), QStringLiteral("Geometry")); // falls back to the merged table
    // Five texts went through L and two through LShort. The unknown text is among the seven, so
    // misses are cached as well.
    EXPECT_EQ(L10nStore::shared().cachedCount(), 7);
    // The same language again keeps the cache; another one empties it.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(L10nStore::shared().cachedCount(), 7);
    L10nStore::shared().set(ResolvedLanguage::zhHans);
    EXPECT_EQ(L10nStore::shared().cachedCount(), 0);
    EXPECT_EQ(L10nStore::shared().current(), ResolvedLanguage::zhHans);
}

TEST(L10nFormat, TranslatesThenFills)
{
    // Runs before the English scope and needs Chinese to be current, as the source text itself
    // then serves as the format.
    EXPECT_EQ(L10n::format(QStringLiteral("%ld 条"), 3), QStringLiteral("3 条"));
    LanguageScope english(ResolvedLanguage::en);
    EXPECT_EQ(L10n::format(QStringLiteral("%ld 条"), 3), QStringLiteral("3 formulas"));
    EXPECT_EQ(L10n::format(QStringLiteral("%@ · %ld 条"), QStringLiteral("Middle School"), 2),
              QStringLiteral("Middle School · 2 formulas"));
    // No "%" in the translation: returned as it is, the values ignored.
    EXPECT_EQ(L10n::format(QStringLiteral("就绪"), 5), QStringLiteral("Ready"));
}

TEST(L10nFill, SubstitutesKnownConversionsAndKeepsTheRest)
{
    struct Case { QString format; QString expected; };
    // Values are taken by position, whatever the conversion's type: "%lld" accepts the text "a".
    // Unknown conversions use up no value, so in "%n%p%@" the "%@" still receives 3.
    const Case cases[] = {
        {QStringLiteral("%ld 条"), QStringLiteral("3 条")},
        {QStringLiteral("%d/%lld"), QStringLiteral("3/a")},
        {QStringLiteral("%@ / %@"), QStringLiteral("3 / a")},
        {QStringLiteral("100%%"), QStringLiteral("100%")},
        // Unknown conversions, a lone "%" and a "%" at the end stay as written.
        {QStringLiteral("%s %x %"), QStringLiteral("%s %x %")},
        {QStringLiteral("%n%p%@"), QStringLiteral("%n%p3")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L10n::fill(c.format, {3, "a"}), c.expected) << c.format.toStdString();
}

TEST(L10nFill, MissingValuesStayLiteral)
{
    EXPECT_EQ(L10n::fill(QStringLiteral("%@ and %ld"), {"x"}), QStringLiteral("x and %ld"));
    EXPECT_EQ(L10n::fill(QStringLiteral("%@"), {}), QStringLiteral("%@"));
}

TEST(L10nFill, NumbersNeverUseALocaleSeparator)
{
    EXPECT_EQ(L10n::fill(QStringLiteral("%@"), {22.5}), QStringLiteral("22.5"));
    EXPECT_EQ(L10n::fill(QStringLiteral("%ld"), {1234567}), QStringLiteral("1234567"));
}

TEST(L10nStore, ConcurrentLookupsAgree)
{
    LanguageScope english(ResolvedLanguage::en);
    // The workers only count mismatches; the single expectation runs on the main thread after all
    // of them have ended.
    std::atomic<int> wrong{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&wrong, t] {
            for (int i = 0; i < 500; ++i) {
                if (L(QStringLiteral("就绪")) != QStringLiteral("Ready"))
                    ++wrong;
                // With i below 500 the numbers of two threads never overlap, so each of these
                // texts is new to the cache while the lookup above repeats one key.
                if (L(QStringLiteral("下载失败：") + QString::number(t * 1000 + i))
                    != QStringLiteral("Download failed: ") + QString::number(t * 1000 + i))
                    ++wrong;
            }
        }));
        threads.back()->start();
    }
    // The lambdas hold a reference to wrong, so every thread must finish before the counter is
    // read or goes out of scope.
    for (auto& thread : threads)
        thread->wait();
    EXPECT_EQ(wrong.load(), 0);
}
