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

// Whether audioDir holds a MyDb file of any kind: what a rebuild replaces, and
// what a dump may read without making an empty one.
bool PlayerDatabaseExists(const std::string& audioDir);

// MyDb of the player in audioDir dumped to the dump file (DumpFilePath), when
// there is a MyDb; nothing happens without one.
void DumpPlayerDatabase(TSqlRunner& runner, const std::string& audioDir);

// The settings names of the engines MyDb is worked on through ("Settings"/
// "SqlEngine"): the SQLite library built in, and the sqlite3 program.
std::string EmbeddedSqlEngineName();
std::string ShellSqlEngineName();
// The engine a stored settings value names, as the catalogue takes it: the
// built-in one for an empty or unknown value.
std::string StoredSqlEngineName(const std::string& stored);

}  // namespace velmora
