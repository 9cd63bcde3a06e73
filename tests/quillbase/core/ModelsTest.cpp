/*
 * Pins down the stored forms and displayed texts of the model types: engine kinds, confidence
 * values, recognition errors and history records. The raw strings and JSON are what saved data
 * depends on, so a change that breaks those cases also changes how existing data is read.
 * Displayed texts are looked up in the language in force at the time of the call, and the tests
 * move between Chinese and English through one shared store. They expect Chinese at the start, and
 * the English guard returns to it.
 */
#include "core/Models.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Switches the shared language store to English for the rest of the enclosing block. The
// destructor sets Chinese instead of the language found before, so guards must not be nested: the
// inner one would end English for the outer one too.
struct English
{
    English() { L10nStore::shared().set(ResolvedLanguage::en); }
    ~English() { L10nStore::shared().set(ResolvedLanguage::zhHans); }
};

// The values are fixed, so two calls give equal records and the JSON text can be predicted. The
// time is UTC in whole seconds, and imageFile is left unset, which the tests use as the case
// without a picture.
HistoryItem sampleItem()
{
    HistoryItem item;
    item.id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    item.latex = QStringLiteral("x^2");
    item.plainText = QStringLiteral("x²");
    item.engine = QStringLiteral("快速识别");
    item.createdAt = QDateTime(QDate(2025, 3, 1), QTime(8, 15, 30), Qt::UTC);
    return item;
}

} // namespace

TEST(EngineKind, StoredValues)
{
    struct Case { QString raw; EngineKind kind; };
    // Matching is exact in case, and whatever is not recognised falls back to texo. That is why
    // "AI" in capitals gives texo and not ai.
    const Case cases[] = {
        {QStringLiteral("texo"), EngineKind::texo},   {QStringLiteral("ppformula"), EngineKind::ppformula},
        {QStringLiteral("ai"), EngineKind::ai},       {QStringLiteral("local"), EngineKind::texo},
        {QString(), EngineKind::texo},                {QStringLiteral("TEXO"), EngineKind::texo},
        {QStringLiteral("AI"), EngineKind::texo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineKinds::stored(c.raw), c.kind) << c.raw.toStdString();
    // fromRawValue() has no fallback: "local", which stored() turns into texo, gives no value
    // here.
    EXPECT_FALSE(EngineKinds::fromRawValue(QStringLiteral("local")));
    // The order of the list is checked as well as its members.
    EXPECT_EQ(EngineKinds::allCases(), (QList<EngineKind>{EngineKind::texo, EngineKind::ppformula, EngineKind::ai}));
    EXPECT_EQ(EngineKinds::subtitle(EngineKind::texo), QStringLiteral("公式专用模型 · 离线 · 秒出结果"));
    English english;
    EXPECT_EQ(EngineKinds::title(EngineKind::ppformula), QStringLiteral("Mixed-Layout Recognition"));
}

TEST(EngineOutput, ConfidenceRawValues)
{
    EXPECT_EQ(EngineOutput::confidenceFromRaw(QStringLiteral("low")), EngineOutput::Confidence::low);
    // An unknown spelling gives an empty result instead of a default, and a different capital is
    // enough to make it unknown.
    EXPECT_FALSE(EngineOutput::confidenceFromRaw(QStringLiteral("High")));
    EXPECT_EQ(EngineOutput::confidenceRaw(EngineOutput::Confidence::high), QStringLiteral("high"));
}

TEST(RecognitionError, DescriptionsAreComposedThenTranslated)
{
    EXPECT_EQ(RecognitionError::server(429, QStringLiteral("慢一点")).errorDescription(),
              QStringLiteral("服务返回错误（HTTP 429）：慢一点"));
    EXPECT_EQ(RecognitionError::emptyImage().errorDescription(), QStringLiteral("图像为空，无法识别"));
    // Expectations above this guard are in Chinese, those below it in English, until the test
    // ends.
    English english;
    EXPECT_EQ(RecognitionError::server(429, QStringLiteral("slow down")).errorDescription(),
              QStringLiteral("Server returned an error (HTTP 429): slow down"));
    EXPECT_EQ(RecognitionError::network(QStringLiteral("timeout")).errorDescription(),
              QStringLiteral("Network request failed: timeout"));
    EXPECT_EQ(RecognitionError::badConfiguration(QStringLiteral("x")).errorDescription(),
              QStringLiteral("Invalid API configuration: x"));
    EXPECT_EQ(RecognitionError::malformedResponse(QStringLiteral("y")).errorDescription(),
              QStringLiteral("Could not parse the response: y"));
    // An engine's own message is the program's text too: it reads in English, not Chinese in
    // an English frame.
    const RecognitionError missing = RecognitionError::badConfiguration(
        QStringLiteral("Texo 模型尚未下载（应在 /m/texo）。请到设置里点“下载模型”。"));
    // Both layers are translated, the frame and the message inside it, while the path /m/texo is
    // carried over unchanged from the Chinese text.
    EXPECT_EQ(missing.errorDescription(),
              QStringLiteral("Invalid API configuration: The Texo model is not downloaded yet (it belongs in /m/texo). "
                             "Click “Download Model” in Settings."));
    EXPECT_EQ(RecognitionError::missingAPIKey().errorDescription(), QStringLiteral("No API key yet; add one in Settings"));
    EXPECT_EQ(RecognitionError::noTextFound().errorDescription(),
              QStringLiteral("No recognizable text or formula was found in the image"));
}

// A service's JSON error body reads as the message it carries; other bodies as they are.
TEST(RecognitionError, ServerErrorReadsTheMessageOfAJsonBody)
{
    struct Case { const char* body; const char* shown; };
    // The message may be error.message, error itself as a string, or a top-level message or
    // detail, and blanks around it are trimmed. JSON that was cut off cannot be parsed, so it is
    // shown as it came, like the HTML page.
    const Case cases[] = {
        {R"({"error":{"message":"Invalid API key","type":"invalid_request_error","code":"invalid_api_key"}})",
         "Invalid API key"},
        {R"({"error":"model not found"})", "model not found"},
        {R"({"message":" rate limited "})", "rate limited"},
        {R"({"detail":"Not authenticated"})", "Not authenticated"},
        {R"({"error":{"code":401}})", R"({"error":{"code":401}})"}, // nothing to read: the body
        {R"({"error":{"message":"cut sho)", R"({"error":{"message":"cut sho)"},
        {"<html>502 Bad Gateway</html>", "<html>502 Bad Gateway</html>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const RecognitionError error = RecognitionError::server(401, QString::fromUtf8(c.body));
        // Only errorDescription() looks inside the body; the message field keeps the raw text.
        EXPECT_EQ(error.message, QString::fromUtf8(c.body)); // kept as the service sent it
        EXPECT_EQ(error.errorDescription(), QStringLiteral("服务返回错误（HTTP 401）：") + QString::fromUtf8(c.shown)) << c.body;
    }
}

TEST(HistoryItem, PreviewTitle)
{
    struct Case { QString latex; QString title; };
    // Leading line feeds are skipped and the title is the first line after them, without trimming.
    // Only empty LaTeX gets the placeholder.
    const Case cases[] = {
        {QStringLiteral("\n\nx = 1\ny"), QStringLiteral("x = 1")},
        {QStringLiteral("  \nx"), QStringLiteral("  ")}, // a line of blanks counts
        {QStringLiteral("\n\n"), QStringLiteral("\n\n")}, // only line feeds: returned unchanged
        {QString(), QStringLiteral("（空）")},
    };
    for (const Case& c : cases) {
        HistoryItem item = sampleItem();
        item.latex = c.latex;
        EXPECT_EQ(item.previewTitle(), c.title) << c.latex.toStdString();
    }
    // The placeholder follows the language in force, so it is checked a second time in English.
    English english;
    HistoryItem empty = sampleItem();
    empty.latex.clear();
    EXPECT_EQ(empty.previewTitle(), QStringLiteral("(Empty)"));
}

TEST(HistoryItem, EngineLabel)
{
    struct Case { QString stored; QString label; };
    // Several stored labels can lead to one shown label, as "Texo 本地" and "快速识别" do. The
    // comparison respects case, so "texo 本地" is not recognised and shows as stored.
    const Case cases[] = {
        {QStringLiteral("Texo 本地"), QStringLiteral("快速识别")},  {QStringLiteral("快速识别"), QStringLiteral("快速识别")},
        {QStringLiteral("PP-FormulaNet"), QStringLiteral("混排识别")}, {QStringLiteral("混排识别"), QStringLiteral("混排识别")},
        {QStringLiteral("AI 高精度"), QStringLiteral("AI 高精度")},    {QStringLiteral("本地识别"), QStringLiteral("早期本地识别")},
        {QStringLiteral("texo 本地"), QStringLiteral("texo 本地")},    {QStringLiteral("手动编辑"), QStringLiteral("手动编辑")},
    };
    for (const Case& c : cases) {
        HistoryItem item = sampleItem();
        item.engine = c.stored;
        EXPECT_EQ(item.engineLabel(), c.label) << c.stored.toStdString();
    }
    English english;
    HistoryItem item = sampleItem();
    // A renamed label has to go through both steps: first to its present Chinese name, then into
    // English. "手动编辑" below needs only the second.
    item.engine = QStringLiteral("Texo 本地");
    EXPECT_EQ(item.engineLabel(), QStringLiteral("Fast Recognition"));
    item.engine = QStringLiteral("手动编辑");
    EXPECT_EQ(item.engineLabel(), QStringLiteral("Manual Edit"));
}

// The program's own labels were stored in the language of the moment; each reads in the
// language now in force, and the stored text stays. Any other label shows as stored.
TEST(HistoryItem, EngineLabelStoredInEnglishReadsInTheLanguageInForce)
{
    struct Case { const char* stored; const char* zh; const char* en; };
    const Case cases[] = {
        {"Manual Edit", "手动编辑", "Manual Edit"},
        {"AI High Accuracy", "AI 高精度", "AI High Accuracy"},
        {"From Word", "来自 Word", "From Word"},
        {"Fast Recognition", "快速识别", "Fast Recognition"},
        {"Ready", "Ready", "Ready"}, // a text of the tables, but no label of the program's
        {"my-engine", "my-engine", "my-engine"},
    };
    for (const Case& c : cases) {
        HistoryItem item = sampleItem();
        item.engine = QString::fromUtf8(c.stored);
        EXPECT_EQ(item.engineLabel(), QString::fromUtf8(c.zh)) << c.stored;
        {
            // The inner block ends the guard before the next round, whose first check expects
            // Chinese again.
            English english;
            EXPECT_EQ(item.engineLabel(), QString::fromUtf8(c.en)) << c.stored;
        }
        // Asking for the label must not rewrite the record, or merely showing it would alter what
        // is saved.
        EXPECT_EQ(item.engine, QString::fromUtf8(c.stored));
    }
}

TEST(HistoryItem, JsonCoding)
{
    HistoryItem item = sampleItem();
    const QJsonObject json = item.toJson();
    // A record without a picture leaves the key out altogether and does not write a null.
    EXPECT_FALSE(json.contains(QStringLiteral("imageFile")));
    // The id is written in capitals without braces, unlike the default text of QUuid, so the
    // format is set on purpose and has to be kept.
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(json.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2025-03-01T08:15:30Z"));
    // fromJson() returns an optional, so this comparison holds only if the reading succeeded and
    // the record is equal.
    EXPECT_EQ(HistoryItem::fromJson(json), item);

    item.imageFile = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.png");
    EXPECT_EQ(HistoryItem::fromJson(item.toJson()), item);
    EXPECT_NE(item, sampleItem()); // absent against present picture
    // The two records differ in imageFile alone, so differing hashes show that this field enters
    // the hash as it enters equality.
    EXPECT_NE(qHash(item), qHash(sampleItem()));

    // Reading is strict about what it needs and lenient about the rest: a missing engine or an
    // unreadable id rejects the whole record, while an unknown key is ignored.
    QJsonObject noEngine = json;
    noEngine.remove(QStringLiteral("engine"));
    EXPECT_FALSE(HistoryItem::fromJson(noEngine));
    QJsonObject extra = json;
    extra.insert(QStringLiteral("unknown"), 1);
    EXPECT_TRUE(HistoryItem::fromJson(extra));
    QJsonObject badId = json;
    badId.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
    EXPECT_FALSE(HistoryItem::fromJson(badId));
}

TEST(HistoryItem, DatesWithFractionalSecondsAreRead)
{
    QJsonObject json = sampleItem().toJson();
    json.insert(QStringLiteral("createdAt"), QStringLiteral("2025-03-01T08:15:30.250Z"));
    const auto item = HistoryItem::fromJson(json);
    ASSERT_TRUE(item);
    // The sample time has whole seconds, so the remainder of 250 ms can come only from the ".250"
    // in the text.
    EXPECT_EQ(item->createdAt.toMSecsSinceEpoch() % 1000, 250);
    // A date that cannot be parsed rejects the record; no substitute time is filled in.
    json.insert(QStringLiteral("createdAt"), QStringLiteral("yesterday"));
    EXPECT_FALSE(HistoryItem::fromJson(json));
}
