#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The open and save panels, run modally on the main thread. A small class so that tests
// can answer the panels themselves.
class FileDialogs
{
public:
    struct OpenRequest
    {
        QString message;          // shown as the panel's title
        QStringList nameFilters;  // e.g. "*.png *.jpg"; the first is selected
    };

    struct SaveRequest
    {
        QString suggestedName;    // e.g. "formula.png"
        QStringList nameFilters;
    };

    virtual ~FileDialogs() = default;

    // The one file the user chose, or nothing when the panel was cancelled.
    virtual std::optional<QString> chooseFileToOpen(const OpenRequest& request);
    // The file the user confirmed (replacing an existing one was confirmed too), or nothing.
    virtual std::optional<QString> chooseFileToSave(const SaveRequest& request);
};
