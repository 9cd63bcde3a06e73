/*
 * Runs the real open and save panels and answers them from inside their own modal event loop.
 * Because a chooser call blocks until its panel closes, each test queues its answer with
 * whenPanelShows() first and reads the results after the call returns.
 */
#include "platform/FileDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

// Answers the next modal panel as a user would.
void whenPanelShows(std::function<void(QFileDialog*)> answer)
{
    // The timer fires once an event loop runs, and queues itself again until a file dialog is the
    // active modal widget. The answer is captured by value because this function has returned by
    // then.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenPanelShows(answer);
            return;
        }
        answer(dialog);
    });
}

TEST(FileDialogs, OpenPanelGivesTheChosenFileOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formula.png"));
    QFile(path).open(QIODevice::WriteOnly);
    FileDialogs dialogs;
    const FileDialogs::OpenRequest request{QStringLiteral("选择包含公式的图片"), {QStringLiteral("*.png *.jpg")}};

    QString title;
    QStringList filters;
    whenPanelShows([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->setDirectory(dir.path());
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog; the virtual call still
        // reaches the override.
        static_cast<QDialog*>(dialog)->accept(); // the panel's own accept runs
    });
    EXPECT_EQ(dialogs.chooseFileToOpen(request), path);
    EXPECT_EQ(title, QStringLiteral("选择包含公式的图片"));
    EXPECT_EQ(filters, request.nameFilters);

    // Cancelling must give nullopt, not an empty path.
    whenPanelShows([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(dialogs.chooseFileToOpen(request), std::nullopt);
}

TEST(FileDialogs, SavePanelSuggestsTheName)
{
    QTemporaryDir dir;
    FileDialogs dialogs;
    QStringList suggested;
    whenPanelShows([&](QFileDialog* dialog) {
        // Read before the selection is changed, so it holds the name the panel opened with.
        suggested = dialog->selectedFiles();
        dialog->setDirectory(dir.path());
        dialog->selectFile(QStringLiteral("formula.mml"));
        static_cast<QDialog*>(dialog)->accept(); // the panel's own accept runs
    });
    const auto chosen = dialogs.chooseFileToSave({QStringLiteral("formula.mml"), {QStringLiteral("*.mml *.xml")}});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(QDir::cleanPath(*chosen), QDir(dir.path()).filePath(QStringLiteral("formula.mml")));
    ASSERT_EQ(suggested.size(), 1);
    EXPECT_TRUE(suggested.first().endsWith(QStringLiteral("/formula.mml")));
}

} // namespace
