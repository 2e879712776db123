// The lookups the catalogue needs again and again: the id of an artist, album or
// genre name (added when new) and the id of a song from its file name.
#pragma once

#include <cstdint>
#include <string>

#include "db/SqlRunner.h"
#include "text/PathText.h"

namespace velmora {

// The id of name's row in a name table (idColumn "iArtistId"/"iAlbumId"/"iGenreId",
// table "artistTable"/"albumTable"/"genreTable"). Names compare trimmed and
// ignoring letter case; a name not found is added as max(id) + 1 (1 when the table
// is empty or the max() query failed). Throws std::runtime_error when a stored id
// is not an integer. storedName, when given, receives the name as the row holds
// it (the spelling stored first for names that differ only in letter case).
// MyDb holds names as Windows-1252: the name is compared and stored as
// StoredTextOf gives it, so a character Windows-1252 lacks is "?" in both; a
// row an older build stored as UTF-8 is found by the name it was stored for.
int32_t LookupOrAddName(TSqlRunner& runner, const std::string& name, const std::string& idColumn,
                        const std::string& table, std::string* storedName = nullptr);

// The iSongId of the song whose cFileName is the file name part of path; 0 when no
// single row matches, -1 when the query failed.
int32_t FindSongId(TSqlRunner& runner, const std::string& path);

// Equal after trimming, ignoring letter case (Unicode case folding).
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

}  // namespace velmora
