// A state folder that holds traps, as one left by an attacker would: the newest entry's
// picture is a FIFO nobody writes, two entries share an id. The window still comes with the
// newest note, another entry's picture shows when its row is clicked, and Quit ends the
// program at once.

#include "SmokeFixture.h"
#include "TestEnvironment.h"
#include "UnwrittenFifo.h"

#include "core/Models.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

namespace {

QJsonObject entry(const QUuid& id, const QString& latex, const QString& picture = QString())
{
    QJsonObject o{{QStringLiteral("id"), HistoryItem::idText(id)},
                  {QStringLiteral("latex"), latex},
                  {QStringLiteral("plainText"), latex},
                  {QStringLiteral("engine"), QStringLiteral("AI 高精度")},
                  {QStringLiteral("createdAt"), QStringLiteral("2025-03-01T08:15:30Z")}};
    if (!picture.isEmpty())
        o.insert(QStringLiteral("imageFile"), picture);
    return o;
}

class StateFolderSmokeTest : public SmokeFixture
{
};

} // namespace

TEST_F(StateFolderSmokeTest, TrapsInTheStateFolderNeitherFreezeNorMergeEntries)
{
    const QString images = TestEnvironment::stateDir() + QStringLiteral("/images");
    ASSERT_TRUE(QDir().mkpath(images));
    const QUuid newest = QUuid::createUuid();
    const QUuid shown = QUuid::createUuid();
    const QUuid shared = QUuid::createUuid();
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(images + QLatin1Char('/') + HistoryItem::idText(shown) + QStringLiteral(".png")));
    QFile file(TestEnvironment::stateDir() + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonArray{entry(newest, QStringLiteral("x_{new}"), HistoryItem::idText(newest) + QStringLiteral(".png")),
                                        entry(shown, QStringLiteral("y_{shown}"), HistoryItem::idText(shown) + QStringLiteral(".png")),
                                        entry(shared, QStringLiteral("z_{one}")), entry(shared, QStringLiteral("z_{two}"))})
                   .toJson(QJsonDocument::Compact));
    file.close();
    const UnwrittenFifo fifo(images + QLatin1Char('/') + HistoryItem::idText(newest) + QStringLiteral(".png"));

    ASSERT_TRUE(start()) << "no window beside a FIFO as the newest picture";
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("x_{new}")); }, shownWithinMs));
    // Both notes of one id are there, and stored apart at once.
    QSet<QString> ids;
    for (const QJsonValue& stored : QuillexDriver::history())
        ids.insert(stored.toObject().value(QStringLiteral("id")).toString());
    EXPECT_EQ(ids.size(), 4);

    ASSERT_TRUE(driver.clickNamed(QStringLiteral("y_{shown}")));
    EXPECT_TRUE(QuillexDriver::waitFor([&] { return driver.shows(QStringLiteral("60×30 px")); }, shownWithinMs));

    EXPECT_TRUE(driver.quit()) << driver.errors().toStdString();
    EXPECT_FALSE(fifo.waitedOn());
}
