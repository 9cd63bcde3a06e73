#pragma once

#include "core/PreviewStyle.h"

#include <QImage>
#include <QString>
#include <QUuid>

#include <optional>

// The note on screen as the application model holds it. The model's collaborators read it
// through a const reference the model gives them; only the model changes it, each change
// announced by the model's signals.
struct NoteOnScreen
{
    QString latex;
    QString plainText;
    // The history entry the note is bound to; absent for a new note not yet stored.
    std::optional<QUuid> historyID;
    // The engine shown for the note.
    QString engineName;
    // The picture shown and recognised (one pixel per point); null when absent.
    QImage picture;
    PreviewStyle style;
};
