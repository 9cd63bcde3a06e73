// The remote engine against a real HTTP server on 127.0.0.1.
#include "engines/AIEngine.h"

#include "LoopbackHttpServer.h"
#include "l10n/L10n.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

using Response = LoopbackHttpServer::Response;

namespace {

// The path expected after the engine joins its own endpoint to the configured base URL.
const QByteArray kPath = "/v1/chat/completions";
// Long enough to be redacted when a server echoes it; the tests with short keys rely on the
// opposite.
const QString kKey = QStringLiteral("sk-test-0123456789abcdef");

// Builds the smallest reply the engine accepts. The content is a JSON value, not a string, so that
// tests can also send null or an array of parts.
QByteArray reply(const QJsonValue& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    const QJsonObject body{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Waits by running this thread's event loop instead of blocking, so that work delivered through
// the loop can go on. Running out of time gives an ordinary error, which makes the test fail
// instead of hang.
RecognitionResult awaitResult(QFuture<RecognitionResult> future, int timeoutMs = 15000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A cancelled future can be finished without holding a result, and result() may not be called
    // then, so the count is checked as well.
    if (!future.isFinished() || future.resultCount() == 0)
        return EngineError::other(QStringLiteral("no result in time"));
    return future.result();
}

// Lets a test compare the error directly. A success, or an error of another kind, yields a
// recognisable message instead of reading an optional that holds nothing.
RecognitionError errorOf(const RecognitionResult& result)
{
    if (result.hasValue() || !result.error().recognition())
        return RecognitionError::badConfiguration(QStringLiteral("<not a recognition error>"));
    return *result.error().recognition();
}

QImage picture()
{
    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    // One black pixel off the diagonal of a non-square image: a flipped, transposed or blank
    // picture would no longer compare equal.
    image.setPixel(3, 4, qRgb(0, 0, 0));
    return image;
}

// Gives each test a fresh server, so recorded requests and routes never carry over from one test
// to the next.
class AIEngineServer : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against a server
    // that isn't listening.
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    AIConfiguration config(const QString& key = kKey) const
    {
        // The base URL ends in a slash on purpose: the request must still arrive at kPath without
        // a doubled slash. Temperature is 0 and the extra prompt empty unless a test sets them.
        return AIConfiguration{server.baseUrl() + QStringLiteral("/v1/"), QStringLiteral("vision-1"), key, 0, {}};
    }

    RecognitionResult run(const AIConfiguration& c, const QImage& image = picture())
    {
        // The temporary engine lives until the end of this full expression, so it outlasts the
        // wait. Tests that store the future instead let the engine go first.
        return awaitResult(AIEngine(c).recognize(image));
    }

    LoopbackHttpServer server;
};

// Pins down the whole request, headers and body. Key lists are compared in full, so an added field
// fails just as a missing one does.
TEST_F(AIEngineServer, SendsExactlyTheExpectedRequest)
{
    server.route(kPath, Response::json(200, reply(QStringLiteral("x^2"))));
    AIConfiguration c = config(QStringLiteral(" sk-with space "));
    c.temperature = 0.25;
    c.extraPrompt = QStringLiteral("保留上标。");
    const RecognitionResult result = run(c);
    ASSERT_TRUE(result.hasValue()) << result.error().localizedDescription().toStdString();

    // Exactly one request: a success is not preceded by a probe or followed by a repeat.
    ASSERT_EQ(server.requests().size(), 1);
    const LoopbackHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kPath);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The key goes out exactly as configured, inner and outer spaces kept.
    EXPECT_EQ(request.header("Authorization"), "Bearer  sk-with space ");

    QJsonParseError error{};
    const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_FALSE(request.body.contains('\n')); // compact
    // QJsonObject lists its keys in sorted order, so the expected lists are alphabetical and not
    // in order of writing.
    EXPECT_EQ(body.keys(), (QStringList{"messages", "model", "temperature"}));
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("vision-1"));
    // The default of -1 tells a missing or non-numeric value from a real one; 0.25 is exact in
    // binary, so nothing is lost on the way.
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(-1), 0.25);

    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    const QJsonObject system = messages[0].toObject();
    EXPECT_EQ(system.keys(), (QStringList{"content", "role"}));
    EXPECT_EQ(system.value("role").toString(), QStringLiteral("system"));
    // The extra prompt must not leak into the system message; it belongs to the user's text below.
    EXPECT_EQ(system.value("content").toString(), AIEngine::defaultSystemPrompt());

    const QJsonObject user = messages[1].toObject();
    EXPECT_EQ(user.keys(), (QStringList{"content", "role"}));
    EXPECT_EQ(user.value("role").toString(), QStringLiteral("user"));
    const QJsonArray parts = user.value("content").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject().keys(), (QStringList{"text", "type"}));
    EXPECT_EQ(parts[0].toObject().value("type").toString(), QStringLiteral("text"));
    // The extra prompt follows the instruction directly, with no separator added.
    EXPECT_EQ(parts[0].toObject().value("text").toString(), QStringLiteral("请把这张图里的公式转成 LaTeX。保留上标。"));

    const QJsonObject image = parts[1].toObject();
    EXPECT_EQ(image.keys(), (QStringList{"image_url", "type"}));
    EXPECT_EQ(image.value("type").toString(), QStringLiteral("image_url"));
    const QJsonObject imageURL = image.value("image_url").toObject();
    EXPECT_EQ(imageURL.keys(), QStringList{"url"});
    const QString url = imageURL.value("url").toString();
    const QString prefix = QStringLiteral("data:image/png;base64,");
    ASSERT_TRUE(url.startsWith(prefix));
    const QByteArray base64 = url.mid(prefix.size()).toLatin1();
    EXPECT_EQ(base64.size() % 4, 0); // padded, no line breaks
    EXPECT_FALSE(base64.contains('\n'));
    // With this option a bad character empties the decoded data instead of being skipped, so a
    // damaged payload cannot pass as an image.
    const QImage sent = QImage::fromData(QByteArray::fromBase64(base64, QByteArray::AbortOnBase64DecodingErrors), "PNG");
    // PNG is lossless, so the pixels must match exactly. The decoder may choose another format,
    // hence the conversion before comparing.
    EXPECT_EQ(sent.convertToFormat(QImage::Format_RGB32), picture());
}

TEST_F(AIEngineServer, EmptyExtraPromptLeavesTheInstructionAsLookedUp)
{
    server.route(kPath, Response::json(200, reply(QStringLiteral("x"))));
    ASSERT_TRUE(run(config()).hasValue());
    const QJsonObject body = QJsonDocument::fromJson(server.requests().first().body).object();
    const QJsonObject text = body["messages"].toArray()[1].toObject()["content"].toArray()[0].toObject();
    // The expected text goes through the same lookup as the engine's, so it follows the interface
    // language.
    EXPECT_EQ(text.value("text").toString(), L(QStringLiteral("请把这张图里的公式转成 LaTeX。")));
}

// One server reply and its expected outcome. A value in `latex` marks a success, and then `error`
// is not looked at.
struct ReplyCase
{
    // Used just in the failure trace, not as a test name, so blanks are allowed.
    const char* name;
    int status;
    QByteArray body;
    QByteArray contentType;
    std::optional<QString> latex;          // success
    RecognitionError error = {};           // otherwise
};

TEST_F(AIEngineServer, MapsRepliesToResultsAndErrors)
{
    const QByteArray unauthorized = R"({"error":{"message":"Invalid API key","type":"invalid_request_error"}})";
    // Grown past 700 bytes so that the cut to 300 characters in the expected error really shortens
    // it.
    QByteArray html = "<!DOCTYPE html><html><head><title>Gateway</title></head><body>";
    while (html.size() < 700)
        html += "<p>this is a login page, not an API</p>";
    // Each character takes three bytes in UTF-8, so the body has 1350 bytes. The limit of 400
    // counts characters: cutting at 400 bytes would keep 133 and split the next one.
    const QByteArray longChinese = QString(QStringLiteral("错")).repeated(450).toUtf8();
    // The image part in the middle has no text and is skipped; the texts around it are joined
    // without a separator.
    const QJsonArray twoParts{QJsonObject{{"type", "text"}, {"text", "a"}}, QJsonObject{{"type", "image"}},
                              QJsonObject{{"type", "text"}, {"text", "b"}}};

    // An error status keeps the body as its detail. Under status 200, a body of the wrong shape is
    // quoted in the error, bytes that are not UTF-8 give an empty detail, and content left empty
    // after fences are stripped gets a message of its own.
    const std::vector<ReplyCase> cases = {
        {"401 with JSON", 401, unauthorized, "application/json", {}, RecognitionError::server(401, QString::fromUtf8(unauthorized))},
        {"500 empty", 500, "", "text/plain", {}, RecognitionError::server(500, {})},
        {"429 long body cut to 400 characters", 429, longChinese, "text/plain", {},
         RecognitionError::server(429, QString(QStringLiteral("错")).repeated(400))},
        {"200 HTML", 200, html, "text/html", {},
         RecognitionError::malformedResponse(QString::fromUtf8(html.left(300)))},
        {"200 not UTF-8", 200, "\xff\xfe garbage", "text/plain", {}, RecognitionError::malformedResponse({})},
        {"200 empty choices", 200, R"({"choices":[]})", "application/json", {}, RecognitionError::malformedResponse(R"({"choices":[]})")},
        {"200 choice without message", 200, R"({"choices":[{"text":"x"}]})", "application/json", {},
         RecognitionError::malformedResponse(R"({"choices":[{"text":"x"}]})")},
        {"200 string content", 200, reply(QStringLiteral(" \\alpha ")), "application/json", QStringLiteral("\\alpha")},
        {"200 content parts joined", 200, reply(twoParts), "application/json", QStringLiteral("ab")},
        {"200 fenced", 200, reply(QStringLiteral("```latex\n\\frac{a}{b}\n```")), "application/json", QStringLiteral("\\frac{a}{b}")},
        {"200 only fences", 200, reply(QStringLiteral("```\n```")), "application/json", {},
         RecognitionError::malformedResponse(L(QStringLiteral("模型返回了空内容")))},
        {"200 no content", 200, reply(QJsonValue::Null), "application/json", {},
         RecognitionError::malformedResponse(L(QStringLiteral("模型返回了空内容")))},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the answer for the same path anew, so one server serves all the cases in turn.
        server.route(kPath, Response::text(c.status, c.body, c.contentType));
        const RecognitionResult result = run(config());
        if (c.latex) {
            ASSERT_TRUE(result.hasValue()) << result.error().localizedDescription().toStdString();
            EXPECT_EQ(result->latex, *c.latex);
            // The engine has a single text to offer, so the plain text repeats the formula.
            EXPECT_EQ(result->plainText, *c.latex);
            EXPECT_EQ(result->confidence, EngineOutput::Confidence::high);
            EXPECT_FALSE(result->note);
        } else {
            EXPECT_EQ(errorOf(result), c.error) << result.error().localizedDescription().toStdString();
        }
    }
}

// Every refusal here must happen before any network traffic, which the final check on the request
// list confirms for all of them together.
TEST_F(AIEngineServer, ConfigurationErrorsComeFirstAndSendNothing)
{
    // A key made of blanks counts as missing. The base URL is broken too, so the result shows
    // which check runs first.
    AIConfiguration c = config(QStringLiteral(" \t "));
    c.baseURL = QStringLiteral("not a url");
    EXPECT_EQ(errorOf(run(c)), RecognitionError::missingAPIKey()); // before the bad base URL

    c = config();
    c.baseURL = QStringLiteral("   ");
    const RecognitionError bad = errorOf(run(c));
    EXPECT_EQ(bad.kind, RecognitionError::Kind::badConfiguration);
    // The address is quoted with its blanks, exactly as configured.
    EXPECT_EQ(bad.message, QStringLiteral("Base URL 不是合法地址：   "));

    // Line breaks in a key would end the header line and start a new one. QStringLiteral takes its
    // length from the literal, so the zero character in the last key is kept.
    for (const QString& key : {QStringLiteral("sk-abc\r\nX-Injected: 1"), QStringLiteral("sk-abc\n"), QStringLiteral("sk\0ab")}) {
        const RecognitionError control = errorOf(run(config(key)));
        EXPECT_EQ(control.kind, RecognitionError::Kind::badConfiguration);
        // The refusal says what is wrong without repeating the key, since messages can be shown or
        // stored.
        EXPECT_FALSE(control.message.contains(QStringLiteral("sk-abc")));
    }

    // Here the configuration is valid, so the empty picture is the one reason to refuse.
    EXPECT_EQ(errorOf(run(config(), QImage())), RecognitionError::emptyImage());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AIEngineServer, NoListenerIsANetworkError)
{
    AIConfiguration c = config();
    // A port with no listener makes the connection fail at once, so the wait for a time-out isn't
    // needed.
    c.baseURL = QStringLiteral("http://127.0.0.1:%1/v1").arg(LoopbackHttpServer::unusedPort());
    const RecognitionError error = errorOf(run(c));
    EXPECT_EQ(error.kind, RecognitionError::Kind::network);
    // In this program's words, which follow the interface language (Qt's stay English).
    EXPECT_EQ(error.errorDescription(), QStringLiteral("网络请求失败：127.0.0.1 拒绝了连接"));
    // The same error object is described again after the switch: the words are chosen when the
    // description is asked for, not when the error is made.
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(error.errorDescription(), QStringLiteral("Network request failed: 127.0.0.1 refused the connection"));
    // The language is shared by the whole process, so it is put back for the tests that expect
    // Chinese text.
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}

TEST_F(AIEngineServer, TimeOutCoversTheWholeRequest)
{
    // Headers at once, then a body that trickles in slower than the limit.
    Response slow = Response::json(200, reply(QStringLiteral("x")));
    // The reply has 60 bytes, so pieces of 4 with 100 ms between them take about 1.5 s. No single
    // gap comes near the 400 ms limit, so a timer restarted by each arrival would never fire; the
    // limit has to run from the start.
    slow.chunkSize = 4;
    slow.chunkDelayMs = 100;
    server.route(kPath, slow);
    AIEngine engine(config());
    engine.setTimeout(std::chrono::milliseconds(400));
    const RecognitionError error = errorOf(awaitResult(engine.recognize(picture())));
    EXPECT_EQ(error, RecognitionError::network(L(QStringLiteral("请求超时"))));
}

TEST_F(AIEngineServer, KeyEchoedByTheServerIsRedacted)
{
    // The key sits inside the error body, which otherwise goes into the message word for word.
    server.route(kPath, Response::json(401, "{\"error\":\"bad key " + kKey.toUtf8() + "\"}"));
    const RecognitionResult result = run(config());
    const RecognitionError error = errorOf(result);
    EXPECT_EQ(error.kind, RecognitionError::Kind::server);
    EXPECT_FALSE(error.message.contains(kKey));
    // The full description is checked separately, as it is composed from the message and is what a
    // user reads.
    EXPECT_FALSE(result.error().localizedDescription().contains(kKey));
    // The words around the key survive, so the message still tells what went wrong.
    EXPECT_TRUE(error.message.contains(QStringLiteral("bad key ***")));
}

TEST_F(AIEngineServer, KeyEchoedInASuccessfulReplyIsRedacted)
{
    // A service (or a proxy) that answers with the request headers: the formula would go
    // into the history and onto the clipboard.
    server.route(kPath, [](const LoopbackHttpServer::Request& r) {
        return Response::json(200, reply(QStringLiteral("x^2 % Authorization: ") + QString::fromUtf8(r.header("Authorization"))));
    });
    // The second key carries outer blanks. The expected text has a single space before the
    // asterisks, so the key's leading blank must go together with the key.
    for (const QString& key : {kKey, QStringLiteral(" ") + kKey + QStringLiteral("\t")}) {
        const RecognitionResult result = run(config(key));
        ASSERT_TRUE(result.hasValue()) << result.error().localizedDescription().toStdString();
        EXPECT_EQ(result->latex, QStringLiteral("x^2 % Authorization: Bearer ***"));
        EXPECT_EQ(result->plainText, result->latex);
    }
}

// A key of a few letters (a local server's "a", "EMPTY") is no secret to take out: doing so
// would take the same letters out of every formula and every message.
TEST_F(AIEngineServer, ShortKeyLeavesTheFormulaAndTheMessageWhole)
{
    // The key "a" occurs three times in this formula; replacing it would give `\fr***c{***}{b} +
    // ***^2`.
    server.route(kPath, Response::json(200, reply(QStringLiteral("\\frac{a}{b} + a^2"))));
    const RecognitionResult result = run(config(QStringLiteral("a")));
    ASSERT_TRUE(result.hasValue()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("\\frac{a}{b} + a^2"));

    // The same rule for an error message: a five-letter key that the server quotes stays readable.
    server.route(kPath, Response::json(401, R"({"error":{"message":"Invalid API key: EMPTY"}})"));
    const RecognitionError error = errorOf(run(config(QStringLiteral("EMPTY"))));
    EXPECT_EQ(error.message, QStringLiteral(R"({"error":{"message":"Invalid API key: EMPTY"}})"));
}

// A function and not a constant, because the text is looked up in the language set at the time of
// the call.
RecognitionError oversizedReply()
{
    return RecognitionError::malformedResponse(L(QStringLiteral("服务的回复超过 8 MB，已停止接收")));
}

// A reply of `size` bytes whose first choice is all 'x'.
QByteArray hugeReply(qsizetype size)
{
    // Head and tail form valid JSON around the filler, so a refusal can be due to the size alone.
    // For an exact length, `size` must be at least that of head and tail together.
    const QByteArray head = R"({"choices":[{"message":{"content":")";
    const QByteArray tail = R"("}}]})";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(AIEngineServer, RepliesPastTheLimitAreStoppedWithAClearError)
{
    // Blanks are legal before a JSON value, so nothing in this body betrays an error early; the
    // byte count has to stop it.
    Response endless = Response::json(200, QByteArray(64 * 1024, ' '));
    endless.endless = true;
    // An error status doesn't lift the limit: the expected outcome is the size error, not a server
    // error with status 502.
    Response endlessError = Response::text(502, QByteArray(64 * 1024, 'e'));
    endlessError.endless = true;
    // The length is known from the header here, about twelve times the limit.
    Response announced = Response::json(200, hugeReply(100 * 1024 * 1024));
    Response unannounced = announced;
    // With no length in the header, the engine can notice the excess only by counting what
    // arrives.
    unannounced.withContentLength = false;

    const struct
    {
        const char* name;
        Response response;
    } cases[] = {
        {"an endless success body", endless},
        {"an endless error body", endlessError},
        {"a 100 MB answer with its length", announced},
        {"a 100 MB answer without a length", unannounced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(kPath, c.response);
        const RecognitionResult result = run(config());
        EXPECT_EQ(errorOf(result), oversizedReply()) << result.error().localizedDescription().toStdString();
        // The transfer is over, not left running in the background.
        const QDeadlineTimer deadline(10000);
        while (server.openConnections() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The loop above may also end by running out of time, so the count is checked once more.
        EXPECT_EQ(server.openConnections(), 0);
    }
    EXPECT_EQ(oversizedReply().errorDescription(),
              QStringLiteral("返回内容无法解析：服务的回复超过 8 MB，已停止接收"));
}

// The limit is inclusive: a formula of exactly that length is accepted whole, one character more
// is refused.
TEST_F(AIEngineServer, AFormulaPastTheLengthLimitIsRefused)
{
    const qsizetype limit = RecognitionEngine::maxLatexLength;
    const struct
    {
        // Even the longest case, 400000 one-byte characters, is far below the 8 MB limit on
        // replies, so the refusal comes from the formula's length and not from the size of the
        // transfer.
        qsizetype length;
        bool accepted;
    } cases[] = {{limit, true}, {limit + 1, false}, {4 * limit, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        server.route(kPath, Response::json(200, reply(QString(c.length, QLatin1Char('y')))));
        const RecognitionResult result = run(config());
        if (c.accepted) {
            ASSERT_TRUE(result.hasValue()) << result.error().localizedDescription().toStdString();
            // An accepted formula arrives uncut, not merely shortened to fit.
            EXPECT_EQ(result->latex.size(), c.length);
        } else {
            EXPECT_EQ(errorOf(result), RecognitionEngine::overlongLatex());
        }
    }
    EXPECT_EQ(RecognitionEngine::overlongLatex().errorDescription(),
              QStringLiteral("返回内容无法解析：识别结果超过 100000 个字符，未采用"));
}

// Needs no server, since the errors are built directly. Both are made after the switch of
// language, so that the detail and the phrase before it are looked up in English.
TEST(AIEngineLimits, RefusalsReadInEnglish)
{
    L10nStore::shared().set(ResolvedLanguage::en);
    EXPECT_EQ(oversizedReply().errorDescription(),
              QStringLiteral("Could not parse the response: the service's reply is larger than 8 MB; receiving stopped"));
    EXPECT_EQ(RecognitionEngine::overlongLatex().errorDescription(),
              QStringLiteral("Could not parse the response: the recognised text is longer than 100000 characters and was not used"));
    // Puts the shared language back for the tests that follow.
    L10nStore::shared().set(ResolvedLanguage::zhHans);
}

TEST_F(AIEngineServer, RedirectWithinTheOriginKeepsTheKey)
{
    // The target has the same scheme, host and port, and differs just in its path, so it counts as
    // the same origin.
    server.route(kPath, Response::redirect(307, server.baseUrl() + QStringLiteral("/v2/chat/completions")));
    server.route("/v2/chat/completions", Response::json(200, reply(QStringLiteral("y"))));
    const RecognitionResult result = run(config());
    ASSERT_TRUE(result.hasValue()) << result.error().localizedDescription().toStdString();
    EXPECT_EQ(result->latex, QStringLiteral("y"));
    ASSERT_EQ(server.requests().size(), 2);
    // Status 307 asks for the request to be repeated with its method unchanged.
    EXPECT_EQ(server.requests()[1].method, "POST");
    // The second request is the one that matters: the key must survive the hop.
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer " + kKey.toUtf8());
}

TEST_F(AIEngineServer, RedirectToAnotherOriginDoesNotReceiveTheKey)
{
    LoopbackHttpServer other; // another port: another origin
    other.route(kPath, [](const LoopbackHttpServer::Request& r) {
        // A key that arrives here gives status 500, so a leak would already show in the error
        // compared below.
        return r.hasHeader("Authorization") ? Response::json(500, "leaked") : Response::json(401, "{\"error\":\"no key\"}");
    });
    // The two statuses take different ways: 307 repeats the POST, while 302 is followed with a
    // GET. The key must be dropped in both.
    for (int status : {307, 302}) {
        SCOPED_TRACE(status);
        // Both records are emptied for each status, as the checks below expect exactly one request
        // on either server.
        server.clearRequests();
        other.clearRequests();
        server.route(kPath, Response::redirect(status, other.baseUrl() + QString::fromLatin1(kPath)));
        const RecognitionError error = errorOf(run(config()));
        EXPECT_EQ(error, RecognitionError::server(401, QStringLiteral("{\"error\":\"no key\"}")));
        ASSERT_EQ(server.requests().size(), 1);
        // The first server must have received the key; otherwise its absence on the second would
        // prove nothing.
        EXPECT_TRUE(server.requests()[0].hasHeader("Authorization"));
        ASSERT_EQ(other.requests().size(), 1);
        EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
        EXPECT_EQ(other.requests()[0].method, status == 307 ? "POST" : "GET");
    }
}

TEST_F(AIEngineServer, ConcurrentRecognitionsAreIndependent)
{
    // The reply echoes the model name, so each result shows which request it belongs to.
    server.route(kPath, [](const LoopbackHttpServer::Request& r) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        Response response = Response::json(200, reply(body.value("model").toString()));
        // Delaying one answer lets the later request overtake it, which would expose state shared
        // between the two.
        response.delayMs = body.value("model").toString() == QStringLiteral("slow") ? 200 : 0;
        return response;
    });
    AIConfiguration slow = config();
    slow.model = QStringLiteral("slow");
    AIConfiguration fast = config();
    fast.model = QStringLiteral("fast");
    // The engine is a temporary, gone at the end of this statement, so the request must carry on
    // without it.
    QFuture<RecognitionResult> a = AIEngine(slow).recognize(picture());
    // Started from a pool thread without an event loop: the request still runs.
    QFuture<RecognitionResult> b = QtConcurrent::run([fast] { return AIEngine(fast).recognize(picture()); }).result();
    // By now both requests have been started; waiting for the slow one first keeps the loop
    // running for the other as well.
    const RecognitionResult ra = awaitResult(a);
    const RecognitionResult rb = awaitResult(b);
    ASSERT_TRUE(ra.hasValue() && rb.hasValue());
    EXPECT_EQ(ra->latex, QStringLiteral("slow"));
    EXPECT_EQ(rb->latex, QStringLiteral("fast"));
}

} // namespace

namespace {

TEST_F(AIEngineServer, CancellingTheFutureStopsTheRequest)
{
    Response late = Response::json(200, reply(QStringLiteral("x")));
    // Far longer than the test waits after cancelling, so the future cannot finish because the
    // answer arrived.
    late.delayMs = 3000;
    server.route(kPath, late);
    QFuture<RecognitionResult> future = AIEngine(config()).recognize(picture());
    const QDeadlineTimer deadline(5000);
    // Cancelling before the server has the request would test a different path, so the test first
    // waits for it to arrive.
    while (server.requests().isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests().size(), 1);
    future.cancel();
    // Keeps the loop running for a while after the cancel, so that handlers triggered by it,
    // including late ones, run before the state is checked.
    const QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(future.isCanceled());
    // Cancelled alone isn't enough: whoever waits for the future needs it finished too, as
    // awaitResult does.
    EXPECT_TRUE(future.isFinished());
}

// Unlike the test before, the server answers at once and never ends, so the cancel meets a
// transfer that cannot finish by itself.
TEST_F(AIEngineServer, CancellingDuringTheBodyClosesTheConnection)
{
    Response endless = Response::json(200, QByteArray(1024, ' '));
    endless.endless = true;
    endless.chunkDelayMs = 10; // well under the limit for as long as the test lasts
    server.route(kPath, endless);
    QFuture<RecognitionResult> future = AIEngine(config()).recognize(picture());
    const QDeadlineTimer started(5000);
    while (server.openConnections() == 0 && !started.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // An open connection must be seen first, or the later count of zero would mean nothing.
    ASSERT_EQ(server.openConnections(), 1);

    future.cancel();
    const QDeadlineTimer closed(5000);
    while (server.openConnections() > 0 && !closed.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Nothing but the cancel can bring the count to zero here in time, so this shows that it
    // reaches the socket and not just the future.
    EXPECT_EQ(server.openConnections(), 0);
    EXPECT_TRUE(future.isCanceled());
}

} // namespace
