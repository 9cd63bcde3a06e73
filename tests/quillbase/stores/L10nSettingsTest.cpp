/*
 * Checks how the interface language is chosen, stored, applied and announced. The first tests turn
 * raw values, typed codes and the system's preferred languages into languages and need no defaults
 * file. The fixture tests build an L10nSettings over a throwaway file and follow a choice from
 * there into the shared L10nStore and out through the signals. That store belongs to the whole
 * process, so a test that changes it has to put it back, through the fixture's TearDown or a
 * LanguageScope.
 */
#include "L10nTestSupport.h"

#include "core/UserDefaults.h"
#include "stores/L10nSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

class L10nSettingsTest : public ::testing::Test
{
protected:
    // L10nSettings puts its resolved language into the shared store, which outlives the fixture.
    // Without this reset a test that ends in English would change the texts that later tests
    // compare with Chinese ones.
    void TearDown() override { L10nStore::shared().set(ResolvedLanguage::zhHans); }

    // Reads the file straight from disk, past UserDefaults, so equal bytes before and after a call
    // show that nothing was stored. A missing file gives an empty array, just as an empty file
    // does.
    QByteArray fileBytes() const
    {
        QFile f(defaults.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Must stay above defaults, whose initializer takes its path. Members are built in this order
    // and destroyed in reverse, so the folder also outlives the object that uses it.
    QTemporaryDir dir;
    UserDefaults defaults{dir.path() + QStringLiteral("/defaults.json")};
};

} // namespace

TEST(AppLanguage, RawValuesAndNames)
{
    EXPECT_EQ(AppLanguages::allCases(), (QList<AppLanguage>{AppLanguage::system, AppLanguage::zhHans, AppLanguage::en}));
    EXPECT_EQ(AppLanguages::fromRawValue(QStringLiteral("zh-Hans")), AppLanguage::zhHans);
    // Raw values match exactly, in case and hyphen. Looser spellings are left to fromCode, which
    // takes zh-hans in the next test.
    EXPECT_FALSE(AppLanguages::fromRawValue(QStringLiteral("zh-hans")));
    EXPECT_FALSE(AppLanguages::fromRawValue(QStringLiteral("zhHans")));
    EXPECT_EQ(AppLanguages::displayName(AppLanguage::en), QStringLiteral("English"));
    // From here on the interface is English: the entry for the system is translated, while Chinese
    // keeps its name in its own script.
    LanguageScope english(ResolvedLanguage::en);
    EXPECT_EQ(AppLanguages::displayName(AppLanguage::system), QStringLiteral("Follow System"));
    EXPECT_EQ(AppLanguages::displayName(AppLanguage::zhHans), QStringLiteral("简体中文"));
}

// What a person types after --language: codes in any case and form, Traditional Chinese not.
TEST(AppLanguage, CodesAsTyped)
{
    const struct
    {
        const char* code;
        // No value means that the code is refused, which differs from AppLanguage::system, a valid
        // choice.
        std::optional<AppLanguage> language;
    } cases[] = {
        {"system", AppLanguage::system}, {"zh-Hans", AppLanguage::zhHans}, {"en", AppLanguage::en},
        {"zh", AppLanguage::zhHans},     {"ZH", AppLanguage::zhHans},      {"zh_CN", AppLanguage::zhHans},
        {"zh-cn", AppLanguage::zhHans},  {"zh-hans", AppLanguage::zhHans}, {"zh-Hans-CN", AppLanguage::zhHans},
        {"zh-SG", AppLanguage::zhHans},  {"en_US", AppLanguage::en},       {"EN-gb", AppLanguage::en},
        {"zh-TW", std::nullopt},         {"zh-Hant", std::nullopt},        {"zh_HK", std::nullopt},
        {"fr", std::nullopt},            {"", std::nullopt},               {"system-x", std::nullopt},
        {"english", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(AppLanguages::fromCode(QString::fromUtf8(c.code)), c.language);
    }
}

TEST(L10nSettingsResolve, FollowsTheFirstPreferredLanguage)
{
    struct Case { QStringList preferred; ResolvedLanguage expected; };
    // The first entry decides: zh-TW gives Chinese although en follows, and en-US gives English
    // although zh-CN follows. Case matters here, so ZH ends as English while fromCode accepts it.
    // An empty list gives English too.
    const Case cases[] = {
        {{QStringLiteral("zh-TW"), QStringLiteral("en")}, ResolvedLanguage::zhHans},
        {{QStringLiteral("zh-Hans-CN")}, ResolvedLanguage::zhHans},
        {{QStringLiteral("en-US"), QStringLiteral("zh-CN")}, ResolvedLanguage::en},
        {{QStringLiteral("ZH")}, ResolvedLanguage::en},
        {{}, ResolvedLanguage::en},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L10nSettings::resolve(AppLanguage::system, c.preferred), c.expected) << c.preferred.join(u',').toStdString();
    // An explicit choice wins over the preferred list, whether that list disagrees or is empty.
    EXPECT_EQ(L10nSettings::resolve(AppLanguage::en, {QStringLiteral("zh")}), ResolvedLanguage::en);
    EXPECT_EQ(L10nSettings::resolve(AppLanguage::zhHans, {}), ResolvedLanguage::zhHans);
}

TEST_F(L10nSettingsTest, StartsFromTheStoredChoiceWithoutWriting)
{
    defaults.setString(QStringLiteral("AppLanguage"), QStringLiteral("en"));
    // Taken after the value is stored, so the comparison at the end covers the constructor alone.
    const QByteArray before = fileBytes();
    L10nSettings settings(defaults);
    EXPECT_EQ(settings.selection(), AppLanguage::en);
    // Loading applies the language to the store but is no change, so the revision stays at 0.
    EXPECT_EQ(settings.revision(), 0);
    EXPECT_EQ(L10nStore::shared().current(), ResolvedLanguage::en);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(L10nSettingsTest, UnknownStoredValueMeansSystem)
{
    defaults.setString(QStringLiteral("AppLanguage"), QStringLiteral("fr"));
    L10nSettings settings(defaults);
    EXPECT_EQ(settings.selection(), AppLanguage::system);
    // The unknown value stays in the defaults; reading it as system does not overwrite it.
    EXPECT_EQ(defaults.string(QStringLiteral("AppLanguage")), QStringLiteral("fr"));
}

TEST_F(L10nSettingsTest, AChangeIsStoredAppliedAndAnnounced)
{
    L10nSettings settings(defaults);
    // Connected after construction, so the counts cover the calls to setSelection below and
    // nothing from start-up.
    QSignalSpy announced(&settings, &L10nSettings::languageDidChange);
    QSignalSpy revision(&settings, &L10nSettings::revisionChanged);

    settings.setSelection(AppLanguage::en);
    EXPECT_EQ(defaults.string(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    EXPECT_EQ(L10nStore::shared().current(), ResolvedLanguage::en);
    // The key of a text is its Chinese wording: English gives the translation, and Chinese gives
    // the key itself, as checked at the end.
    EXPECT_EQ(L(QStringLiteral("就绪")), QStringLiteral("Ready"));
    EXPECT_EQ(settings.revision(), 1);
    EXPECT_EQ(announced.count(), 1);

    // The same choice again: nothing written, nothing announced.
    const QByteArray before = fileBytes();
    settings.setSelection(AppLanguage::en);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(settings.revision(), 1);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(revision.count(), 1);

    settings.setSelection(AppLanguage::zhHans);
    EXPECT_EQ(L(QStringLiteral("就绪")), QStringLiteral("就绪"));
    EXPECT_EQ(settings.revision(), 2);
    EXPECT_EQ(announced.count(), 2);
}

TEST_F(L10nSettingsTest, LaunchOverrideLastsOneLaunch)
{
    defaults.setString(QStringLiteral("AppLanguage"), QStringLiteral("zh-Hans"));
    L10nSettings settings(defaults);
    QSignalSpy announced(&settings, &L10nSettings::languageDidChange);

    // The stored choice again: nothing changes at once, but the stored choice goes.
    settings.overrideForLaunch(AppLanguage::zhHans);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_FALSE(defaults.contains(QStringLiteral("AppLanguage")));

    // This differs from the language in use, so it is applied and announced at once, yet the key
    // stays out of the defaults.
    settings.overrideForLaunch(AppLanguage::en);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(L10nStore::shared().current(), ResolvedLanguage::en);
    EXPECT_FALSE(defaults.contains(QStringLiteral("AppLanguage")));

    // A second object over the same defaults plays the next start. With the key gone it finds
    // neither en nor the earlier zh-Hans.
    L10nSettings nextLaunch(defaults);
    EXPECT_EQ(nextLaunch.selection(), AppLanguage::system);
}
