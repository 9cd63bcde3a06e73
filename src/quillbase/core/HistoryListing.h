#pragma once

#include "core/Models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the history column shows of the records: the search and the age of a record.
namespace HistoryListing {

// The records whose LaTeX or plain text contains the search text (case ignored, canonical
// equivalents matched), in store order. Only an empty search keeps all: blanks filter too.
QList<HistoryItem> filteredItems(const QList<HistoryItem>& items, const QString& searchText);

// `text` as a row shows it: the explicit direction controls (embeddings, overrides,
// isolates and their ends) are dropped, so that one inside a formula cannot reverse or
// reorder the rest of its row. Marks (U+200E, U+200F, U+061C) stay.
QString rowText(const QString& text);

// The age of a record as its row shows it: "刚刚" below 45 seconds (and for a date in the
// future), then whole minutes, whole hours, and from a day on the date ("M月d日") in the
// locale of the interface language.
QString relative(const QDateTime& date, const QDateTime& now);

// How long, in milliseconds, until relative() of `date` reads otherwise: at 45 seconds of
// age, then at every whole minute and every whole hour. None once it shows the date (from a
// day on), which stays as it is, and for an invalid date.
std::optional<qint64> msecsUntilChange(const QDateTime& date, const QDateTime& now);

} // namespace HistoryListing
