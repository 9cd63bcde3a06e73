/*
 * Gets the formula in a picture from a chat-completions service and returns it as a future.
 * recognize() checks the configuration on the caller's thread, has the PNG and the JSON body built
 * on the thread pool, then creates an AIRequest on the application's thread. That object holds the
 * network manager, the deadline and the current reply, and shares the promise with the code that
 * made it. Its signal handlers collect the body, decide redirects and end in finish(), which
 * closes the promise once and schedules the object's deletion. interpretReply() turns a complete
 * 2xx body into a result or an error.
 */
#include "engines/AIEngine.h"

#include "core/Graphemes.h"
#include "core/NetworkFailure.h"
#include "core/LaTeXFences.h"
#include "l10n/L10n.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

QString joinLines(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* line : lines)
        out.append(QString::fromUtf8(line));
    return out.join(QLatin1Char('\n'));
}

// Spaces and tabs only: the key's emptiness test leaves line breaks alone.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Empty text for bytes that are not valid UTF-8.
QString utf8OrEmpty(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error too, instead of holding
    // it back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// A header value may not carry line breaks or other control characters (tab aside).
bool hasControlCharacters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t') || u == 0x7f;
    });
}

int defaultPort(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Scheme, host and port must all agree, with a missing port filled in: https with and without an
// explicit 443 match, while http and https on the same host do not.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

RecognitionResult failure(const RecognitionError& error)
{
    return EngineError(error);
}

// Builds a system message with plain text and a user message with two parts, the instruction and
// the picture. Base64 makes four characters of every three bytes, so the body is about a third
// larger than the PNG. The API key is left out on purpose: it travels only in a header, and this
// body may be posted again to another origin.
QByteArray requestBody(const AIConfiguration& config, const QString& prompt, const QString& instruction,
                       const QByteArray& png)
{
    const QString dataURL = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    const QJsonObject body{
        {QStringLiteral("model"), config.model},
        {QStringLiteral("temperature"), config.temperature},
        {QStringLiteral("messages"),
         QJsonArray{
             QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), prompt}},
             QJsonObject{
                 {QStringLiteral("role"), QStringLiteral("user")},
                 {QStringLiteral("content"),
                  QJsonArray{
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                  {QStringLiteral("text"), instruction}},
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                                  {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), dataURL}}}},
                  }},
             },
         }},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The text of the first choice, or why there is none; `quotable` is the body as an error
// may quote it (decoded, key redacted). `redact` takes the key out of the formula: a service
// that echoes the request must not put it into the history or onto the clipboard.
RecognitionResult interpretReply(const QByteArray& bytes, const QString& quotable,
                                 const std::function<QString(QString)>& redact)
{
    // A body that is not JSON, or lacks a level, gives empty values from these Qt calls, so the
    // chain needs no test in between; the condition below catches these cases together.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonArray choices = doc.object().value(QStringLiteral("choices")).toArray();
    const QJsonValue message = choices.isEmpty() ? QJsonValue() : choices.first().toObject().value(QStringLiteral("message"));
    // The quotation is cut after redaction, not before: a key split by the cut would no longer
    // match and its first part would be shown.
    if (!doc.isObject() || choices.isEmpty() || !choices.first().isObject() || !message.isObject())
        return failure(RecognitionError::malformedResponse(Graphemes::firstOf(quotable, 300)));

    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    QString text;
    if (content.isString()) {
        text = content.toString();
    } else if (content.isArray()) {
        // Content may be a list of parts: the texts "x" and "^2", with a part without text between
        // them, join to "x^2".
        for (const QJsonValue& part : content.toArray()) {
            const QJsonValue partText = part.toObject().value(QStringLiteral("text"));
            if (partText.isString())
                text += partText.toString();
        }
    }
    // Checked before any further copy is made of it.
    if (text.size() > RecognitionEngine::maxLatexLength)
        return failure(RecognitionEngine::overlongLatex());
    // Content that is missing, null or of another type has left the text empty and is reported as
    // an empty answer here.
    const QString cleaned = AIEngine::stripFences(redact(text));
    if (cleaned.isEmpty())
        return failure(RecognitionError::malformedResponse(L(QStringLiteral("模型返回了空内容"))));
    EngineOutput output;
    output.latex = cleaned;
    output.plainText = cleaned;
    output.confidence = EngineOutput::Confidence::high;
    return output;
}

RecognitionError oversizedReply()
{
    return RecognitionError::malformedResponse(L(QStringLiteral("服务的回复超过 ")
                                                 + QString::number(AIEngine::maxReplyBytes / (1024 * 1024))
                                                 + QStringLiteral(" MB，已停止接收")));
}

// One request in flight, living on the main thread until its promise is fulfilled.
class AIRequest : public QObject
{
public:
    AIRequest(std::shared_ptr<QPromise<RecognitionResult>> promise, QUrl endpoint, QByteArray body,
              QString apiKey, std::chrono::milliseconds timeout)
        : m_promise(std::move(promise)), m_endpoint(std::move(endpoint)), m_body(std::move(body)),
          m_apiKey(std::move(apiKey)), m_nam(new QNetworkAccessManager(this))
    {
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(timeout);
        connect(&m_deadline, &QTimer::timeout, this,
                [this] { finish(failure(RecognitionError::network(QStringLiteral("请求超时")))); });
        // The caller may give up on the future: stop the transfer at once.
        m_watcher.setFuture(m_promise->future());
        connect(&m_watcher, &QFutureWatcherBase::canceled, this, [this] { finish(std::nullopt); });
    }

    void start()
    {
        // One timer covers the whole exchange: send() does not restart it, so a chain of redirects
        // shares a single allowance. The picture is already encoded by now, and that time does not
        // count.
        m_deadline.start();
        send(m_endpoint, QNetworkAccessManager::PostOperation, true);
    }

private:
    void send(const QUrl& url, QNetworkAccessManager::Operation operation, bool withKey)
    {
        QNetworkRequest request(url);
        // Redirects within the configured origin carry the key; any other is decided in
        // onRedirected. Without the key, Qt's own safe policy is enough.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             withKey ? QNetworkRequest::UserVerifiedRedirectPolicy
                                     : QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(10);
        if (withKey)
            request.setRawHeader("Authorization", "Bearer " + m_apiKey.toUtf8());

        QNetworkReply* reply = nullptr;
        if (operation == QNetworkAccessManager::PostOperation) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            reply = m_nam->post(request, m_body);
        } else {
            reply = m_nam->get(request);
        }
        m_reply = reply;
        m_received.clear();
        // Each lambda carries its own reply, so a handler can compare it with m_reply and ignore
        // one that has been replaced.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onMetaData(reply); });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
        connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) { onRedirected(reply, target); });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    }

    // A declared length past the limit fails before anything is read.
    void onMetaData(QNetworkReply* reply)
    {
        if (reply != m_reply || m_done)
            return;
        // This stays false when the service declares no length, as with a chunked reply; the count
        // in onReadyRead() then enforces the limit alone.
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > AIEngine::maxReplyBytes)
            finish(failure(oversizedReply()));
    }

    // The body is taken as it arrives, so the network stack never holds more than the limit.
    void onReadyRead(QNetworkReply* reply)
    {
        if (reply != m_reply || m_done)
            return;
        // Filling the limit exactly is allowed: with 8,388,600 bytes received, 8 more pass, and 9
        // end the request before they are copied.
        const qint64 room = AIEngine::maxReplyBytes - m_received.size();
        if (reply->bytesAvailable() > room) {
            finish(failure(oversizedReply()));
            return;
        }
        m_received += reply->readAll();
    }

    // For a request with the key, Qt waits for redirectAllowed(), which leaves the decision here:
    // go on within the origin, fail, or end this reply and let onFinished() send a new request
    // without the Authorization header. The target is compared with the configured address, not
    // with the last one visited.
    void onRedirected(QNetworkReply* reply, const QUrl& target)
    {
        if (reply != m_reply)
            return;
        if (sameOrigin(target, m_endpoint)) {
            m_received.clear(); // the redirect's own page is not the answer
            emit reply->redirectAllowed();
            return;
        }
        // Leaving the configured origin: never with the key, never from HTTPS to HTTP.
        const bool downgrade = m_endpoint.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https");
        if (downgrade) {
            finish(failure(RecognitionError::network(L(QStringLiteral("拒绝从 HTTPS 重定向到 HTTP")))));
            return;
        }
        // 307 and 308 require the method to be kept, so the body is posted again; after any other
        // status, such as 302, the new request is a GET without a body.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_hop = Hop{target, (status == 307 || status == 308) ? QNetworkAccessManager::PostOperation
                                                             : QNetworkAccessManager::GetOperation};
        // m_hop has to be set by now: abort() emits finished(), and onFinished() tells this
        // planned end from a real failure by m_hop.
        reply->abort();
    }

    void onFinished(QNetworkReply* reply)
    {
        reply->deleteLater();
        if (reply != m_reply || m_done)
            return;
        onReadyRead(reply); // what arrived with the end of the transfer
        if (m_done)
            return;
        m_reply = nullptr;
        if (m_hop) {
            // Copied out, because reset() destroys the stored value while send() still needs it.
            const Hop hop = *m_hop;
            m_hop.reset();
            send(hop.target, hop.operation, false);
            return;
        }

        // The HTTP status comes first: Qt reports 4xx and 5xx as reply errors too.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer arrived, for example after a refused connection or a
        // failed name lookup.
        if (!status.isValid()) {
            finish(failure(RecognitionError::network(NetworkFailure::source(reply->error(), reply->url().host()))));
            return;
        }
        const int code = status.toInt();
        const QByteArray body = std::exchange(m_received, {});
        if (code < 200 || code > 299) {
            finish(failure(RecognitionError::server(code, Graphemes::firstOf(redact(utf8OrEmpty(body)), 400))));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            // A success status whose body did not arrive whole.
            finish(failure(RecognitionError::network(NetworkFailure::source(reply->error(), reply->url().host()))));
            return;
        }
        finish(interpretReply(body, redact(utf8OrEmpty(body)), [this](QString text) { return redact(std::move(text)); }));
    }

    // A server or the network stack may echo the key back. A key of a few characters is no
    // secret a service hands out ("EMPTY", "ollama"), and taking it out would garble the text
    // around it: every "a" of a formula for the key "a".
    QString redact(QString text) const
    {
        // The key is sent as configured, outer blanks included, but may come back without them, so
        // both forms are replaced. The untrimmed one goes first, or its blanks would remain around
        // the stars. Each form is measured by itself: eight characters are replaced, seven are
        // not.
        for (const QString& key : {m_apiKey, trimBlanks(m_apiKey)}) {
            if (key.size() >= AIEngine::shortestRedactedKey)
                text.replace(key, QStringLiteral("***"));
        }
        return text;
    }

    // The single exit for timeout, cancellation, failure and success; the first call wins and
    // later ones do nothing. An empty `result` means the caller cancelled: the promise is closed
    // without a value.
    void finish(std::optional<RecognitionResult> result)
    {
        if (m_done)
            return;
        // Set before abort(), whose finished() signal could otherwise re-enter the handlers and
        // report the abort as a network failure.
        m_done = true;
        m_deadline.stop();
        if (QNetworkReply* reply = m_reply) {
            m_reply = nullptr;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        if (result)
            m_promise->addResult(*result);
        m_promise->finish();
        // Deferred, since this often runs inside a signal of the timer, the watcher or a reply,
        // and these go down with the object.
        deleteLater();
    }

    struct Hop
    {
        QUrl target;
        QNetworkAccessManager::Operation operation;
    };

    std::shared_ptr<QPromise<RecognitionResult>> m_promise;
    // Redirects do not change this address; it remains the measure for sameOrigin().
    QUrl m_endpoint;
    QByteArray m_body;
    QString m_apiKey;
    QByteArray m_received; // the reply body so far
    QNetworkAccessManager* m_nam;
    // The current reply, null between two requests and after finish().
    QPointer<QNetworkReply> m_reply;
    std::optional<Hop> m_hop;
    QTimer m_deadline;
    QFutureWatcher<RecognitionResult> m_watcher;
    bool m_done = false;
};

QFuture<RecognitionResult> failed(const RecognitionError& error)
{
    return QtFuture::makeReadyFuture(failure(error));
}

} // namespace

AIEngine::AIEngine(AIConfiguration config) : AIEngine(std::move(config), defaultSystemPrompt()) {}

AIEngine::AIEngine(AIConfiguration config, QString prompt) : m_config(std::move(config)), m_prompt(std::move(prompt)) {}

const QString& AIEngine::defaultSystemPrompt()
{
    static const QString prompt = joinLines({
        R"P(你是一个专业的数学公式 OCR 引擎。用户会给你一张图片，请把其中的数学内容转写为 LaTeX。)P",
        R"P()P",
        R"P(严格遵守以下输出规则：)P",
        R"P(1. 只输出 LaTeX 代码本身，不要任何解释、不要 Markdown 代码块、不要 $ 或 \[ \] 定界符。)P",
        R"P(2. 使用标准 LaTeX 数学命令（\frac、\sqrt、\sum、\int、\begin{pmatrix} 等），不要使用无法编译的自定义宏。)P",
        R"P(3. 若图片中有多行公式，用 \begin{aligned} ... \end{aligned} 组织，行间用 \\ 分隔，对齐点用 &。)P",
        R"P(4. 若公式中混有中文或英文说明文字，用 \text{...} 包裹。)P",
        R"P(5. 若图片里根本没有公式（只有普通文字），直接输出这些文字，不要包 \text。)P",
        R"P(6. 不要擅自补全或推导，忠实原图。看不清的符号按最接近的常见符号处理。)P",
        R"P()P",
        R"P(示例输入：一张写着 ∫₀^∞ e^{-x²} dx = √π/2 的图片)P",
        R"P(示例输出：\int_{0}^{\infty} e^{-x^{2}}\,dx = \frac{\sqrt{\pi}}{2})P",
    });
    return prompt;
}

const QString& AIEngine::handwritingSystemPrompt()
{
    static const QString prompt = joinLines({
        R"P(你是一个专业的数学手写公式识别引擎。用户会在白底上手写一条数学公式，笔画可能不够工整。请把它忠实转写为 LaTeX。)P",
        R"P()P",
        R"P(严格遵守以下输出规则：)P",
        R"P(1. 只输出 LaTeX 代码本身，不要解释、不要 Markdown 代码块、不要 $ 或 \[ \] 定界符。)P",
        R"P(2. 按手写位置判断结构：分子写在横线上方、分母在下方就是 \frac；根号盖住的范围就是 \sqrt{...}；贴在右上/右下的是上标/下标。)P",
        R"P(3. 手写常见歧义按上下文判断：两条短横可能是等号，一条长横可能是减号或分数线；拉长的竖线可能是括号或绝对值。选最符合数学语义的一种。)P",
        R"P(4. 使用标准 LaTeX 命令（\frac、\sqrt、\sum、\int、\begin{pmatrix} 等），不要自造宏。)P",
        R"P(5. 多行内容用 \begin{aligned} ... \end{aligned}，行间用 \\，对齐点用 &。)P",
        R"P(6. 混有中文或英文说明时用 \text{...} 包裹。)P",
        R"P(7. 看不清的符号按最接近的常见符号处理，不要输出任何说明、猜测或置信度。)P",
        R"P()P",
        R"P(示例：手写的 “x² + 1/2 = √5” 输出为 x^{2} + \frac{1}{2} = \sqrt{5})P",
    });
    return prompt;
}

QString AIEngine::displayName() const
{
    return L(QStringLiteral("AI 高精度"));
}

// Configuration errors come back as finished futures, tested in the order key, address, control
// characters, and the first one found is reported. Both lambdas capture copies and never `this`,
// so the engine may be destroyed while a recognition is still running.
QFuture<RecognitionResult> AIEngine::recognize(const QImage& image) const
{
    // A key of blanks counts as missing; a lone line break does not, and is left to the control
    // character test.
    if (trimBlanks(m_config.apiKey).isEmpty())
        return failed(RecognitionError::missingAPIKey());
    const std::optional<QUrl> url = endpoint(m_config.baseURL);
    if (!url)
        return failed(RecognitionError::badConfiguration(L(QStringLiteral("Base URL 不是合法地址：") + m_config.baseURL)));
    // A line break in the key would split the Authorization header.
    if (hasControlCharacters(m_config.apiKey))
        return failed(RecognitionError::badConfiguration(L(QStringLiteral("API Key 含有换行等控制字符"))));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) // the request needs the main thread's event loop
        return failed(RecognitionError::network(QStringLiteral("no QCoreApplication")));

    auto promise = std::make_shared<QPromise<RecognitionResult>>();
    promise->start();
    QFuture<RecognitionResult> future = promise->future();

    const QString instruction = L(QStringLiteral("请把这张图里的公式转成 LaTeX。")) + m_config.extraPrompt;
    const AIConfiguration config = m_config;
    const QString prompt = m_prompt;
    const std::chrono::milliseconds timeout = m_timeout;
    const QUrl target = *url;

    // Encoding a large screen capture takes a while: keep it off the caller's thread.
    QtConcurrent::run([image, config, prompt, instruction]() -> std::optional<QByteArray> {
        const std::optional<QByteArray> png = pngData(image);
        if (!png)
            return std::nullopt;
        return requestBody(config, prompt, instruction, *png);
    }).then(app, [promise, target, config, timeout](const std::optional<QByteArray>& body) {
        // The `app` context brings this part to the application's thread, where AIRequest needs an
        // event loop for its timer and network signals. Encoding is not interrupted, so a
        // cancellation made meanwhile is first noticed here.
        if (promise->isCanceled()) { // the caller gave up while the picture was encoded
            promise->finish();
            return;
        }
        if (!body) {
            promise->addResult(failure(RecognitionError::emptyImage()));
            promise->finish();
            return;
        }
        auto* request = new AIRequest(promise, target, *body, config.apiKey, timeout);
        // Owned by the application, so a request still open at shutdown is destroyed with it;
        // normally finish() deletes it earlier.
        request->setParent(QCoreApplication::instance());
        request->start();
    });
    return future;
}

// Takes a base address or the full path: one ending in "/v1/" loses the slash and then ends in
// "/v1/chat/completions", while one already ending in "/chat/completions" is not extended.
std::optional<QUrl> AIEngine::endpoint(const QString& baseURL)
{
    QString text = baseURL.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (!text.endsWith(QLatin1String("/chat/completions")))
        text += QLatin1String("/chat/completions");
    // Strict parsing refuses badly encoded input that the tolerant mode would try to repair, so a
    // typing mistake surfaces as a configuration error.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // QUrl stores the scheme in lower case, so "HTTPS" as typed passes as well.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

// Uses nothing of an engine object, since recognize() calls it on a pool thread.
std::optional<QByteArray> AIEngine::pngData(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

QString AIEngine::stripFences(const QString& text)
{
    return LaTeXFences::strip(text);
}
