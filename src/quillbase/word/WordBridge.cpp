#include "word/WordBridge.h"

#include "core/AppPaths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace WordBridge {

QString BridgeError::errorDescription() const
{
    switch (kind) {
    case Kind::scriptFailed:
        return QStringLiteral("插入 Word 失败：") + message;
    case Kind::emptyFormula:
        return QStringLiteral("公式是空的，没什么可插入的");
    case Kind::wordNotInstalled:
        return QStringLiteral("没有找到 Microsoft Word，无法直接插入");
    case Kind::permissionDenied:
        return QStringLiteral("没有获得控制 Word 的权限。到「系统设置 → 隐私与安全性 → 自动化」里勾选 Quillex 的 "
                              "Microsoft Word，然后再试一次。");
    case Kind::wordBlocked:
        return QStringLiteral("Word 正被一个对话框挡着（授权、保存或转换提示），先把它点掉再插一次。");
    }
    return {};
}

namespace {

bool usable(const QString& dir)
{
    if (!QDir().mkpath(dir))
        return false;
    return QFileInfo(dir).isWritable();
}

// A folder only this user can enter: created 0700 when missing; refused when it is a
// symlink, not a directory or someone else's; its mode tightened to 0700 when looser.
bool privateFolder(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return ::access(path.constData(), W_OK | X_OK) == 0;
}

// The parent of a private folder must be ours too, or at least not writable by others.
bool trustedParent(const QString& dir)
{
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return st.st_uid == ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

QString inboxDirectory()
{
    const QString container = QDir::homePath() + QStringLiteral("/Library/Containers/com.microsoft.Word/Data");
    if (QFileInfo::exists(container)) {
        const QString inside = container + QStringLiteral("/Library/Application Support/Quillex");
        if (usable(inside))
            return inside;
    }

    QStringList fallbacks;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && trustedParent(runtime))
        fallbacks << QDir::cleanPath(runtime) + QStringLiteral("/Quillex-Word");
    const QString cache = AppPaths::cacheDir();
    AppPaths::ensure(cache);
    fallbacks << cache + QStringLiteral("/Quillex-Word");

    for (const QString& dir : fallbacks) {
        if (privateFolder(dir))
            return dir;
    }
    // None qualifies: the caller's own creation or write then fails and reports.
    return fallbacks.last();
}

} // namespace WordBridge
