#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

// Makes the desktop hand quillex: links and image files to this program: a quillex.desktop
// entry in $XDG_DATA_HOME/applications, registered as the handler of the quillex scheme with
// xdg-mime. Another program that already handles the scheme is never replaced, and no
// image type is ever made to open with us by default (the entry only offers itself).
// Runs in the background: xdg-mime is slow. Child programs are started directly, never
// through a shell.
class DesktopIntegration : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        registered,     // the entry was written (when missing) and made the scheme's handler
        alreadyOurs,    // quillex.desktop already handles the scheme
        otherHandler,   // another program handles it: left alone
        unavailable,    // no xdg-mime, or a path that cannot go into an entry
        failed,         // xdg-mime or the file write failed
    };
    Q_ENUM(Outcome)

    static constexpr const char* desktopFileName = "quillex.desktop";
    static constexpr const char* schemeMimeType = "x-scheme-handler/quillex";
    // Marks entries this program wrote, so that it only ever rewrites its own.
    static constexpr const char* generatedKey = "X-Quillex-Generated";

    explicit DesktopIntegration(QObject* parent = nullptr);
    ~DesktopIntegration() override;

    // Starts the check and, where needed, the registration; finished() reports the outcome.
    void registerURLScheme();

    // Asks xdg-mime which desktop entry handles quillex: links. `then` runs on a later turn
    // with the entry's name, empty when there is none (or no xdg-mime), and not at all once
    // this object is gone.
    void querySchemeHandler(std::function<void(const QString& handler)> then);

    // $XDG_DATA_HOME/applications.
    static QString applicationsDirectory();
    // The image types the entry offers to open.
    static const QStringList& imageMimeTypes();
    // The Exec value that starts `programPath` with the desktop's URL list: "quillex %U"
    // when the program on the PATH is this one, else the quoted absolute path; empty when
    // the path cannot be written into an entry (a line break).
    static QString execLine(const QString& programPath);
    // Quotes one Exec argument as the desktop entry format wants it, escapes included.
    static QString quoteExecArgument(const QString& argument);
    // The whole entry for an Exec value.
    static QString desktopEntry(const QString& exec);
    // The Exec line of an entry this program wrote, or empty when the file is not ours.
    static QString generatedExec(const QString& entryPath);

signals:
    void finished(DesktopIntegration::Outcome outcome);

private:
    void run(const QStringList& arguments, std::function<void(int exitCode, const QByteArray& output)> then);
    void onQueried(const QString& handler);
    bool writeEntry(const QString& path);
    void finish(Outcome outcome);

    QString m_xdgMime;
    QString m_exec;
};
