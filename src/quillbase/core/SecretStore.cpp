/*
 * Keeps secrets either in the desktop keyring or in a locked in-memory table, behind one
 * interface. A keyring call first checks for a session bus, then builds a QtKeychain job and hands
 * it to runAndWait(), which turns the asynchronous job into a blocking call with a time limit. The
 * resulting Outcome is read as success, as a missing item or, through errorOf(), as a SecretError.
 * Saving an empty value becomes a removal in both stores.
 */
#include "core/SecretStore.h"

#include "core/SessionBus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

struct Outcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

// Starts the job and waits for it (at most `timeoutMs`), keeping the event loop running
// without user input. The job deletes itself when it finishes, also after a time-out, so a
// late answer of the service never reaches a dead object.
Outcome runAndWait(QKeychain::Job* job, int timeoutMs)
{
    Outcome outcome;
    QEventLoop loop;
    // Connected before start(), since a job may finish inside it. With the loop as context the
    // connection ends when this function returns, so a late finish cannot write to an outcome that
    // is gone.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorString = done->errorString();
        // Only a read job carries data, and it must be taken here, because the job deletes itself
        // after this signal.
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.data = read->binaryData();
        loop.quit();
    });
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text copy
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A quit() before exec() has no effect, so entering the loop for a job that finished inside
    // start() would wait out the whole time limit.
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!outcome.finished)
        outcome.errorString = QStringLiteral("the Secret Service did not answer in time");
    return outcome;
}

SecretError errorOf(const Outcome& outcome)
{
    using namespace QKeychain;
    SecretError::Kind kind = SecretError::Kind::failed;
    // After a time-out the error is still NoError, so the switch below takes its default branch
    // and leaves this kind in place.
    if (!outcome.finished)
        kind = SecretError::Kind::unavailable;
    switch (outcome.error) {
    case NoBackendAvailable:
    case NotImplemented:
        kind = SecretError::Kind::unavailable;
        break;
    case AccessDenied:
    case AccessDeniedByUser:
        kind = SecretError::Kind::denied;
        break;
    default:
        break;
    }
    return {kind, outcome.errorString};
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Without Stateless, a sequence cut short at the end, such as a lone byte E4, would be held
    // back for more input instead of counting as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

SecretStore& SecretStore::standard()
{
    static KeychainSecretStore store;
    return store;
}

KeychainSecretStore::KeychainSecretStore(int timeoutMs) : m_timeoutMs(timeoutMs) {}

std::optional<SecretError> KeychainSecretStore::withoutBus() const
{
    // Without a session bus the libraries behind QtKeychain would launch one.
    QString why;
    if (SessionBus::available(&why))
        return std::nullopt;
    return SecretError{SecretError::Kind::unavailable, why};
}

Expected<std::optional<QString>, SecretError> KeychainSecretStore::read(const QString& account)
{
    if (const auto error = withoutBus())
        return *error;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(service));
    job->setKey(account);
    const Outcome outcome = runAndWait(job, m_timeoutMs);
    // A missing item is a success that holds nothing. This test comes before the general one,
    // which would report EntryNotFound as a failure.
    if (outcome.finished && outcome.error == QKeychain::EntryNotFound)
        return std::optional<QString>();
    if (!outcome.finished || outcome.error != QKeychain::NoError)
        return errorOf(outcome);
    return strictUtf8(outcome.data);
}

Expected<Done, SecretError> KeychainSecretStore::save(const QString& value, const QString& account)
{
    if (value.isEmpty())
        return remove(account);
    if (const auto error = withoutBus())
        return *error;
    // The Secret Service replaces an item with the same attributes in one step.
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(service));
    job->setKey(account);
    job->setTextData(value);
    const Outcome outcome = runAndWait(job, m_timeoutMs);
    if (!outcome.finished || outcome.error != QKeychain::NoError)
        return errorOf(outcome);
    return Done{};
}

Expected<Done, SecretError> KeychainSecretStore::remove(const QString& account)
{
    // Checked before the job is made, since only a started job deletes itself.
    if (const auto error = withoutBus())
        return *error;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(service));
    job->setKey(account);
    const Outcome outcome = runAndWait(job, m_timeoutMs);
    if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
        return Done{};
    return errorOf(outcome);
}

Expected<std::optional<QString>, SecretError> MemorySecretStore::read(const QString& account)
{
    QMutexLocker lock(&m_lock);
    if (m_failure)
        return *m_failure;
    const auto it = m_items.constFind(account);
    if (it == m_items.constEnd())
        return std::optional<QString>();
    return std::optional<QString>(*it);
}

Expected<Done, SecretError> MemorySecretStore::save(const QString& value, const QString& account)
{
    // Handed on before the lock is taken: remove() locks m_lock itself and a QMutex is not
    // recursive, so locking first would deadlock.
    if (value.isEmpty())
        return remove(account);
    QMutexLocker lock(&m_lock);
    if (m_failure)
        return *m_failure;
    m_items.insert(account, value);
    return Done{};
}

Expected<Done, SecretError> MemorySecretStore::remove(const QString& account)
{
    QMutexLocker lock(&m_lock);
    if (m_failure)
        return *m_failure;
    m_items.remove(account);
    return Done{};
}

void MemorySecretStore::setFailure(std::optional<SecretError> error)
{
    // The stored items stay untouched, so clearing the failure makes them readable again.
    QMutexLocker lock(&m_lock);
    m_failure = std::move(error);
}

QHash<QString, QString> MemorySecretStore::items() const
{
    // The copy is made under the lock, and later changes to the store do not show in it.
    QMutexLocker lock(&m_lock);
    return m_items;
}
