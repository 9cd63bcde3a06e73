/*
 * Copies the bundled template into Word's startup folder or deletes it from there, and brings
 * AddinState into line after the file operation. install() without arguments looks the template up
 * and hands it to the other overload, which returns at the first failure. The file and the
 * recorded flag are separate facts: isInstalled() looks at the disk alone and never consults
 * AddinState.
 */
#include "word/WordRibbonInstaller.h"

#include "core/Log.h"
#include "core/SafeFile.h"
#include "l10n/L10n.h"
#include "stores/L10nSettings.h"
#include "word/AddinState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace WordRibbonInstaller {

namespace {

const QString templateName = QStringLiteral("Quillex.dotm");

// Folder, read and write failures share this domain and code; the path and reason in the text tell
// them apart.
Error fileError(const QString& path, const QString& reason)
{
    return Error{QStringLiteral("QFile"), 0, path + QStringLiteral(": ") + reason};
}

} // namespace

QString startupFolder()
{
    return QDir::homePath()
        + QStringLiteral("/Library/Group Containers/UBF8T346G9.Office/User Content.localized/Startup.localized/Word");
}

QString installedPath()
{
    return startupFolder() + QLatin1Char('/') + templateName;
}

std::optional<QUrl> bundledDotmURL(const QString& programDirectory)
{
    const QDir program(programDirectory);
    const QStringList candidates = {
        program.absoluteFilePath(QStringLiteral("../share/quillex/WordAddin/") + templateName),
        program.absoluteFilePath(QStringLiteral("../share/quillex/") + templateName),
        // The development layout: the source tree two levels above build/bin.
        program.absoluteFilePath(QStringLiteral("../../Resources/WordAddin/") + templateName),
    };
    for (const QString& candidate : candidates) {
        // The first regular file wins, and a directory of that name is passed over. For a program
        // in /opt/q/bin the first candidate, once cleaned, is
        // /opt/q/share/quillex/WordAddin/Quillex.dotm.
        if (QFileInfo(candidate).isFile())
            return QUrl::fromLocalFile(QDir::cleanPath(candidate));
    }
    return std::nullopt;
}

std::optional<QUrl> bundledDotmURL()
{
    return bundledDotmURL(QCoreApplication::applicationDirPath());
}

bool isInstalled()
{
    return QFileInfo::exists(installedPath());
}

Expected<Done, Error> install()
{
    return install(bundledDotmURL());
}

Expected<Done, Error> install(const std::optional<QUrl>& templateURL)
{
    if (!templateURL)
        return Error{QStringLiteral("WordRibbonInstaller"), 1,
                     QStringLiteral("找不到 Quillex.dotm（先跑 Scripts/build-word-addin.sh）")};
    if (!QDir().mkpath(startupFolder()))
        return fileError(startupFolder(), QStringLiteral("cannot create the folder"));
    // Copied under a temporary name beside the old copy, then renamed over it: a failed copy
    // leaves the old template in place, never no template under an "installed" state.
    QFile source(templateURL->toLocalFile());
    if (!source.open(QIODevice::ReadOnly))
        return fileError(templateURL->toLocalFile(), source.errorString());
    const QByteArray bytes = source.readAll();
    // readAll() reports no failure itself and may return a partial result; without this check a
    // truncated template would replace the old one.
    if (source.error() != QFileDevice::NoError)
        return fileError(templateURL->toLocalFile(), source.errorString());
    if (const auto written = SafeFile::write(installedPath(), bytes); !written)
        return fileError(installedPath(), written.error);
    WordBridge::log(QStringLiteral("Word 选项卡：已安装到 ") + installedPath());
    // Recorded only now that the file is in place, so the error returns above leave the add-in
    // state as it was.
    WordBridge::AddinState::setInstalled(true);
    WordBridge::AddinState::setAccessDenied(false);
    L10nSettings::pushLanguageToAddin();
    return Done{};
}

void uninstall()
{
    if (isInstalled()) {
        QFile::remove(installedPath());
        WordBridge::log(QStringLiteral("Word 选项卡：已卸载"));
    }
    // Runs whether or not a file was found, so a template deleted by hand still ends up recorded
    // as not installed.
    WordBridge::AddinState::setInstalled(false);
    WordBridge::AddinState::setSyncedLanguage(std::nullopt);
    WordBridge::AddinState::setAccessDenied(false);
}

} // namespace WordRibbonInstaller
