/*
 * Serves scripted HTTP answers on loopback, driven entirely by socket signals and timers on the
 * event loop. Bytes from a connection gather in m_buffers until head and body are complete; the
 * request is then recorded, announced and matched to a handler, whose response goes out through
 * send() and sendBody(). An entry in m_buffers lives from accept to disconnect, so the table also
 * serves as the list of open connections. Delayed and chunked steps use the socket as timer
 * context, so they lapse when it is deleted.
 */
#include "LoopbackHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// Consulted only when a response has no reason of its own; an unlisted status such as 418 goes out
// as "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Trailing blanks stay, so a test sees the value nearly as sent: "  a " becomes "a ".
QByteArray leftTrimmed(const QByteArray& value)
{
    qsizetype i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    return value.mid(i);
}

} // namespace

QByteArray LoopbackHttpServer::Request::path() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

bool LoopbackHttpServer::Request::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const Header& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// With duplicates the first one wins. A header sent with an empty value looks the same as an
// absent one here; hasHeader() tells them apart.
QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const Header& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// Appends without replacing, so a name added twice is sent twice. Returns the response itself so
// calls can be chained.
LoopbackHttpServer::Response& LoopbackHttpServer::Response::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::text(int status, const QByteArray& body,
                                                                const QByteArray& contentType)
{
    Response r;
    r.status = status;
    r.body = body;
    r.header("Content-Type", contentType);
    return r;
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::json(int status, const QByteArray& body)
{
    return text(status, body, "application/json");
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::html(int status, const QByteArray& body)
{
    return text(status, body, "text/html; charset=utf-8");
}

LoopbackHttpServer::Response LoopbackHttpServer::Response::redirect(int status, const QString& location)
{
    Response r = text(status, "moved");
    r.header("Location", location.toUtf8());
    return r;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    // Set before listening, so respond() has a handler for unrouted paths from the first request
    // on.
    m_fallback = [](const Request&) { return Response::text(404, "not found"); };
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void LoopbackHttpServer::route(const QByteArray& path, const Response& response)
{
    // The handler keeps its own copy, so later changes to the caller's response have no effect.
    route(path, [response](const Request&) { return response; });
}

void LoopbackHttpServer::route(const QByteArray& path, Handler handler)
{
    m_routes.insert(path, std::move(handler));
}

void LoopbackHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

// Counts complete requests only, including those the fallback answered.
int LoopbackHttpServer::requestCount(const QByteArray& path) const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [&](const Request& r) { return r.path() == path; }));
}

void LoopbackHttpServer::closeConnections()
{
    // Works on a copy of the keys: abort() emits disconnected at once, and that handler removes
    // the socket from m_buffers.
    const auto sockets = m_buffers.keys();
    for (QTcpSocket* socket : sockets)
        socket->abort();
}

quint16 LoopbackHttpServer::unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Must be read before close(), after which serverPort() returns 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void LoopbackHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deferred because this runs inside a signal of the socket itself.
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    QByteArray& buffer = it.value();
    buffer += socket->readAll();

    // The blank line ends the head. Until it arrives the bytes stay buffered and the next
    // readyRead tries again.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Skips lines without a colon or with nothing before it.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        Header h{line.left(colon), leftTrimmed(line.mid(colon + 1))};
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = h.second.trimmed().toLongLong();
        request.headers.append(h);
    }
    // The 4 is the blank-line separator: a head of 60 bytes with Content-Length 5 needs 69 bytes.
    // Without that header the length is 0 and the request ends with its head.
    if (buffer.size() < headEnd + 4 + contentLength)
        return; // body still arriving
    request.body = buffer.mid(headEnd + 4, contentLength);
    // Last use of the reference into m_buffers: a signal receiver or handler may call
    // closeConnections(), which removes the entry.
    buffer.clear();

    // Recorded before answering, so a client that has its response is already counted.
    m_requests.append(request);
    emit requestReceived(request);
    respond(socket, request);
}

// The handler runs as soon as the request is complete; delayMs postpones only the writing of its
// response.
void LoopbackHttpServer::respond(QTcpSocket* socket, const Request& request)
{
    const auto route = m_routes.constFind(request.path());
    const Response response = route != m_routes.constEnd() ? route.value()(request) : m_fallback(request);
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, socket, [this, socket, response] { send(socket, response); });
    else
        send(socket, response);
}

void LoopbackHttpServer::send(QTcpSocket* socket, const Response& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const Header& h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    // Announces the whole body even when bodyLimit cuts it: 1000 bytes limited to 300 still
    // promise 1000, so the client sees a truncated transfer.
    if (response.withContentLength && !response.endless)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    // Shared so that the timers between pieces pass on one copy of the body.
    auto shared = std::make_shared<Response>(response);
    const qsizetype end = response.bodyLimit >= 0 ? std::min(response.bodyLimit, response.body.size())
                                                  : response.body.size();
    sendBody(socket, shared, 0, end);
}

// Sends one piece and schedules the next from the new offset. Ten bytes with chunkSize 4 go out as
// 4, 4 and 2; with chunkSize 0 everything up to end goes at once.
void LoopbackHttpServer::sendBody(QTcpSocket* socket, std::shared_ptr<Response> response, qsizetype offset,
                                  qsizetype end)
{
    if (response->endless) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Above this backlog a round writes nothing, but the timer keeps running and writing
        // resumes once the client has read enough.
        if (socket->bytesToWrite() < 4 * 1024 * 1024) // the client sets the pace
            socket->write(response->body);
        QTimer::singleShot(response->chunkDelayMs, socket, [this, socket, response] { sendBody(socket, response, 0, 0); });
        return;
    }
    const qsizetype step = response->chunkSize > 0 ? response->chunkSize : end - offset;
    const qsizetype n = std::min(step, end - offset);
    if (n > 0) {
        socket->write(response->body.constData() + offset, n);
        offset += n;
    }
    if (offset < end) {
        QTimer::singleShot(response->chunkDelayMs, socket,
                           [this, socket, response, offset, end] { sendBody(socket, response, offset, end); });
        return;
    }
    // No disconnect here, so the client waits for more until it gives up or closeConnections() is
    // called.
    if (response->bodyLimit >= 0 && response->stallAfterLimit) {
        socket->flush();
        return;
    }
    // Closes only after the pending bytes are written, whereas abort() would discard them.
    socket->disconnectFromHost();
}
