#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace SafeFile {
class Stream;
}

// Downloads the missing Texo model files into TexoModelLocation::defaultDirectory(), one
// after another, from the mirror and, after one failure, from the hub. Observable from the
// settings: every property changes on the thread that owns the installer (the GUI thread)
// and announces the change with its signal.
//
// A file is written to a temporary name beside its destination and renamed into place only
// when the transfer has ended with a success status and the file has about the size the
// table gives for it, so an error page, an interrupted or a cancelled transfer never leaves
// a file that counts as installed. A file that arrived whole is then checked for what its
// name says, a graph for the inputs and outputs the engine loads it with (ModelFileCheck);
// one that fails is deleted and the transfer counts as failed, saying why. start() fetches
// the files that are missing or fail the check.
//
// Texts follow the interface language: the status line and the error message are made anew,
// in the language in force, every time they are read.
class TexoModelInstaller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    struct ModelFile
    {
        QString name;
        qint64 bytes = 0; // expected size
    };

    // The published model files in download order, with their sizes.
    static const QList<ModelFile>& files();
    // Their sum, 80,132,178 bytes.
    static qint64 totalBytes();
    // Whether a downloaded file of `size` bytes can be the file the table gives `expected`
    // bytes for: at least half of it. A mirror may serve a newer upload of the same model,
    // a little larger or smaller; another model, or a stub that merely parses, is far below.
    static bool plausibleSize(qint64 size, qint64 expected);
    // QUILLEX_MODEL_BASE_URL alone when set and not empty; otherwise the mirror, then the hub.
    // Read afresh at every use. A file's URL is base + "/" + name.
    static QStringList baseURLs();

    // With no transfer making progress for this long, the transfer fails.
    static constexpr std::chrono::milliseconds defaultStallTimeout{120'000};

    // The one installer of the process, made on first use on the GUI thread and owned by
    // the application object.
    static TexoModelInstaller& shared();

    explicit TexoModelInstaller(QObject* parent = nullptr);
    ~TexoModelInstaller() override;

    // A text made when it is read, in the language then in force.
    using Text = std::function<QString()>;
    // The status line as such a text (empty before the first run): kept, it follows a later
    // language switch.
    Text statusSource() const { return m_status; }

    bool isDownloading() const { return m_isDownloading; }
    double progress() const { return m_progress; } // 0..1; at most 0.999 until the last file is saved
    QString statusText() const { return m_status ? m_status() : QString(); }
    // The last failure, in the language in force; cleared when a run starts.
    std::optional<QString> errorMessage() const;
    QString errorMessageText() const { return errorMessage().value_or(QString()); }

    bool isInstalled() const;
    QString installedSizeText() const; // "%.0f MB", "0 MB" when nothing is there

    // Called after the last file is in place, or by start() when nothing was missing.
    void setOnComplete(std::function<void()> onComplete) { m_onComplete = std::move(onComplete); }

    // Begins downloading the files that are missing or fail their check; does nothing while
    // a download runs.
    void start();
    // Stops the transfer; "已取消". A later start() resumes at the first missing file.
    void cancel();

    // Where the run stands (for the settings and for tests).
    qint64 completedBytes() const { return m_completedBytes; }
    int baseIndex() const { return m_baseIndex; }
    QString currentName() const { return m_currentName; }

    // Replace the download bases (empty: baseURLs() again) and the stall time-out; for
    // tests and the inspection tool.
    void setBaseURLs(const QStringList& bases) { m_bases = bases; }
    void setStallTimeout(std::chrono::milliseconds timeout);
    // The files this installer fetches, with the sizes it checks them against and counts
    // progress with: files() unless replaced (tests, whose small models are not the
    // published ones). Names outside TexoModelLocation::requiredFiles() are not fetched.
    const QList<ModelFile>& expectedFiles() const { return m_files; }
    void setExpectedFiles(const QList<ModelFile>& files) { m_files = files; }

signals:
    void isDownloadingChanged(bool isDownloading);
    void progressChanged(double progress);
    void statusTextChanged(const QString& statusText);
    void errorMessageChanged();

private:

    QStringList bases() const;
    qint64 expectedBytes() const;
    QString folder() const;
    void next();
    void updateProgress();
    void onReadyRead();
    void bytesWritten();
    void onFinished(QNetworkReply* reply);
    bool writeReceived();
    bool successStatus() const;
    void checkSaved();
    void fileSaved();
    void saveFailed(const QString& reason);
    void transferFailed(Text reason);
    void dropTransfer();

    void setDownloading(bool value);
    void setProgress(double value);
    void setStatus(Text status);
    void setFailure(Text failure);

    bool m_isDownloading = false;
    double m_progress = 0;
    Text m_status;  // empty: no status yet
    Text m_failure; // empty: no failure

    std::function<void()> m_onComplete;
    QNetworkAccessManager* m_network = nullptr;
    QStringList m_queue;
    int m_baseIndex = 0;
    QString m_currentName;
    qint64 m_completedBytes = 0;
    qint64 m_currentWritten = 0;
    qint64 m_currentTotal = 0;
    int m_retryCount = 0;

    QStringList m_bases;
    QList<ModelFile> m_files;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<SafeFile::Stream> m_file;
    QTimer m_stall;
    bool m_stalled = false;
    quint64 m_checkSerial = 0; // the check of a saved file whose answer is awaited
};
