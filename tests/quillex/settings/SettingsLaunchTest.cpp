/*
 * Runs the program as a child process with a language, the settings switch and the window-dump
 * switch, then checks that its standard error names both the settings dialog and the main window.
 * errorOutputUntil owns the child from start to end; the test hands it a predicate over the text
 * gathered so far, and afterwards matches the same expressions again for the verdict. A timeout or
 * an early exit therefore shows up as a failed match, with the whole text printed.
 */
#include "../shell/QuillexProcess.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <tuple>

namespace {

// Starts the program with `arguments` and collects its standard error until `done` says
// enough has come (or a minute has passed); then ends it.
QString errorOutputUntil(const QStringList& arguments, const std::function<bool(const QString&)>& done)
{
    QProcess process;
    process.setProcessEnvironment(QuillexProcess::environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QuillexProcess::program(), arguments);
    QString err;
    const QDeadlineTimer deadline(60000);
    // The predicate sees the whole text anew after each read, so a line that arrives in pieces
    // still matches. The wait follows the process's current read channel, standard output by
    // default, so text on standard error may be picked up only when the 500 ms run out.
    while (!done(err) && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(500);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    process.kill();
    process.waitForFinished();
    // Adds what came in between the last read and the end of the process.
    return err + QString::fromUtf8(process.readAllStandardError());
}

} // namespace

TEST(SettingsLaunchTest, SettingsSwitchShowsTheSheetBesideTheMainWindow)
{
    // 660 x 520; taller in English, whose texts need more lines.
    for (const auto& [language, title, height] :
         {std::tuple{QStringLiteral("zh-Hans"), QStringLiteral("设置"), QStringLiteral("520")},
          std::tuple{QStringLiteral("en"), QStringLiteral("Settings"), QStringLiteral("(5[2-9]\\d|6\\d\\d)")}}) {
        // x and y may be negative. For en the height part takes 520 to 699: 5[2-9]\d covers 520 to
        // 599 and 6\d\d the rest.
        const QRegularExpression sheet(
            QStringLiteral("\\[windows\\] QDialog title=%1 x=-?\\d+ y=-?\\d+ w=660 h=%2 id=\\d+").arg(title, height));
        const QRegularExpression main(QStringLiteral("\\[windows\\] QMainWindow title=Quillex "));
        const QString err = errorOutputUntil({QStringLiteral("--language"), language, QStringLiteral("--settings"),
                                              QStringLiteral("--dump-windows")},
                                             [&](const QString& text) { return sheet.match(text).hasMatch() && main.match(text).hasMatch(); });
        EXPECT_TRUE(sheet.match(err).hasMatch()) << err.toStdString();
        EXPECT_TRUE(main.match(err).hasMatch()) << err.toStdString();
    }
}
