#pragma once

#include <QString>

// Where the application keeps its files. Every member computes its value afresh.
namespace AppPaths {

// QUILLEX_STATE_DIR, else $XDG_DATA_HOME/Quillex. Ends without a slash.
QString stateRoot();
QString historyFile();   // stateRoot/history.json
QString imagesDir();     // stateRoot/images
QString cacheDir();      // $XDG_CACHE_HOME/Quillex

// Creates the directory with its missing parents; errors are ignored.
void ensure(const QString& dir);

} // namespace AppPaths
