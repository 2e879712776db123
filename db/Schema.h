// The player's database: its creation script, the purge of rows whose song files
// are gone, and the text dump.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/SqlRunner.h"

namespace velmora {

// The statements one after another, each on a line of its own ending in
// SqlLineEnd: how every script the program builds is written.
std::string SqlLines(std::initializer_list<std::string_view> statements);

// The largest value of idColumn in table up to 2147483647 (NULL for an empty
// table, or one whose ids are all larger).
std::string LargestIdSql(const std::string& table, const std::string& idColumn);

// The creation script: "BEGIN TRANSACTION;", the seven tables, sixteen indexes,
// the four dirTable rows and "COMMIT;", each line ending in CR LF.
const std::string& CreateDatabaseScript();

// The purge's clean-up script (play list entries, artists, albums, genres that
// point nowhere), one transaction.
const std::string& PurgeCleanupScript();

// The statement that deletes the songTable rows whose file is not among
// fileNames (bare names, not yet quoted); "" when fileNames is empty.
std::string PurgeSongsStatement(const std::vector<std::string>& fileNames);

// Deletes MyDb in the audio directory (with any journal it left) and runs the
// creation script. Nothing is reported.
void CreateDatabase(TSqlRunner& runner);

// Deletes the songTable rows whose file no longer lies directly in the audio
// directory (*.mp3, *.wma), every row when the folder holds none, then the rows
// that point nowhere: two runs. When the folder cannot be listed whole (an I/O
// error, the player unplugged) nothing is deleted and the answer is false, errno
// set: a part of the folder is never taken for the whole. listed: the song files
// of the audio directory (full paths) as the caller has just listed them whole,
// which saves listing the folder again; null lists it here. everyRowListed: the
// caller knows that every songTable row names one of the listed files, so no song
// row is deleted and only the rows that point nowhere are looked for.
bool PurgeMissingSongs(TSqlRunner& runner, const std::vector<std::string>* listed = nullptr,
                       bool everyRowListed = false);

// ".dump" of MyDb with CR LF put before every "CREATE"; ok receives the runner's answer.
std::string DumpDatabaseText(TSqlRunner& runner, bool* ok = nullptr);

// The dump written to path (created or replaced). False when it could not be written.
bool WriteDatabaseDump(TSqlRunner& runner, const std::string& path);

// The dump to DumpFilePath(), its folder made when missing; a failure to write is ignored.
void DumpDatabase(TSqlRunner& runner);

// "$XDG_STATE_HOME/velmora-veziz/Dump.txt" (~/.local/state without it); "" without a home.
std::string DumpFilePath();

}  // namespace velmora
