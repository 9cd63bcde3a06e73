#pragma once

#include "core/SecretStore.h"
#include "core/UserDefaults.h"
#include "stores/AppSettings.h"
#include "stores/HistoryStore.h"

#include <QTemporaryDir>

// The stores a model stands on, in a folder of their own that goes with them: the defaults
// file, secrets held in memory, the settings over both, and the history. A test fixture
// takes them as a base, so its own members can use them.
struct ScratchStores
{
    QTemporaryDir stateDir;
    UserDefaults defaults{stateDir.path() + QStringLiteral("/defaults.json")};
    MemorySecretStore secrets;
    AppSettings settings{defaults, secrets};
    HistoryStore history{stateDir.path() + QStringLiteral("/state"), defaults, HistoryRepairs{}};
};
