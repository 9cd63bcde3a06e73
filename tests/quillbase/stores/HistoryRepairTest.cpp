// The application's history store repairs commands glued together by earlier fast-engine
// versions with the tokens of the installed Texo tokenizer.

#include "core/UserDefaults.h"
#include "engines/TexoModelLocation.h"
#include "stores/HistoryStore.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QByteArray historyJson(const QList<HistoryItem>& items)
{
    QJsonArray array;
    for (const HistoryItem& item : items)
        array.append(item.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

HistoryItem entry(const QString& latex, const QString& plainText, const QString& engine)
{
    return {QUuid::createUuid(), latex, plainText, engine, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), std::nullopt};
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(HistoryRepair, FirstRepairUsesTheInstalledTexoTokens)
{
    const QString v1 = QStringLiteral("QuillexLegacyRepairV1");
    UserDefaults& defaults = UserDefaults::standard();
    const QList<HistoryItem> original = {
        entry("\\alphax+\\betay", "\\alphax+\\betay", "快速识别 Texo"),
        entry("\\alphax", "alpha x", "Texo"),
        entry("\\alphax", "\\alphax", "AI 高精度"),
    };

    // No fast model installed: the repair is given up for good, nothing changes.
    const QString first = EngineTest::freshFolder("history-no-model");
    EngineTest::writeBytes(first + "/history.json", historyJson(original));
    {
        const HistoryStore store(first);
        EXPECT_EQ(store.items(), original);
        EXPECT_EQ(defaults.boolean(v1), true);
        EXPECT_FALSE(QFile::exists(first + "/history.backup.json"));
    }

    // With its tokenizer in place (and the flag cleared, as on a fresh account), Texo entries
    // are split at the longest known command; the plain text follows only when it is LaTeX.
    QDir().mkpath(TexoModelLocation::defaultDirectory());
    TestModels::writeTexoTokenizer(TexoModelLocation::defaultDirectory() + "/tokenizer.json",
                                   {{0, "<s>"}, {2, "</s>"}, {4, "\\alpha"}, {5, "\\beta"}, {6, "x"}, {7, "\\frac{"}});
    defaults.remove(v1);
    const QString second = EngineTest::freshFolder("history-model");
    const QByteArray bytes = historyJson(original);
    EngineTest::writeBytes(second + "/history.json", bytes);
    const HistoryStore store(second);
    ASSERT_EQ(store.items().size(), 3);
    EXPECT_EQ(store.items()[0].latex, QStringLiteral("\\alpha x+\\beta y"));
    EXPECT_EQ(store.items()[0].plainText, QStringLiteral("\\alpha x+\\beta y"));
    EXPECT_EQ(store.items()[1].latex, QStringLiteral("\\alpha x"));
    EXPECT_EQ(store.items()[1].plainText, QStringLiteral("alpha x"));
    EXPECT_EQ(store.items()[2], original[2]); // not a Texo entry
    EXPECT_EQ(defaults.boolean(v1), true);
    EXPECT_EQ(readAll(second + "/history.backup.json"), bytes);
    EXPECT_EQ(readAll(second + "/history.json"), historyJson(store.items()));
}

} // namespace
