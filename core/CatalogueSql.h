// Every SQL text the catalogue runs against MyDb, in one place. Each function
// answers the script of one run, every statement on a line of its own ending in
// SqlLineEnd. Texts are passed as they are and quoted here; numbers are written
// in decimal. Reading the answers back stays with the callers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/SongInfo.h"
#include "db/SqlRunner.h"
#include "db/SqlStatement.h"

namespace velmora {

// --- Ids ---

// What a new id falls back to when the largest id cannot be read: a random
// number from 0 to 2147483646, whole or halved.
enum class TRandomIdFallback { Whole, Half };

// The next free id of idColumn in table: the largest plus 1 (1 for an empty
// table); when the query fails, the random fallback.
int64_t NextIdOrRandom(TSqlRunner& runner, const std::string& table, const std::string& idColumn,
                       TRandomIdFallback fallback);

// --- Songs ---

// songTable's row for rec under iSongId id: the statement with its values
// (reused from row to row), and its SQL text.
const std::string& InsertSongStatementSql();
void FillInsertSong(TSqlStatement& statement, int64_t id, const TSongInfoRec& rec);
std::string InsertSongSql(int64_t id, const TSongInfoRec& rec);
// Rewrites every column of song songId from rec but its id and play count.
const std::string& UpdateSongStatementSql();
void FillUpdateSong(TSqlStatement& statement, int32_t songId, const TSongInfoRec& rec);
std::string UpdateSongSql(int32_t songId, const TSongInfoRec& rec);
// Every song's id and file name: "id|hex(name)" a row.
std::string SelectSongIdsSql();
// How many songTable rows have this file name.
std::string CountSongRowsSql(const std::string& fileName);
// Every songTable row with its artist, album and genre names, texts as hex():
// id, track, length, year, bit rate, sample rate, size, file name, title,
// artist, album, genre ("-" for a missing text or name row).
std::string SelectStoredSongsSql();
// Every song as the song list shows it, in iSongId order: track, length, year,
// bit rate, sample rate, size, then file name, title, artist, album and genre
// as hex().
std::string SelectSongListSql();

// --- Counts ---

// One row: the counts of songTable, playlistTable and playsongTable.
std::string CountCatalogueSql();
// The row count of table.
std::string CountRowsSql(const std::string& table);

// --- Play lists ---

// Every play list: "id|hex(name)" a row.
std::string SelectPlaylistsSql();
// Play list playlistId: "id|hex(name)".
std::string SelectPlaylistSql(int32_t playlistId);
// Every play list with its file: "id|hex(file)|hex(name)" a row, by id.
std::string SelectPlaylistsForRebuildSql();
// Every entry whose song row exists: "playlist id|hex(file name)", in play list and
// entry order.
std::string SelectEntryFileNamesSql();
// The entries of play list playlistId in their order: "song id|hex(file name)"
// (the name empty when the song row is gone).
std::string SelectPlaylistEntriesSql(int32_t playlistId);
// The id of the play list made from the M3U file of this name.
std::string SelectPlaylistIdByFileSql(const std::string& fileName);
// The id and entry count of the play list made from the M3U file of this name.
std::string SelectPlaylistSummaryByFileSql(const std::string& fileName);
// A playlistTable row in the audio folder (iDirId 4, whatever an old row said).
std::string InsertPlaylistSql(int64_t id, const std::string& name, const std::string& fileName);
std::string RenamePlaylistSql(int32_t playlistId, const std::string& name);
// A playsongTable row for the song songId.
std::string InsertEntrySql(int64_t entryId, int64_t playlistId, int64_t orderNr, int64_t songId);
std::string DeleteEntriesSql(int64_t playlistId);
// One transaction that replaces the entries of play list playlistId with the songs
// of these file names, in their order, under ids firstEntryId, firstEntryId + 1, ...
std::string ReplaceEntriesSql(int64_t playlistId, int64_t firstEntryId,
                              const std::vector<std::string>& fileNames);
// One transaction that deletes play list playlistId, its entries and any entry
// whose play list is gone.
std::string DeletePlaylistSql(int32_t playlistId);

// --- Deletion ---

// The rows of the songs of these file names, then every play list entry whose
// song row is gone.
std::string DeleteSongRowsSql(const std::vector<std::string>& fileNames);
// How many songTable rows each of these file names has: "k|count" a row, k
// counted from 0 in the order given. At most 500 names a query.
std::string CountSongRowsByNameSql(const std::vector<std::string>& fileNames);

// --- M3U files ---

// Every play list for an export: "id|hex(name)" a row, by id.
std::string SelectPlaylistsForExportSql();
// Every entry whose song row exists, for an export: "play list id|length|
// hex(file name)|hex(title)|hex(artist)", in play list and entry order.
std::string SelectExportEntriesSql();
// The M3U file name of play list playlistId, as hex() ("" for none): one row.
std::string SelectPlaylistFileSql(int32_t playlistId);
// What an M3U file says of the song of this file name: "length|hex(title)|hex(artist)".
std::string SelectSongInfoSql(const std::string& fileName);
// Renames play list playlistId and names its M3U file.
std::string RenameFilePlaylistSql(int32_t playlistId, const std::string& name, const std::string& fileName);

}  // namespace velmora
