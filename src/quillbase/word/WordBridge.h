#pragma once

#include "core/Log.h" // WordBridge::log

#include <QString>

// The Word bridge's shared pieces: its error type and the folder insert packages go to.
namespace WordBridge {

// Why talking to Word failed. The descriptions are fixed texts, never translated.
struct BridgeError
{
    enum class Kind { scriptFailed, emptyFormula, wordNotInstalled, permissionDenied, wordBlocked };

    Kind kind = Kind::scriptFailed;
    QString message; // scriptFailed only

    static BridgeError scriptFailed(const QString& message) { return {Kind::scriptFailed, message}; }
    static BridgeError emptyFormula() { return {Kind::emptyFormula, {}}; }
    static BridgeError wordNotInstalled() { return {Kind::wordNotInstalled, {}}; }
    static BridgeError permissionDenied() { return {Kind::permissionDenied, {}}; }
    static BridgeError wordBlocked() { return {Kind::wordBlocked, {}}; }

    QString errorDescription() const;

    bool operator==(const BridgeError&) const = default;
};

// The Word insert folder, computed afresh on every call: a folder inside Word's sandbox
// container when that exists and is writable, otherwise a private per-user folder
// ($XDG_RUNTIME_DIR/Quillex-Word, else the cache folder's Quillex-Word, mode 0700, ours
// and no symlink). Never a fixed name in the shared temporary folder.
QString inboxDirectory();

} // namespace WordBridge
