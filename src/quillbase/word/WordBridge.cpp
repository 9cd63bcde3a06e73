/*
 * Chooses the folder for insert packages and drives Word by running scripts through the script
 * runner. Each operation follows one path: get a script with its time limit, run it, log the
 * outcome, then reduce the result to a count, a text, a flag or an error kind. insert also checks
 * beforehand that the runner's program is available, and recompileMacroDocument first copies the
 * document. The folder functions try their candidates in order and may create directories on the
 * way.
 */
#include "word/WordBridge.h"

#include "core/AppPaths.h"
#include "core/SafeFile.h"
#include "l10n/L10n.h"
#include "word/WordScripts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace WordBridge {

QString BridgeError::errorDescription() const
{
    switch (kind) {
    case Kind::scriptFailed:
        return L(QStringLiteral("插入 Word 失败：") + message);
    case Kind::emptyFormula:
        return L(QStringLiteral("公式是空的，没什么可插入的"));
    case Kind::wordNotInstalled:
        return L(QStringLiteral("没有找到 Microsoft Word，无法直接插入"));
    case Kind::permissionDenied:
        return L(QStringLiteral("没有获得控制 Word 的权限。到「系统设置 → 隐私与安全性 → 自动化」里勾选 Quillex 的 "
                                "Microsoft Word，然后再试一次。"));
    case Kind::wordBlocked:
        return L(QStringLiteral("Word 正被一个对话框挡着（授权、保存或转换提示），先把它点掉再插一次。"));
    }
    // Reached only if kind holds a value outside the enumerators. Leaving out a default label lets
    // the compiler warn when a new kind has no text.
    return {};
}

namespace {

bool usable(const QString& dir)
{
    // mkpath also succeeds for a folder that already exists, so being writable needs its own test.
    if (!QDir().mkpath(dir))
        return false;
    return QFileInfo(dir).isWritable();
}

// A folder only this user can enter: created 0700 when missing; refused when it is a
// symlink, not a directory or someone else's; its mode tightened to 0700 when looser.
bool privateFolder(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    // An existing entry is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat looks at the entry itself, so a symlink fails the directory test even when it points
    // to a directory. A plain stat would follow it.
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Only the nine permission bits are compared: 0755 is changed to 0700. This also repairs a new
    // folder whose mode a strict umask cut below 0700.
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    // The mode bits do not settle it: on a read-only file system the folder can look right and
    // still refuse writing.
    return ::access(path.constData(), W_OK | X_OK) == 0;
}

// The parent of a private folder must be ours too, or at least not writable by others.
bool trustedParent(const QString& dir)
{
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // A root-owned parent with mode 0755 passes. One that belongs to someone else with mode 1777
    // fails, since the sticky bit is not considered.
    return st.st_uid == ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QString inboxDirectory()
{
    const QString container = QDir::homePath() + QStringLiteral("/Library/Containers/com.microsoft.Word/Data");
    // Word's container itself is never created here, only folders below it. When it is missing or
    // the inner folder is not usable, control falls through to the per-user folder.
    if (QFileInfo::exists(container)) {
        const QString inside = container + QStringLiteral("/Library/Application Support/Quillex");
        if (usable(inside))
            return inside;
    }
    return privateDirectory();
}

QString privateDirectory()
{
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative path in the variable would depend on the working directory, so it is passed over,
    // as is a parent that fails the check; the cache folder is then the only candidate.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && trustedParent(runtime))
        candidates << QDir::cleanPath(runtime) + QStringLiteral("/Quillex-Word");
    const QString cache = AppPaths::cacheDir();
    // privateFolder creates a single level, so the cache folder has to exist before its subfolder
    // is tried.
    AppPaths::ensure(cache);
    candidates << cache + QStringLiteral("/Quillex-Word");

    // privateFolder creates what it tests, so the loop stops at the first folder that qualifies
    // and leaves the later ones untouched.
    for (const QString& dir : candidates) {
        if (privateFolder(dir))
            return dir;
    }
    // None qualifies: the caller's own creation or write then fails and reports.
    return candidates.last();
}

bool isWordInstalled(const ScriptRunner& runner)
{
    return runner.isAvailable();
}

bool isWordRunning()
{
    return qEnvironmentVariable("QUILLEX_WORD_RUNNING") == QLatin1String("1");
}

BridgeError errorForScriptText(const QString& errorText)
{
    // The search is a case-sensitive substring match, which is why "not authorized" is listed in
    // two spellings.
    auto containsAny = [&](std::initializer_list<const char16_t*> needles) {
        for (const char16_t* needle : needles) {
            if (errorText.contains(QString::fromUtf16(needle)))
                return true;
        }
        return false;
    };
    // Permission first: a refused Apple event may also mention a time-out.
    if (containsAny({u"-1743", u"未授权", u"not authorized", u"Not authorized", u"不允许"}))
        return BridgeError::permissionDenied();
    // The runner's own "timed out" text matches here too, so a script killed by the watchdog is
    // reported as Word being blocked.
    if (containsAny({u"-1712", u"超时", u"timed out"}))
        return BridgeError::wordBlocked();
    return BridgeError::scriptFailed(errorText);
}

qint64 documentCount(const QString& output)
{
    const QString text = output.trimmed();
    // Index of the first digit: 0 without a sign, 1 with one.
    qsizetype digits = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        digits = 1;
    // Covers both empty output and a lone sign.
    if (digits == text.size())
        return 0;
    // One stray character voids the whole text: "+3" gives 3, but "3 docs" gives 0 rather than 3.
    for (qsizetype i = digits; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits alone can still overflow: 9223372036854775808 is one past the largest value and gives
    // 0.
    return ok ? value : 0;
}

Expected<qint64, BridgeError> insert(const QString& docxPath, const ScriptRunner& runner)
{
    if (!isWordInstalled(runner))
        return BridgeError::wordNotInstalled();
    // The script brings its own time limit, and the runner derives the kill deadline from it.
    const WordScripts::Script script = WordScripts::insert(docxPath);
    log(QStringLiteral("insert 开始 → ") + docxPath + QStringLiteral("，Word 运行中=")
        + (isWordRunning() ? QStringLiteral("true") : QStringLiteral("false")));
    const ScriptResult result = runner.run(script.text, script.timeLimit);
    if (result.error) {
        log(QStringLiteral("insert 失败：") + *result.error);
        return errorForScriptText(*result.error);
    }
    // The script has already succeeded here, so output that is not a number gives a count of 0,
    // not an error.
    const qint64 count = documentCount(result.output);
    log(QStringLiteral("insert 成功，插入前文档数=") + QString::number(count));
    return count;
}

std::optional<QString> selectedFormulaLatex(const ScriptRunner& runner)
{
    const WordScripts::Script script = WordScripts::selectedFormulaLatex();
    const ScriptResult result = runner.run(script.text, script.timeLimit);
    if (result.error) {
        log(QStringLiteral("读取公式图片失败：") + *result.error);
        return std::nullopt;
    }
    const QString latex = result.output.trimmed();
    // A script that ran but found nothing and a script that failed both return nothing; only the
    // log tells them apart.
    if (latex.isEmpty()) {
        log(QStringLiteral("光标处没有 Quillex 公式图片"));
        return std::nullopt;
    }
    log(QStringLiteral("从 Word 读回公式图片的 LaTeX：") + latex);
    return latex;
}

bool runMacro(const QString& name, const ScriptRunner& runner)
{
    const WordScripts::Script script = WordScripts::runMacro(name);
    const ScriptResult result = runner.run(script.text, script.timeLimit);
    if (result.error)
        log(QStringLiteral("运行宏 ") + name + QStringLiteral(" 失败：") + *result.error);
    else
        log(QStringLiteral("运行宏 ") + name + QStringLiteral("：") + result.output.trimmed());
    return !result.error;
}

bool recompileMacroDocument(const QString& source, const QString& target, const ScriptRunner& runner)
{
    // The copy replaces whatever is at the target, a planted link included, and only once whole.
    if (const SafeFile::Written copied = SafeFile::copy(source, target); !copied) {
        log(QStringLiteral("重新编译：复制失败 ") + copied.error);
        return false;
    }
    // The script is given the target alone, so Word works on the copy and not on the source. After
    // a failed copy no script runs.
    const WordScripts::Script script = WordScripts::recompileMacroDocument(target);
    const ScriptResult result = runner.run(script.text, script.timeLimit);
    if (result.error) {
        log(QStringLiteral("重新编译失败：") + *result.error);
        return false;
    }
    log(QStringLiteral("Word 已重新保存宏文档：") + target);
    return true;
}

QString probeSelection(const ScriptRunner& runner)
{
    const WordScripts::Script script = WordScripts::probeSelection();
    const ScriptResult result = runner.run(script.text, script.timeLimit);
    if (result.error) {
        log(QStringLiteral("文档探针失败：") + *result.error);
        return QStringLiteral("probe failed: ") + *result.error;
    }
    const QString line = result.output.trimmed();
    log(QStringLiteral("文档探针：") + line);
    return line;
}

QString saveActiveDocumentCopy(const QString& path, const ScriptRunner& runner)
{
    const WordScripts::Script script = WordScripts::saveActiveDocumentCopy(path);
    const ScriptResult result = runner.run(script.text, script.timeLimit);
    // This text is for the log. On success it includes the script's output, which the caller does
    // not receive.
    const QString outcome = result.error ? *result.error
                                         : QStringLiteral("成功（原文档 ") + result.output.trimmed() + QStringLiteral("）");
    log(QStringLiteral("另存副本 → ") + path + QStringLiteral("：") + outcome);
    return result.error.value_or(QString());
}

} // namespace WordBridge
