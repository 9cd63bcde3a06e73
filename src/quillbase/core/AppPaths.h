#pragma once

#include <QString>

// Where the application keeps its files. Every member computes its value afresh.
namespace AppPaths {

// The state directory, the first of: QUILLEX_STATE_DIR when set and not empty; the user
// default QuillexStateDir when present and not empty; $XDG_DATA_HOME/Quillex. Relative
// paths are taken from the current directory. Ends without a slash.
QString stateRoot();
QString historyFile();   // stateRoot/history.json
QString imagesDir();     // stateRoot/images
QString cacheDir();      // $XDG_CACHE_HOME/Quillex

// Creates the directory with its missing parents; errors are ignored.
void ensure(const QString& dir);
// The same for a folder of the user's own data: the folder itself, when created, is
// private to the user (0700). One that exists is left as it is.
void ensurePrivate(const QString& dir);

} // namespace AppPaths
