#pragma once

#include "core/Expected.h"
#include "l10n/L10n.h"

#include <QString>
#include <QUrl>

#include <optional>

// Puts the Word template Quillex.dotm (the add-in's ribbon tab) into Word's startup folder
// or takes it out, and keeps the add-in state file in step. The template is a resource
// shipped beside the program, never built here. Main thread only.
namespace WordRibbonInstaller {

struct Error
{
    QString domain;
    int code = 0;
    QString description; // a Chinese source text: looked up when read, in the language then in force

    QString localizedDescription() const { return L(description); }
};

// $HOME/Library/Group Containers/UBF8T346G9.Office/User Content.localized/Startup.localized/Word.
QString startupFolder();
// startupFolder()/Quillex.dotm.
QString installedPath();

// The template among the program's resources: <program dir>/../share/quillex/WordAddin/
// Quillex.dotm, then <program dir>/../share/quillex/Quillex.dotm, then the source tree's
// Resources/WordAddin/Quillex.dotm two levels above the program's folder.
std::optional<QUrl> bundledDotmURL();
std::optional<QUrl> bundledDotmURL(const QString& programDirectory);

// A file exists at installedPath().
bool isInstalled();

// Copies the template into the startup folder, replacing an older copy, records the add-in
// as installed and pushes the interface language to it.
Expected<Done, Error> install();
Expected<Done, Error> install(const std::optional<QUrl>& templateURL);

// Removes the template when present and records the add-in as not installed. Never fails.
void uninstall();

} // namespace WordRibbonInstaller
