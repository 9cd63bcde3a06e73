#pragma once

#include "core/Expected.h"
#include "core/Log.h" // WordBridge::log
#include "word/ScriptRunner.h"

#include <QString>

#include <optional>

// Talking to Word: the error type, the folder insert packages go to, and the operations
// that run a script through the script runner. The operations keep no state, block their
// caller until the script ends (at most its time limit plus the runner's grace) and may be
// called from any thread; each writes its outcome to the diagnostic log.
namespace WordBridge {

inline constexpr QLatin1StringView wordBundleIdentifier{"com.microsoft.Word"};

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

// That private per-user folder alone, whether or not Word's container exists: for files of
// the developer operations that must not sit under a fixed name in a shared folder.
QString privateDirectory();

// Word can be driven: the runner's program can be started.
bool isWordInstalled(const ScriptRunner& runner = ScriptRunner());
// Word runs: QUILLEX_WORD_RUNNING is "1".
bool isWordRunning();

// The case a failed script's error text stands for: permission texts first, then time-outs,
// else scriptFailed with the text unchanged.
BridgeError errorForScriptText(const QString& errorText);
// The whole output, trimmed, as a decimal 64-bit integer (optional sign); anything else is 0.
qint64 documentCount(const QString& output);

// Inserts the .docx at Word's selection; the number of documents open before (0: Word had
// none and made one). Fails with wordNotInstalled before any script runs.
Expected<qint64, BridgeError> insert(const QString& docxPath, const ScriptRunner& runner = ScriptRunner());
// The LaTeX behind the formula picture at Word's selection or cursor, trimmed; nothing when
// there is none or the script failed.
std::optional<QString> selectedFormulaLatex(const ScriptRunner& runner = ScriptRunner());

// Developer operations of the launch hooks.
bool runMacro(const QString& name, const ScriptRunner& runner = ScriptRunner());
// Copies the macro document to `target` (replacing it) and has Word open, save and close it.
bool recompileMacroDocument(const QString& source, const QString& target, const ScriptRunner& runner = ScriptRunner());
// "docs=N inline=M |#1[alt] ..." or "probe failed: " and the error.
QString probeSelection(const ScriptRunner& runner = ScriptRunner());
// The error text, or "" on success.
QString saveActiveDocumentCopy(const QString& path, const ScriptRunner& runner = ScriptRunner());

} // namespace WordBridge
