#pragma once

#include <QNetworkReply>
#include <QString>

// Why a transfer failed, in this program's words: Qt's own texts stay English in every
// interface language. The texts are Chinese sources for L(), so that whoever keeps one shows
// it in the language in force when it is read. Shared by the model downloader and the AI
// engine.
namespace NetworkFailure {

// A failure of the connection itself (no HTTP answer, or an answer cut short) with the
// server `host`.
QString source(QNetworkReply::NetworkError error, const QString& host);

// An HTTP status that is not a success, with the server's own reason phrase (may be empty)
// beside the program's words: "服务器上没有这个文件（HTTP 404 Not Found）".
QString httpSource(int status, const QString& reasonPhrase);

} // namespace NetworkFailure
