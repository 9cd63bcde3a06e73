#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A small real HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for tests of
// network clients. Responses are scripted per path; every request is recorded with its
// raw header values and body. Runs on the thread that made it: the test must spin the
// event loop (QSignalSpy::wait, QTRY_*, a QEventLoop) while the client talks to it.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request
    {
        QByteArray method;
        QByteArray target;          // path and query as sent
        QList<Header> headers;      // names as sent; values with leading blanks removed only
        QByteArray body;

        QByteArray path() const;    // target without the query
        bool hasHeader(const QByteArray& name) const;
        QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
    };

    struct Response
    {
        int status = 200;
        QByteArray reason;          // empty: the usual phrase for the status
        QList<Header> headers;
        QByteArray body;

        int delayMs = 0;            // wait before the status line
        qsizetype chunkSize = 0;    // > 0: send the body in pieces of this size ...
        int chunkDelayMs = 0;       // ... with this pause between them
        qsizetype bodyLimit = -1;   // >= 0: send only this many body bytes, then ...
        bool stallAfterLimit = false; // ... keep the connection open and silent (else close it)
        bool withContentLength = true; // Content-Length of the whole body
        bool endless = false;       // send the body again and again until the client goes away
                                    // (no Content-Length; a few MB in flight at most)

        Response& header(const QByteArray& name, const QByteArray& value);

        static Response text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain; charset=utf-8");
        static Response json(int status, const QByteArray& body);
        static Response html(int status, const QByteArray& body);
        static Response redirect(int status, const QString& location);
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    QString baseUrl() const;                       // "http://127.0.0.1:<port>"
    QUrl url(const QString& pathAndQuery) const;   // baseUrl + path

    // Responses for a path (query ignored); later calls replace earlier ones.
    void route(const QByteArray& path, const Response& response);
    void route(const QByteArray& path, Handler handler);
    // Responses for every path without a route; the default answers 404.
    void setFallback(Handler handler);

    QList<Request> requests() const { return m_requests; }
    int requestCount(const QByteArray& path) const;
    void clearRequests() { m_requests.clear(); }

    // Closes every open connection (ends stalled responses).
    void closeConnections();
    // Connections the clients have not closed yet.
    qsizetype openConnections() const { return m_buffers.size(); }

    // A port on 127.0.0.1 that nothing listens on (bound, then released).
    static quint16 unusedPort();

signals:
    void requestReceived(const LoopbackHttpServer::Request& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    void send(QTcpSocket* socket, const Response& response);
    void sendBody(QTcpSocket* socket, std::shared_ptr<Response> response, qsizetype offset, qsizetype end);

    QTcpServer* m_server = nullptr;
    QHash<QByteArray, Handler> m_routes;
    Handler m_fallback;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
