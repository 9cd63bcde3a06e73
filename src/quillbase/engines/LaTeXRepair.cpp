/*
 * Repairs the command words of LaTeX text against a vocabulary and a table of aliases. sanitize is
 * the full path: it takes the given command set or the one knownCommands builds from the token
 * list, splits words in which a command has run into the letters after it, and then replaces
 * aliases. Both steps share rewriteWords, which finds the words and leaves all other text as it
 * is. The vocabulary is cached for the whole process under a mutex, while the remaining functions
 * keep no changing state.
 */
#include "engines/LaTeXRepair.h"

#include "core/Graphemes.h"
#include "engines/TexoModelLocation.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace LaTeXRepair {

namespace {

// `i` must be below the character count, because the start of the following position is read to
// get the length.
bool isAsciiLetter(const Graphemes& g, qsizetype i)
{
    if (g.start(i + 1) - g.start(i) != 1)
        return false; // a letter with a combining mark is another character
    const char16_t c = g.text()[g.start(i)].unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Copies `text`, handing every command word to `onWord` (which appends its
// replacement) and everything else through unchanged. The pair "\\" is copied as a
// whole: its second backslash is escaped and never begins a command word, so a line
// break followed by letters ("\\o") is not mistaken for a command.
template <typename OnWord>
QString rewriteWords(const QString& text, OnWord onWord)
{
    // Without a backslash there is no command word, so the text need not be split into characters.
    if (!text.contains(u'\\'))
        return text;
    const Graphemes g(text);
    const qsizetype n = g.count();
    QString out;
    out.reserve(text.size() + 8);
    qsizetype plainFrom = 0; // first character not yet copied
    qsizetype i = 0;
    while (i < n) {
        if (!g.is(i, u'\\')) {
            ++i;
            continue;
        }
        // Flushes the plain text before this backslash. In "a\alpha\\o" that is "a"; then "\alpha"
        // goes to onWord, "\\" is copied whole, and "o" is left for the final copy.
        out += QStringView(text).mid(g.start(plainFrom), g.start(i) - g.start(plainFrom));
        if (i + 1 < n && g.is(i + 1, u'\\')) {
            out += u"\\\\";
            i += 2;
        } else {
            qsizetype end = i + 1;
            while (end < n && isAsciiLetter(g, end))
                ++end;
            // The word includes its backslash. It is the backslash alone when no ASCII letter
            // follows, as in "\{" or at the end of the text, so callbacks must handle a word of
            // length 1.
            onWord(QStringView(text).mid(g.start(i), g.start(end) - g.start(i)), out);
            i = end;
        }
        plainFrom = i;
    }
    out += QStringView(text).mid(g.start(plainFrom));
    return out;
}

} // namespace

// Keys are whole command words with their backslash, so the row for "\o" does not touch "\omega".
// No replacement is itself a key, which is why one pass is enough. Commands with an argument keep
// it: "\emph{x}" becomes "\mathit{x}".
const QHash<QString, QString>& commandAliases()
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("\\rarr"), QStringLiteral("\\rightarrow")},
        {QStringLiteral("\\larr"), QStringLiteral("\\leftarrow")},
        {QStringLiteral("\\Rarr"), QStringLiteral("\\Rightarrow")},
        {QStringLiteral("\\Larr"), QStringLiteral("\\Leftarrow")},
        {QStringLiteral("\\Harr"), QStringLiteral("\\Leftrightarrow")},
        {QStringLiteral("\\harr"), QStringLiteral("\\leftrightarrow")},
        {QStringLiteral("\\darr"), QStringLiteral("\\downarrow")},
        {QStringLiteral("\\Darr"), QStringLiteral("\\Downarrow")},
        {QStringLiteral("\\overrightharpoon"), QStringLiteral("\\overrightarrow")},
        {QStringLiteral("\\Beta"), QStringLiteral("\\mathrm{B}")},
        {QStringLiteral("\\Chi"), QStringLiteral("\\mathrm{X}")},
        {QStringLiteral("\\Nu"), QStringLiteral("\\mathrm{N}")},
        {QStringLiteral("\\Zeta"), QStringLiteral("\\mathrm{Z}")},
        {QStringLiteral("\\empty"), QStringLiteral("\\emptyset")},
        {QStringLiteral("\\infin"), QStringLiteral("\\infty")},
        {QStringLiteral("\\mathellipsis"), QStringLiteral("\\ldots")},
        {QStringLiteral("\\dag"), QStringLiteral("\\dagger")},
        {QStringLiteral("\\ddag"), QStringLiteral("\\ddagger")},
        {QStringLiteral("\\oiint"), QStringLiteral("\\iint")},
        {QStringLiteral("\\oiiint"), QStringLiteral("\\iiint")},
        {QStringLiteral("\\widecheck"), QStringLiteral("\\widehat")},
        {QStringLiteral("\\underbar"), QStringLiteral("\\underline")},
        {QStringLiteral("\\textcircled"), QStringLiteral("\\bigcirc")},
        {QStringLiteral("\\textmd"), QStringLiteral("\\mathrm")},
        {QStringLiteral("\\emph"), QStringLiteral("\\mathit")},
        {QStringLiteral("\\footnotesize"), QString()},
        {QStringLiteral("\\aa"), QStringLiteral("\\text{\u00E5}")},
        {QStringLiteral("\\AA"), QStringLiteral("\\text{\u00C5}")},
        {QStringLiteral("\\ae"), QStringLiteral("\\text{\u00E6}")},
        {QStringLiteral("\\AE"), QStringLiteral("\\text{\u00C6}")},
        {QStringLiteral("\\o"), QStringLiteral("\\text{\u00F8}")},
        {QStringLiteral("\\O"), QStringLiteral("\\text{\u00D8}")},
        {QStringLiteral("\\ss"), QStringLiteral("\\text{\u00DF}")},
        {QStringLiteral("\\i"), QStringLiteral("\\imath")},
        {QStringLiteral("\\j"), QStringLiteral("\\jmath")},
        {QStringLiteral("\\P"), QStringLiteral("\\text{\u00B6}")},
        {QStringLiteral("\\copyright"), QStringLiteral("\\text{\u00A9}")},
        {QStringLiteral("\\pounds"), QStringLiteral("\\text{\u00A3}")},
        {QStringLiteral("\\rq"), QStringLiteral("\\text{\u2019}")},
        {QStringLiteral("\\H"), QStringLiteral("\\ddot")},
    };
    return aliases;
}

QString normalizeCommands(const QString& text)
{
    const QHash<QString, QString>& aliases = commandAliases();
    return rewriteWords(text, [&](QStringView word, QString& out) {
        // A lone backslash is passed through without a lookup.
        const auto it = word.size() > 1 ? aliases.constFind(word.toString()) : aliases.constEnd();
        out += it != aliases.constEnd() ? QStringView(*it) : word;
    });
}

// Separates a known command from letters stuck to it: with "\alpha" known, "\alphax" becomes
// "\alpha x". TeX skips spaces after a command word, so the added one does not show. A word
// without a known prefix stays as it is, and an empty `known` changes nothing.
QString splitMergedCommands(const QString& text, const QSet<QString>& known)
{
    if (known.isEmpty())
        return text;
    qsizetype longestKnown = -1; // found when first needed
    return rewriteWords(text, [&](QStringView word, QString& out) {
        // A word known as a whole is kept, so "\infty" is not cut into "\in fty".
        if (word.size() == 1 || known.contains(word.toString())) {
            out += word;
            return;
        }
        // Computed at most once per call, and only if some word is not known as a whole.
        if (longestKnown < 0) {
            longestKnown = 0;
            for (const QString& k : known)
                longestKnown = std::max(longestKnown, k.size());
        }
        // Longest proper prefix first, down to the backslash alone; none longer than the
        // longest known command can match, which keeps a huge word linear.
        for (qsizetype len = std::min(word.size() - 1, longestKnown); len >= 1; --len) {
            // The longest match wins: with "\in" and "\int" both known, "\intx" becomes "\int x"
            // rather than "\in tx".
            if (known.contains(word.left(len).toString())) {
                out += word.left(len);
                out += u' ';
                out += word.mid(len);
                return;
            }
        }
        out += word;
    });
}

// Collects the tokens that begin with a backslash. One with a brace also adds the part before it,
// so "\begin{matrix}" yields itself and "\begin"; rewriteWords stops at the brace and so only ever
// looks up the short form.
QSet<QString> commandsFromTokens(const QStringList& tokens)
{
    QSet<QString> commands;
    for (const QString& token : tokens) {
        if (!token.startsWith(u'\\'))
            continue;
        commands.insert(token);
        if (const qsizetype brace = token.indexOf(u'{'); brace >= 0)
            commands.insert(token.left(brace));
    }
    return commands;
}

// The first successful read fills the cache for the rest of the process; after that `directory`
// and `read` are ignored. The lock is held while reading, so simultaneous first callers wait for
// one read. `read` must not call this function itself, since the mutex is not recursive and the
// call would deadlock.
QSet<QString> knownCommands(const std::optional<QString>& directory, const TokenReader& read)
{
    static QMutex lock;
    static std::optional<QSet<QString>> cache;
    QMutexLocker locker(&lock);
    if (cache)
        return *cache;
    const QString folder = directory ? *directory : TexoModelLocation::defaultDirectory();
    const std::optional<QStringList> tokens = read ? read(folder) : std::nullopt;
    // A failed read or an empty reader is not cached, so a later call tries again.
    if (!tokens)
        return {};
    cache = commandsFromTokens(*tokens);
    return *cache;
}

QString sanitize(const QString& text, const std::optional<QSet<QString>>& known, const TokenReader& read)
{
    // A given set bypasses both the reader and the cache. When no vocabulary can be had, the set
    // is empty: splitting does nothing, but aliases are still replaced.
    const QSet<QString> commands = known ? *known : knownCommands(std::nullopt, read);
    // Splitting comes first because aliases match whole words only: with "\rarr" known, "\rarrx"
    // becomes "\rarr x" and then "\rightarrow x". In the other order the alias would be missed.
    return normalizeCommands(splitMergedCommands(text, commands));
}

} // namespace LaTeXRepair
