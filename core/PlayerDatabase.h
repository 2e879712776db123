// Whether a player's audio directory holds a MyDb the catalogue can work on,
// asked without ever making one: a folder that is not a player must not be
// left with an empty database file.
#pragma once

#include <string>

#include "db/SqlRunner.h"

namespace velmora {

enum class TPlayerDatabaseState {
    Ready,              // MyDb holds the player's song and play list tables
    Missing,            // no MyDb yet: a rebuild makes one
    NotPlayerDatabase,  // MyDb is not a database, or lacks the player's tables: a rebuild replaces it
    NotRegularFile,     // a link, a folder or a device: never opened
    InUse               // another program holds it: neither damaged nor to be replaced
};

struct TPlayerDatabaseCheck {
    TPlayerDatabaseState State = TPlayerDatabaseState::Missing;
    std::string Path;    // the MyDb looked at
    std::string Detail;  // the engine's or the file system's words, when there are any
};

// Looks at MyDb in audioDir through runner (whose host must answer
// audioDir). Runs SQL only on a MyDb that exists as a regular file.
TPlayerDatabaseCheck CheckPlayerDatabase(TSqlRunner& runner, const std::string& audioDir);

}  // namespace velmora
