#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// Every test process runs in its own throw-away home: HOME, the XDG folders, TMPDIR,
// QUILLEX_STATE_DIR and QUILLEX_MODEL_DIR all point below one temporary folder, so no
// test can read or change a real user's settings, history, keyring file or models.
class TestEnvironment
{
public:
    // Call before the Qt application object exists.
    static void isolate();

    static QString root();
    static QString home();
    static QString stateDir();
    static QString modelDir();
    static QString configDir();
    static QString dataDir();
    static QString cacheDir();
    static QString logStateDir();

    // tests/ in the source tree (fixtures, model generator) and the test build folder.
    static QString sourceDir();
    static QString binaryDir();
};
