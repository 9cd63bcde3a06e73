/*
 * Turns a failed transfer into a Chinese source text by one of two paths: source() works from a Qt
 * network error code, httpSource() from an HTTP status and its phrase. Both choose the wording
 * from the code alone and then join in the variable parts. Neither keeps any state, and both end
 * in a general text, so an unlisted code still gives a message that carries its number.
 */
#include "core/NetworkFailure.h"

namespace NetworkFailure {

QString source(QNetworkReply::NetworkError error, const QString& host)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return host + QStringLiteral(" 拒绝了连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器 ") + host;
    case QNetworkReply::RemoteHostClosedError:
        return host + QStringLiteral(" 中途断开了连接");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("请求超时");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("与 ") + host + QStringLiteral(" 的安全连接没有建立");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("网络暂时不可用");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("拒绝从 HTTPS 重定向到 HTTP");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("重定向次数过多");
    case QNetworkReply::ContentNotFoundError:
        return QStringLiteral("找不到文件");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("请求已取消");
    default:
        break;
    }
    // Qt numbers its proxy errors as one block, so a range test covers them without a case for
    // each.
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        return QStringLiteral("代理服务器出错");
    return QStringLiteral("网络错误（代码 ") + QString::number(int(error)) + QStringLiteral("）");
}

QString httpSource(int status, const QString& reasonPhrase)
{
    // Particular statuses come before the 5xx range; whatever matches nothing, such as 400, takes
    // the last wording.
    QString what;
    if (status == 404 || status == 410)
        what = QStringLiteral("服务器上没有这个文件");
    else if (status == 401 || status == 403)
        what = QStringLiteral("服务器拒绝了访问");
    else if (status == 429)
        what = QStringLiteral("服务器正忙，请稍后再试");
    else if (status >= 500 && status <= 599)
        what = QStringLiteral("服务器出错");
    else
        what = QStringLiteral("服务器没有给出文件");
    // The phrase is the server's: kept as it came, but only as one short line.
    QString phrase = reasonPhrase.simplified().left(80);
    QString code = QString::number(status);
    // The space is added only along with a phrase: 503 with an empty one ends in （HTTP 503）.
    if (!phrase.isEmpty())
        code += QLatin1Char(' ') + phrase;
    return what + QStringLiteral("（HTTP ") + code + QStringLiteral("）");
}

} // namespace NetworkFailure
