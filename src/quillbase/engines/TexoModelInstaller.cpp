#include "engines/TexoModelInstaller.h"

#include "core/AppPaths.h"
#include "core/FutureWatch.h"
#include "core/SafeFile.h"
#include "engines/ModelFileCheck.h"
#include "engines/TexoModelLocation.h"
#include "l10n/L10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>

namespace {

// The published Texo export: the hub, its usual mirror, and the repository folder that holds
// the files, as the hub serves raw files of the main revision.
constexpr auto kHubOrigin = "https://huggingface.co";
constexpr auto kMirrorOrigin = "https://hf-mirror.com";
constexpr auto kRepositoryFolder = "/alephpi/FormulaNet/resolve/main/onnx";

constexpr double kMegabyte = 1048576.0;

} // namespace

const QList<TexoModelInstaller::ModelFile>& TexoModelInstaller::files()
{
    static const QList<ModelFile> list = {
        {QStringLiteral("encoder_model.onnx"), 54168561},
        {QStringLiteral("decoder_model_merged.onnx"), 25946299},
        {QStringLiteral("tokenizer.json"), 17318},
    };
    return list;
}

qint64 TexoModelInstaller::totalBytes()
{
    return std::accumulate(files().begin(), files().end(), qint64(0),
                           [](qint64 sum, const ModelFile& f) { return sum + f.bytes; });
}

QStringList TexoModelInstaller::baseURLs()
{
    const QString env = qEnvironmentVariable("QUILLEX_MODEL_BASE_URL");
    if (!env.isEmpty())
        return {env};
    return {QLatin1String(kMirrorOrigin) + QLatin1String(kRepositoryFolder),
            QLatin1String(kHubOrigin) + QLatin1String(kRepositoryFolder)};
}

TexoModelInstaller& TexoModelInstaller::shared()
{
    static QPointer<TexoModelInstaller> instance;
    if (!instance)
        instance = new TexoModelInstaller(QCoreApplication::instance());
    return *instance;
}

TexoModelInstaller::TexoModelInstaller(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(defaultStallTimeout);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_stalled = true;
        m_reply->abort(); // finishes the reply: a failed transfer
    });
}

TexoModelInstaller::~TexoModelInstaller()
{
    dropTransfer();
}

void TexoModelInstaller::setStallTimeout(std::chrono::milliseconds timeout)
{
    m_stall.setInterval(timeout);
}

bool TexoModelInstaller::isInstalled() const
{
    return TexoModelLocation::isInstalled(folder());
}

QString TexoModelInstaller::installedSizeText() const
{
    const qint64 size = TexoModelLocation::sizeOnDisk(folder());
    if (size < 1)
        return QStringLiteral("0 MB");
    return QString::number(double(size) / kMegabyte, 'f', 0) + QStringLiteral(" MB");
}

QStringList TexoModelInstaller::bases() const
{
    return m_bases.isEmpty() ? baseURLs() : m_bases;
}

QString TexoModelInstaller::folder() const
{
    return TexoModelLocation::defaultDirectory();
}

void TexoModelInstaller::start()
{
    if (m_isDownloading)
        return;
    setErrorMessage(std::nullopt);
    const QString dir = folder();
    AppPaths::ensure(dir);

    // A file that is there but fails its check (a web page saved by an earlier version, a
    // damaged copy) is fetched again like a missing one.
    m_queue = TexoModelLocation::unusableFiles(dir);
    qint64 present = 0;
    for (const ModelFile& f : files()) {
        if (!m_queue.contains(f.name))
            present += f.bytes; // the table size, not the size on disk
    }
    if (m_queue.isEmpty()) {
        setStatusText(L(QStringLiteral("模型已就绪")));
        setProgress(1);
        if (m_onComplete)
            m_onComplete();
        return;
    }
    m_completedBytes = present;
    setDownloading(true);
    setProgress(0);
    next();
}

void TexoModelInstaller::cancel()
{
    dropTransfer();
    setDownloading(false);
    setStatusText(L(QStringLiteral("已取消")));
}

void TexoModelInstaller::next()
{
    if (m_queue.isEmpty()) {
        setDownloading(false);
        setProgress(1);
        setStatusText(L(QStringLiteral("模型已就绪（") + installedSizeText() + QStringLiteral("）")));
        if (m_onComplete)
            m_onComplete();
        return;
    }

    m_currentName = m_queue.takeFirst();
    m_currentWritten = 0;
    const auto known = std::find_if(files().begin(), files().end(),
                                    [&](const ModelFile& f) { return f.name == m_currentName; });
    m_currentTotal = known != files().end() ? known->bytes : 0;

    const QStringList list = bases();
    const QString base = list.value(std::min(m_baseIndex, int(list.size()) - 1));
    const QUrl url(base + QLatin1Char('/') + m_currentName, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative()) {
        setErrorMessage(L(QStringLiteral("下载地址无效")));
        setDownloading(false);
        return;
    }

    setStatusText(L(QStringLiteral("正在下载 ") + m_currentName + QStringLiteral("…")));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_stalled = false;
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &TexoModelInstaller::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    m_stall.start();
}

void TexoModelInstaller::updateProgress()
{
    const qint64 done = m_completedBytes + m_currentWritten;
    const qint64 total = totalBytes();
    const double fraction = total > 0 ? double(done) / double(total) : double(std::max<qint64>(done, 0));
    setProgress(std::min(std::max(fraction, 0.0), 0.999));
}

bool TexoModelInstaller::successStatus() const
{
    // No status at all (a file: base) is judged by the reply's error alone.
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;
    const int code = status.toInt();
    return code >= 200 && code <= 299;
}

void TexoModelInstaller::onReadyRead()
{
    if (!m_reply)
        return;
    m_stall.start();
    if (!successStatus()) {
        m_reply->readAll(); // an error page is never written
        return;
    }
    if (writeReceived())
        bytesWritten();
}

// Appends what has arrived to the temporary file; false (and the run stopped) when the
// file cannot be written.
bool TexoModelInstaller::writeReceived()
{
    if (!m_file)
        m_file = std::make_unique<SafeFile::Stream>(QDir(folder()).filePath(m_currentName));
    const QByteArray data = m_reply->readAll();
    // The first piece makes the temporary file, even an empty one.
    if (const SafeFile::Written written = m_file->append(data); !written) {
        saveFailed(written.error);
        return false;
    }
    m_currentWritten += data.size();
    return true;
}

// Qt throttles its own progress signal (nothing within the first 100 ms of a reply), so the
// count is what has been written to the file.
void TexoModelInstaller::bytesWritten()
{
    bool known = false;
    const qint64 expected = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && expected > 0)
        m_currentTotal = expected;
    updateProgress();
    // The sentence is translated once and filled: the running count never fills the lookup's cache.
    setStatusText(L10n::format(QStringLiteral("正在下载 %@（%@ / %@ MB）"), m_currentName,
                               QString::number(double(m_currentWritten) / kMegabyte, 'f', 1),
                               QString::number(double(m_currentTotal) / kMegabyte, 'f', 0)));
}

void TexoModelInstaller::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return; // cancelled or replaced
    m_stall.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!successStatus()) {
        // A non-success status is a failed transfer, never a model file.
        QString description = QStringLiteral("HTTP ") + QString::number(status.toInt());
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (!reason.isEmpty())
            description += QLatin1Char(' ') + reason;
        transferFailed(description);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        transferFailed(m_stalled ? L(QStringLiteral("请求超时")) : reply->errorString());
        return;
    }
    if (!writeReceived())
        return;
    // A full disk often shows only here, when the data is synced.
    if (const SafeFile::Written committed = m_file->commit(); !committed) {
        saveFailed(committed.error);
        return;
    }
    m_file.reset();
    m_reply = nullptr;
    checkSaved();
}

// A success status is not enough: a captive portal or a proxy answers 200 with its own page.
// The saved file is checked off the main thread; one that is not what its name says is
// deleted and counts as a failed transfer.
void TexoModelInstaller::checkSaved()
{
    const QString path = QDir(folder()).filePath(m_currentName);
    const quint64 serial = ++m_checkSerial;
    whenFinished(this, QtConcurrent::run([path] { return ModelFileCheck::isValidTexoFileCached(path); }),
                 [this, serial, path](const QFuture<bool>& done) {
                     if (serial != m_checkSerial)
                         return; // cancelled meanwhile
                     if (resultOf(done).value_or(false)) {
                         fileSaved();
                         return;
                     }
                     QFile::remove(path);
                     transferFailed(L(m_currentName + QStringLiteral(" 不是有效的模型文件，已删除")));
                 });
}

void TexoModelInstaller::fileSaved()
{
    const QFileInfo saved(QDir(folder()).filePath(m_currentName));
    m_completedBytes += saved.exists() ? saved.size() : m_currentTotal;
    m_currentWritten = 0; // now part of completedBytes: counting it twice would overstate progress
    updateProgress();
    m_retryCount = 0;
    next();
}

void TexoModelInstaller::saveFailed(const QString& description)
{
    dropTransfer();
    setErrorMessage(L(QStringLiteral("保存 ") + m_currentName + QStringLiteral(" 失败：") + description));
    setDownloading(false);
}

void TexoModelInstaller::transferFailed(const QString& description)
{
    dropTransfer();
    const int count = int(bases().size());
    if (m_baseIndex + 1 < count && m_retryCount == 0) {
        m_retryCount = 1;
        ++m_baseIndex;
        m_queue.prepend(m_currentName);
        setStatusText(L(QStringLiteral("换源重试…")));
        next();
        return;
    }
    setDownloading(false);
    setErrorMessage(L(QStringLiteral("下载失败：") + description));
    setStatusText(L(QStringLiteral("下载失败")));
}

// Stops the current transfer, if any, and discards its temporary file.
void TexoModelInstaller::dropTransfer()
{
    ++m_checkSerial; // a check under way no longer leads anywhere
    m_stall.stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_file.reset(); // uncommitted: the temporary file is removed
}

void TexoModelInstaller::setDownloading(bool value)
{
    if (m_isDownloading == value)
        return;
    m_isDownloading = value;
    emit isDownloadingChanged(value);
}

void TexoModelInstaller::setProgress(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged(value);
}

void TexoModelInstaller::setStatusText(const QString& value)
{
    if (m_statusText == value)
        return;
    m_statusText = value;
    emit statusTextChanged(value);
}

void TexoModelInstaller::setErrorMessage(const std::optional<QString>& value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    emit errorMessageChanged();
}
