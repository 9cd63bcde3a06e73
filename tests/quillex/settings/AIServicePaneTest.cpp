/*
 * Tests the settings pane for the AI service, from its fields to the request that leaves the
 * machine. Text typed in the pane goes to the shared settings, the connection test sends a picture
 * to an HTTP server on this computer, and the answer comes back as a test state that the label
 * shows. The tests check each end of that path: settings, secret store, request, state and visible
 * text. A server route has to be set before the test button is clicked, and pane pointers end with
 * the sheet.
 */
#include "SettingsFixture.h"

#include "LoopbackHttpServer.h"
#include "core/AIProviderPreset.h"
#include "core/Log.h"
#include "settings/AIServicePane.h"
#include "settings/LineLimitedLabel.h"
#include "ui/ActionButton.h"
#include "TestFiles.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>

using Pane = SettingsView::Pane;
using TestState = SettingsView::TestState;

namespace {

// Adds a local HTTP server to the settings fixture, so that the pane's real network code runs
// against answers each test chooses.
class AIServicePaneTest : public SettingsFixture
{
protected:
    // The pane belongs to the sheet. After closeSheet() the pointer returned here is dead, and a
    // test has to call openPane() again.
    AIServicePane* openPane()
    {
        SettingsView* view = openSheet();
        view->setSelectedPane(Pane::ai);
        return view->aiPane();
    }

    // Points the settings at the server's chat endpoint.
    void useServer(const QString& key = QStringLiteral("sk-test-0123456789"))
    {
        // The chat path is appended to this address, so routes for it are registered under
        // /v1/chat/completions. A test that leaves out /v1 has to route /chat/completions.
        settings.setAiBaseURL(server.baseUrl() + QStringLiteral("/v1"));
        settings.setAiModel(QStringLiteral("vision-test"));
        settings.setApiKey(key);
    }

    // Wraps the text as choices[0].message.content, where the pane's engine looks for the answer.
    // Building it with QJson escapes line breaks and backslashes in LaTeX. A delay holds the
    // answer back so that a test can look at the running state.
    static LoopbackHttpServer::Response chatReply(const QString& content, int delayMs = 0)
    {
        const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                  {QStringLiteral("content"), content}};
        auto response = LoopbackHttpServer::Response::json(
            200, QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}})
                     .toJson());
        response.delayMs = delayMs;
        return response;
    }

    // True for either outcome, so a wait ends at once when a test fails and the check after it can
    // show the failure's text.
    static bool finished(const AIServicePane* pane)
    {
        const auto kind = pane->testState().kind;
        return kind == TestState::Kind::success || kind == TestState::Kind::failure;
    }

    // New for each test, so its list of requests starts empty.
    LoopbackHttpServer server;
};

// The picture inside the request's data URL.
QImage sentPicture(const LoopbackHttpServer::Request& request)
{
    // Looks through each part of each message, so the picture's place in the request is free to
    // change. A message whose content is plain text gives an empty array and is passed over.
    // Without a picture the result is a null image, which the size check then reports.
    const QJsonArray messages = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("messages")).toArray();
    for (const QJsonValue& message : messages) {
        for (const QJsonValue& part : message.toObject().value(QStringLiteral("content")).toArray()) {
            const QString url = part.toObject().value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString();
            const QString prefix = QStringLiteral("data:image/png;base64,");
            if (url.startsWith(prefix))
                return QImage::fromData(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), "PNG");
        }
    }
    return {};
}

} // namespace

TEST_F(AIServicePaneTest, ThePickerShowsThePresetWhosePairTheSettingsHold)
{
    const QList<AIProviderPreset> presets = AIProviderPreset::all();
    // Stops the test here if the list is shorter, as entries up to index 3 are read below.
    ASSERT_EQ(presets.size(), 7);
    const AIProviderPreset& first = presets[0];
    struct Case
    {
        QString baseURL;
        QString model;
        QString shown;
    };
    // The match is exact on both halves: one more letter in the model, or a slash at the end of
    // the address, already makes the entry custom. So does an empty pair.
    const QList<Case> cases = {
        {first.baseURL, first.model, first.name},
        {presets[3].baseURL, presets[3].model, presets[3].name},
        {first.baseURL, first.model + QStringLiteral("x"), QStringLiteral("自定义")},
        {first.baseURL + QStringLiteral("/"), first.model, QStringLiteral("自定义")},
        {QString(), QString(), QStringLiteral("自定义")},
    };
    // Opened before the loop, so the picker has to follow settings that change while it is on
    // screen.
    AIServicePane* pane = openPane();
    for (const Case& c : cases) {
        settings.setAiBaseURL(c.baseURL);
        settings.setAiModel(c.model);
        EXPECT_EQ(AIServicePane::selectedPresetName(settings), c.shown) << c.model.toStdString();
        EXPECT_EQ(pane->providerPicker()->currentText(), c.shown);
    }

    // Typing a preset's exact pair by hand shows that preset.
    settings.setAiBaseURL(QString());
    // Key clicks add to what a field holds, so each field has to be empty before its half of the
    // pair is typed.
    QTest::keyClicks(pane->baseURLField(), first.baseURL);
    pane->modelField()->clear();
    QTest::keyClicks(pane->modelField(), first.model);
    EXPECT_EQ(settings.aiBaseURL(), first.baseURL);
    EXPECT_EQ(pane->providerPicker()->currentText(), first.name);

    // In English the names are translated and the match still holds.
    language->setSelection(AppLanguage::en);
    // The list is fetched again because its names are in the language of the moment, while first
    // still holds the Chinese name from the start.
    EXPECT_EQ(pane->providerPicker()->currentText(), AIProviderPreset::all()[0].name);
    EXPECT_NE(pane->providerPicker()->currentText(), first.name);
    settings.setAiModel(QStringLiteral("other"));
    EXPECT_EQ(pane->providerPicker()->currentText(), QStringLiteral("Custom"));
}

TEST_F(AIServicePaneTest, ChoosingAnEntryTakesItsPairAndLeavesKeyAndPrompt)
{
    settings.setApiKey(QStringLiteral("sk-keep"));
    settings.setExtraPrompt(QStringLiteral("只输出行内公式"));
    AIServicePane* pane = openPane();
    QComboBox* picker = pane->providerPicker();
    const AIProviderPreset second = AIProviderPreset::all()[1];
    // QComboBox sends activated for a user's choice and not when code sets the index, so the
    // signal is sent by hand here.
    emit picker->activated(1);
    EXPECT_EQ(settings.aiBaseURL(), second.baseURL);
    EXPECT_EQ(settings.aiModel(), second.model);
    EXPECT_EQ(pane->baseURLField()->text(), second.baseURL);
    EXPECT_EQ(pane->modelField()->text(), second.model);

    // The custom entry is found by its item data, which is the untranslated name, and so does not
    // depend on its position. Choosing it empties both address and model.
    emit picker->activated(picker->findData(QStringLiteral("自定义")));
    EXPECT_EQ(settings.aiBaseURL(), QString());
    EXPECT_EQ(settings.aiModel(), QString());
    EXPECT_EQ(pane->baseURLField()->text(), QString());
    EXPECT_EQ(settings.apiKey(), QStringLiteral("sk-keep"));
    EXPECT_EQ(settings.extraPrompt(), QStringLiteral("只输出行内公式"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("自定义"));
}

TEST_F(AIServicePaneTest, TheTestNeedsAKeyButABlankOneWillDo)
{
    AIServicePane* pane = openPane();
    EXPECT_EQ(pane->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(pane->testButton()->isEnabled());
    EXPECT_EQ(pane->testButton()->text(), QStringLiteral("测试连接"));
    EXPECT_TRUE(pane->idleNote()->isVisible());

    // The button asks whether the key is empty, not whether it is blank: a single space enables
    // it, and the refusal comes later from the engine.
    QTest::keyClicks(pane->keyField(), QStringLiteral(" "));
    EXPECT_EQ(settings.apiKey(), QStringLiteral(" "));
    EXPECT_TRUE(pane->testButton()->isEnabled());

    // The engine refuses a blank key before sending anything.
    useServer(QStringLiteral(" "));
    // The server is reachable at this point, so the empty request list below shows that the key
    // was refused before any network use.
    pane->testButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(pane); }, 5000));
    EXPECT_EQ(pane->testState(), TestState::failure(LocalText::of(RecognitionError::missingAPIKey().errorDescription())));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The whole road through the real engine: the request carries the key and the test
// picture; the answer shows flattened and cut; a failure shows its own description.
TEST_F(AIServicePaneTest, ConnectionTestAgainstAServer)
{
    useServer();
    // The 150 ms leave the test time to see the running state before the answer arrives.
    server.route("/v1/chat/completions", chatReply(QStringLiteral("a\nb"), 150));
    AIServicePane* pane = openPane();
    pane->testButton()->click();
    // The state changes inside the click itself, before the event loop runs again, so no waiting
    // is needed here.
    EXPECT_EQ(pane->testState(), TestState::running());
    EXPECT_TRUE(pane->testButton()->isBusy());
    EXPECT_FALSE(pane->testButton()->isEnabled());
    EXPECT_EQ(pane->testButton()->text(), QStringLiteral("测试中…"));
    EXPECT_FALSE(pane->idleNote()->isVisible());
    EXPECT_FALSE(pane->resultLabel()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(pane); }, 10000));
    // The line break in the answer becomes a space, which keeps the result on one line.
    EXPECT_EQ(pane->testState(), TestState::success(LocalText::of(QStringLiteral("连接成功：a b"))));
    EXPECT_EQ(pane->resultLabel()->text(), QStringLiteral("连接成功：a b"));
    // A success gets one line and a failure two, as the error from the server checked below needs
    // more room.
    EXPECT_EQ(pane->resultLabel()->maximumLines(), 1);
    // The result stays in the pane: it reads in a language chosen after it came.
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->resultLabel()->text(), QStringLiteral("Connected: a b"));
    language->setSelection(AppLanguage::zhHans);
    EXPECT_TRUE(pane->testButton()->isEnabled());
    EXPECT_FALSE(pane->testButton()->isBusy());

    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpServer::Request request = server.requests()[0];
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-test-0123456789"));
    const QImage picture = sentPicture(request);
    // The same size as testImage() gives, so the picture arrives without being scaled.
    EXPECT_EQ(picture.size(), QSize(260, 80));
    EXPECT_EQ(picture.pixelColor(1, 1), QColor(Qt::white));

    // Editing a field afterwards leaves the result shown.
    settings.setAiModel(QStringLiteral("vision-test-2"));
    EXPECT_EQ(pane->testState(), TestState::success(LocalText::of(QStringLiteral("连接成功：a b"))));

    // The answer is cut to 28 characters with no mark added. Here \frac{a}{b}+ takes 12,
    // \sqrt{x^2+y^2} brings it to 26, and the minus and the backslash of \alpha make 28, so the
    // cut falls inside a command.
    const QString forty = QStringLiteral("\\frac{a}{b}+\\sqrt{x^2+y^2}-\\alpha\\beta+c");
    ASSERT_EQ(forty.size(), 40);
    server.route("/v1/chat/completions", chatReply(forty));
    pane->testButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(pane); }, 10000));
    EXPECT_EQ(pane->testState(), TestState::success(LocalText::of(QStringLiteral("连接成功：") + forty.left(28))));

    // Replaces the route set before. The failure text has to carry both the HTTP status and the
    // message found in the error body.
    server.route("/v1/chat/completions",
                 LoopbackHttpServer::Response::json(500, R"({"error":{"message":"model overloaded"}})"));
    pane->testButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(pane); }, 10000));
    ASSERT_EQ(pane->testState().kind, TestState::Kind::failure);
    EXPECT_TRUE(pane->testState().text.text().contains(QStringLiteral("500")));
    EXPECT_TRUE(pane->testState().text.text().contains(QStringLiteral("model overloaded")));
    EXPECT_EQ(pane->resultLabel()->maximumLines(), 2);
    // A failure already on screen is translated too, while the server's own words in it stay as
    // they came.
    language->setSelection(AppLanguage::en);
    EXPECT_EQ(pane->resultLabel()->text(), QStringLiteral("Server returned an error (HTTP 500): model overloaded"));
    language->setSelection(AppLanguage::zhHans);

    // Text that is no address ends as a failure about the configuration, with the typed text
    // quoted, and not as a network error.
    settings.setAiBaseURL(QStringLiteral("not a url"));
    pane->testButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(pane); }, 10000));
    EXPECT_EQ(pane->testState(), TestState::failure(LocalText::of(QStringLiteral("接口配置有误：Base URL 不是合法地址：not a url"))));
}

TEST(AIServicePane, SuccessTextCountsUserPerceivedCharacters)
{
    EXPECT_EQ(AIServicePane::successText(QStringLiteral("a\nb\nc")), QStringLiteral("a b c"));
    // Each flag is two code points and four UTF-16 units, so 30 flags are 120 units. Cutting at 28
    // units would leave 7 flags; counting what a reader sees as one character leaves 28.
    const QString flags = QStringLiteral("🇨🇳").repeated(30);
    EXPECT_EQ(AIServicePane::successText(flags), QStringLiteral("🇨🇳").repeated(28));
    // Exactly 28 characters are at the limit and stay whole.
    EXPECT_EQ(AIServicePane::successText(QString(28, QLatin1Char('x'))), QString(28, QLatin1Char('x')));
    const QImage picture = AIServicePane::testImage();
    EXPECT_EQ(picture.size(), QSize(260, 80));
    // Black text on white.
    int dark = 0;
    // Counts pixels darker than middle grey. More than 100 of the 20,800 shows that something was
    // drawn, without tying the test to one font's shapes.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
}

// The key reaches the secret store and the request, never the defaults file, the log or a
// text on screen, also when a server echoes it back.
TEST_F(AIServicePaneTest, TheKeyGoesOnlyToTheSecretStore)
{
    const QString key = QStringLiteral("sk-live-5ecret-Key-77");
    // Removed first, so that what the log holds at the end was written during this test.
    QFile::remove(WordBridge::logPath());
    AIServicePane* pane = openPane();
    // No /v1 here, so the route below is /chat/completions.
    settings.setAiBaseURL(server.baseUrl());
    settings.setAiModel(QStringLiteral("vision-test"));
    const QString account = QString::fromLatin1(AppSettings::keychainAccount);
    // In effect as typed, stored once the typing ends: not a keyring write per key press.
    QTest::keyClicks(pane->keyField(), key);
    EXPECT_EQ(settings.apiKey(), key);
    EXPECT_FALSE(secrets.items().contains(account));
    EXPECT_TRUE(pane->testButton()->isEnabled());
    // Enter, not Return: Return is the sheet's Done key.
    QTest::keyClick(pane->keyField(), Qt::Key_Enter);
    EXPECT_EQ(secrets.items().value(account), key);

    // The server repeats the key in its error message, the way it could most easily reach the
    // screen or the log.
    server.route("/chat/completions", LoopbackHttpServer::Response::json(
                                          401, QStringLiteral(R"({"error":{"message":"Incorrect API key provided: %1"}})")
                                                   .arg(key)
                                                   .toUtf8()));
    pane->testButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(pane); }, 10000));
    ASSERT_EQ(pane->testState().kind, TestState::Kind::failure);
    // The status has to survive, which shows that the key alone is taken out and not the whole
    // description.
    EXPECT_TRUE(pane->testState().text.text().contains(QStringLiteral("401")));
    EXPECT_FALSE(pane->testState().text.text().contains(key)) << pane->testState().text.text().toStdString();
    EXPECT_FALSE(pane->resultLabel()->text().contains(key));
    EXPECT_FALSE(model->statusMessage().contains(key));
    EXPECT_FALSE(model->errorMessage().value_or(QString()).contains(key));

    // The files are searched as raw bytes, so the key would be found under whatever name or
    // section it was written.
    EXPECT_FALSE(TestFiles::read(defaults.filePath()).contains(key.toUtf8()));
    EXPECT_FALSE(TestFiles::read(WordBridge::logPath()).contains(key.toUtf8()));
    EXPECT_FALSE(TestFiles::read(UserDefaults::standard().filePath()).contains(key.toUtf8()));

    // Without a reachable keyring the key lasts for the session, and the pane says so.
    EXPECT_FALSE(pane->keyNote()->text().contains(QStringLiteral("本次运行")));
    // The failure is set before typing but shows up at Enter, since that is when the store is
    // written. Until then the settings still report the key as stored.
    secrets.setFailure(SecretError{SecretError::Kind::unavailable, QStringLiteral("no bus")});
    QTest::keyClicks(pane->keyField(), QStringLiteral("2"));
    EXPECT_TRUE(settings.apiKeyInKeyring()); // nothing written yet
    // The write fails here. The key remains usable in memory, the note changes, and the key must
    // not fall back to the defaults file.
    QTest::keyClick(pane->keyField(), Qt::Key_Enter);
    EXPECT_FALSE(settings.apiKeyInKeyring());
    EXPECT_TRUE(pane->keyNote()->text().contains(QStringLiteral("本次运行")));
    EXPECT_FALSE(TestFiles::read(defaults.filePath()).contains(key.toUtf8()));
    // The store works again, but nothing is written until the field is next committed.
    secrets.setFailure(std::nullopt);

    // A sheet closed while the key is still being typed keeps it.
    QTest::keyClicks(pane->keyField(), QStringLiteral("3"));
    closeSheet();
    // Closing writes the field's whole text: the key, the 2 that could not be stored and the 3
    // typed just now. The earlier failure lost nothing.
    EXPECT_EQ(secrets.items().value(account), key + QStringLiteral("23"));
    EXPECT_TRUE(settings.apiKeyInKeyring());
}

// A test still running when the sheet closes cannot reach the closed sheet; its result
// is dropped.
TEST_F(AIServicePaneTest, AnAnswerAfterTheSheetClosedIsDropped)
{
    useServer();
    // The 300 ms keep the request open long enough for the sheet to close first.
    server.route("/v1/chat/completions", chatReply(QStringLiteral("x^2"), 300));
    // Each request in flight lives under the application with a network manager of its own.
    const auto inFlight = [] { return qApp->findChildren<QNetworkAccessManager*>().size(); };
    // Taken before the click as a baseline, because the application may hold other network
    // managers.
    const qsizetype before = inFlight();
    AIServicePane* pane = openPane();
    // A QPointer turns null when its object is destroyed, so it can tell that the pane is really
    // gone and not just hidden.
    QPointer<AIServicePane> guard = pane;
    pane->testButton()->click();
    // Waits until the server has the request, so the sheet closes with an answer still to come and
    // not before anything was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    // Without this rise, the later wait for the count to fall back would pass at once and prove
    // nothing.
    ASSERT_GT(inFlight(), before);
    closeSheet();
    ASSERT_TRUE(guard.isNull());
    // The answer comes after the sheet is gone and finishes the request; nothing else happens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inFlight() == before; }, 10000));

    // The new pane starts idle: the dropped result was not kept anywhere that a later sheet would
    // show it.
    pane = openPane();
    EXPECT_EQ(pane->testState(), TestState::idle());
    EXPECT_TRUE(pane->idleNote()->isVisible());
}
