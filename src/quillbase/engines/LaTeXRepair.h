#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Repairs of command names in a local model's LaTeX: aliases the typesetter does not know
// become standard commands, and a command run together with the letters after it is
// split at the longest known command. A command word is a backslash and the longest run
// of ASCII letters after it (a letter that combines with what follows ends the run).
// The text operations are pure and safe on any thread.
namespace LaTeXRepair {

// Command word to replacement, e.g. "\rarr" -> "\rightarrow", "\o" -> "\text{ø}".
const QHash<QString, QString>& commandAliases();

// Replaces every command word that is an alias; replacements are not scanned again.
QString normalizeCommands(const QString& text);

// Splits every command word missing from `known` into its longest known prefix, one
// space and the remaining letters; unchanged when `known` is empty.
QString splitMergedCommands(const QString& text, const QSet<QString>& known);

// Reads the token texts of the fast engine's tokenizer in a folder, or nothing when the
// file cannot be read. The Texo engine supplies it (its vocabulary loader).
using TokenReader = std::function<std::optional<QStringList>(const QString& directory)>;

// Every token that starts with a backslash, and for one holding "{" also its part before
// the first "{" ("\mathrm{" adds "\mathrm{" and "\mathrm").
QSet<QString> commandsFromTokens(const QStringList& tokens);

// The known commands of the fast engine's tokenizer in `directory` (the Texo model folder
// when absent), loaded once per process: after the first successful read the cached set
// is returned whatever folder is asked for. A failed read gives the empty set and caches
// nothing, so a later call tries again. Never fails; the cache is guarded by a lock.
QSet<QString> knownCommands(const std::optional<QString>& directory, const TokenReader& read);

// splitMergedCommands with `known`, or with knownCommands(no folder, read) when `known`
// is absent, then normalizeCommands.
QString sanitize(const QString& text, const std::optional<QSet<QString>>& known, const TokenReader& read);

} // namespace LaTeXRepair
