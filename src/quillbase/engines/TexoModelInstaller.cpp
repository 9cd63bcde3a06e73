#include "engines/TexoModelInstaller.h"

#include "core/AppPaths.h"
#include "core/FutureWatch.h"
#include "core/NetworkFailure.h"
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
constexpr double kKilobyte = 1024.0;

// A size in the units of the download line: "65 B", "17 KB", "52 MB".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / kKilobyte, 'f', 0) + QStringLiteral(" KB");
    return QString::number(double(bytes) / kMegabyte, 'f', 0) + QStringLiteral(" MB");
}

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

bool TexoModelInstaller::plausibleSize(qint64 size, qint64 expected)
{
    return size >= 0 && size >= expected - expected / 2;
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
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_files(files())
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

qint64 TexoModelInstaller::expectedBytes() const
{
    return std::accumulate(m_files.begin(), m_files.end(), qint64(0),
                           [](qint64 sum, const ModelFile& f) { return sum + f.bytes; });
}

std::optional<QString> TexoModelInstaller::errorMessage() const
{
    if (!m_failure)
        return std::nullopt;
    return m_failure();
}

QString TexoModelInstaller::folder() const
{
    return TexoModelLocation::defaultDirectory();
}

void TexoModelInstaller::start()
{
    if (m_isDownloading)
        return;
    setFailure({});
    const QString dir = folder();
    AppPaths::ensure(dir);

    // A file that is there but fails its check (a web page saved by an earlier version, a
    // damaged copy) is fetched again like a missing one.
    m_queue = TexoModelLocation::unusableFiles(dir);
    qint64 present = 0;
    for (const ModelFile& f : std::as_const(m_files)) {
        if (!m_queue.contains(f.name))
            present += f.bytes; // the table size, not the size on disk
    }
    if (m_queue.isEmpty()) {
        setStatus([] { return L(QStringLiteral("模型已就绪")); });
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
    setStatus([] { return L(QStringLiteral("已取消")); });
}

void TexoModelInstaller::next()
{
    if (m_queue.isEmpty()) {
        setDownloading(false);
        setProgress(1);
        setStatus([size = installedSizeText()] { return L(QStringLiteral("模型已就绪（") + size + QStringLiteral("）")); });
        if (m_onComplete)
            m_onComplete();
        return;
    }

    m_currentName = m_queue.takeFirst();
    m_currentWritten = 0;
    const auto known = std::find_if(m_files.cbegin(), m_files.cend(),
                                    [&](const ModelFile& f) { return f.name == m_currentName; });
    m_currentTotal = known != m_files.cend() ? known->bytes : 0;

    const QStringList list = bases();
    const QString base = list.value(std::min(m_baseIndex, int(list.size()) - 1));
    const QUrl url(base + QLatin1Char('/') + m_currentName, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.isRelative()) {
        setFailure([] { return L(QStringLiteral("下载地址无效")); });
        setDownloading(false);
        return;
    }

    setStatus([name = m_currentName] { return L(QStringLiteral("正在下载 ") + name + QStringLiteral("…")); });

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
    const qint64 total = expectedBytes();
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
    // The sentence is translated when it is read and filled: the running count never fills
    // the lookup's cache. A file under a megabyte (the tokenizer) is counted in kilobytes, or
    // it would read 0.0 / 0 MB from start to end.
    const QString name = m_currentName;
    if (std::max(m_currentTotal, m_currentWritten) < 1048576) {
        const QString done = QString::number(double(m_currentWritten) / kKilobyte, 'f', 0);
        const QString total = QString::number(double(m_currentTotal) / kKilobyte, 'f', 0);
        setStatus([name, done, total] { return L10n::format(QStringLiteral("正在下载 %@（%@ / %@ KB）"), name, done, total); });
        return;
    }
    const QString done = QString::number(double(m_currentWritten) / kMegabyte, 'f', 1);
    const QString total = QString::number(double(m_currentTotal) / kMegabyte, 'f', 0);
    setStatus([name, done, total] { return L10n::format(QStringLiteral("正在下载 %@（%@ / %@ MB）"), name, done, total); });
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
        const QString description = NetworkFailure::httpSource(
            status.toInt(), reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        transferFailed([description] { return L(description); });
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const QString description = m_stalled ? QStringLiteral("请求超时")
                                              : NetworkFailure::source(reply->error(), reply->url().host());
        transferFailed([description] { return L(description); });
        return;
    }
    if (!writeReceived())
        return;
    // A file far smaller than the table says is not the model, whatever it parses as; it
    // is never put in place.
    const auto known = std::find_if(m_files.cbegin(), m_files.cend(),
                                    [&](const ModelFile& f) { return f.name == m_currentName; });
    if (known != m_files.cend() && !plausibleSize(m_file->size(), known->bytes)) {
        const QString name = m_currentName;
        const qint64 size = m_file->size();
        const qint64 expected = known->bytes;
        transferFailed([name, size, expected] {
            return L(name + QStringLiteral(" 不是快速识别的模型（")
                     + L(QStringLiteral("只有 ") + sizeText(size) + QStringLiteral("，应约 ") + sizeText(expected))
                     + QStringLiteral("），已删除"));
        });
        return;
    }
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
    using Verdict = ModelFileCheck::Verdict;
    whenFinished(this, QtConcurrent::run([path] { return ModelFileCheck::checkTexoFileCached(path); }),
                 [this, serial, path](const QFuture<Verdict>& done) {
                     if (serial != m_checkSerial)
                         return; // cancelled meanwhile
                     const Verdict verdict = resultOf(done).value_or(Verdict{Verdict::Kind::missing, {}});
                     if (verdict) {
                         fileSaved();
                         return;
                     }
                     QFile::remove(path);
                     const QString name = m_currentName;
                     transferFailed([name, verdict] {
                         return TexoModelLocation::whyNotTheModel(name, verdict, QStringLiteral("，已删除"));
                     });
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

void TexoModelInstaller::saveFailed(const QString& reason)
{
    dropTransfer();
    // The writer's reason comes in the language in force; kept as its source, it follows a
    // later switch too.
    const QString name = m_currentName;
    const QString source = L10n::source(reason);
    setFailure([name, source] { return L(QStringLiteral("保存 ") + name + QStringLiteral(" 失败：") + L(source)); });
    setDownloading(false);
}

void TexoModelInstaller::transferFailed(Text reason)
{
    dropTransfer();
    const int count = int(bases().size());
    if (m_baseIndex + 1 < count && m_retryCount == 0) {
        m_retryCount = 1;
        ++m_baseIndex;
        m_queue.prepend(m_currentName);
        setStatus([] { return L(QStringLiteral("换源重试…")); });
        next();
        return;
    }
    // The failure first: whoever sees the run end finds why.
    setFailure([reason] { return L(QStringLiteral("下载失败：") + reason()); });
    setDownloading(false);
    setStatus([] { return L(QStringLiteral("下载失败")); });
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

void TexoModelInstaller::setStatus(Text status)
{
    const QString before = statusText();
    m_status = std::move(status);
    if (const QString now = statusText(); now != before)
        emit statusTextChanged(now);
}

// Every failure is announced, also one that reads as the last did: a retry that failed again
// is news.
void TexoModelInstaller::setFailure(Text failure)
{
    if (!m_failure && !failure)
        return;
    m_failure = std::move(failure);
    emit errorMessageChanged();
}
