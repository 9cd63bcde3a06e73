/*
 * Sets up a file dialog for opening or saving, runs it modally through one shared helper and
 * returns the chosen path, or nothing when the user cancels.
 */
#include "platform/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>
#include <QWidget>

namespace {

// Blocks until the dialog closes.
std::optional<QString> runModal(QFileDialog& dialog)
{
    // Qt's own size and columns cut the kinds and dates of its detail view short.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(780, 480)));
    // Found by the object name inside Qt's own dialog; where no such child exists, as with a
    // native dialog, this step is skipped.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        // The name column takes the spare width while the others fit their contents.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The places beside it wide enough for "Computer".
    if (auto* split = dialog.findChild<QSplitter*>(QStringLiteral("splitter")); split && split->count() == 2)
        split->setSizes({150, dialog.width() - 150});
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // Acceptance alone is not enough: a missing or empty path counts as a cancel.
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace

std::optional<QString> FileDialogs::chooseFileToOpen(const OpenRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.message);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(request.nameFilters);
    return runModal(dialog);
}

std::optional<QString> FileDialogs::chooseFileToSave(const SaveRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.nameFilters);
    // Taken from the suggested name: with formula.png, typing just a gives a.png.
    dialog.setDefaultSuffix(QFileInfo(request.suggestedName).suffix());
    dialog.selectFile(request.suggestedName);
    return runModal(dialog);
}
