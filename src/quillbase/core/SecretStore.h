#pragma once

#include "core/Expected.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// Why the secret store could not do what was asked.
struct SecretError
{
    enum class Kind {
        unavailable,  // no Secret Service (no session bus, no keyring daemon)
        denied,       // the user or the service refused (a locked keyring, a dismissed prompt)
        failed,       // anything else
    };
    Kind kind = Kind::failed;
    QString message; // the backend's own text, for the log; never holds the secret

    bool operator==(const SecretError&) const = default;
};

// The place where secrets live: the AI service key. Items are identified by the service
// "com.velden.quillex" and an account name and hold UTF-8 text. There is no fallback to a
// file: a store that is unavailable reports it, and the caller keeps the value in memory.
class SecretStore
{
public:
    static constexpr const char* service = "com.velden.quillex";

    virtual ~SecretStore() = default;

    // The stored text; nothing when there is no item (or its bytes are not UTF-8).
    virtual Expected<std::optional<QString>, SecretError> read(const QString& account) = 0;
    // Stores `value`, replacing an older item in one step: when it fails, the old item stays.
    // An empty value removes the item instead.
    virtual Expected<Done, SecretError> save(const QString& value, const QString& account) = 0;
    // Removes the item; removing a missing item succeeds.
    virtual Expected<Done, SecretError> remove(const QString& account) = 0;
    // Whether a call may wait on another process: such calls belong off the main thread.
    virtual bool mayWait() const { return true; }

    // The process-wide store over the Secret Service.
    static SecretStore& standard();
};

// The Secret Service (gnome-keyring, KWallet ...) through QtKeychain. The calls wait for the
// service, running an event loop of the calling thread (user input excluded) while they
// wait: call them off the main thread. Without a session bus (none in the environment or
// at $XDG_RUNTIME_DIR/bus, or one that does not answer) every call fails as unavailable at
// once: no bus is ever launched for it. Any thread.
class KeychainSecretStore final : public SecretStore
{
public:
    // `timeoutMs` bounds every call: a service that never answers counts as unavailable.
    // A healthy keyring answers within milliseconds; quitting waits for a pending write.
    explicit KeychainSecretStore(int timeoutMs = 10000);

    Expected<std::optional<QString>, SecretError> read(const QString& account) override;
    Expected<Done, SecretError> save(const QString& value, const QString& account) override;
    Expected<Done, SecretError> remove(const QString& account) override;

private:
    std::optional<SecretError> withoutBus() const;

    int m_timeoutMs;
};

// Secrets in memory, for tests. It can be told to fail, to act out a missing service.
class MemorySecretStore final : public SecretStore
{
public:
    Expected<std::optional<QString>, SecretError> read(const QString& account) override;
    Expected<Done, SecretError> save(const QString& value, const QString& account) override;
    Expected<Done, SecretError> remove(const QString& account) override;
    bool mayWait() const override { return false; }

    // Every later call fails with this error (nothing: work normally again).
    void setFailure(std::optional<SecretError> error);
    QHash<QString, QString> items() const;

private:
    mutable QMutex m_lock;
    QHash<QString, QString> m_items;
    std::optional<SecretError> m_failure;
};
