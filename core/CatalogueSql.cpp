/*
 * Builds the SQL text the catalogue runs against MyDb's song, playlist and entry tables, each
 * script passed through SqlLines. Every text value goes in through SqlText and numbers through
 * SqlNumber, and file names, titles and other texts come back through hex() so the output can be
 * split into rows and columns. Song inserts and updates are built from a fixed statement with
 * placeholders that a TSqlStatement fills in column order. For deletion, DeleteSongRowsSql removes
 * the rows, and CountSongRowsByNameSql then lets SettleSongDeletion check which file names still
 * have rows.
 */
#include "core/CatalogueSql.h"

#include "corvutil/CorvUtil.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"

namespace velmora {

namespace {

constexpr int32_t kRandomIdRange = 2147483647;  // 0 .. 2147483646

// Written in plain decimal with no quotes, so a negative id comes out as, say, -5.
std::string SqlNumber(int64_t value) {
    return std::to_string(value);
}

// A text constant between single quotes.
std::string SqlText(const std::string& text) {
    // Every file name, title and playlist name in these scripts goes through here, so none reaches
    // the SQL as a bare word.
    return "'" + QuoteSql(text) + "'";
}

}  // namespace

// Asks for the largest id and adds one: a largest id of 41 gives 42. When the query fails, a
// random id is drawn instead.
int64_t NextIdOrRandom(TSqlRunner& runner, const std::string& table, const std::string& idColumn,
                       TRandomIdFallback fallback) {
    std::string output;
    if (runner.RunSql(LargestIdSql(table, idColumn), output))
        return static_cast<int64_t>(SqlSingleNumber(output, 0)) + 1;
    const int32_t random = RandomInteger(kRandomIdRange);
    // Halving keeps a random id at or below 1073741823, so later ids counted up from it stay
    // within 32 bits.
    return fallback == TRandomIdFallback::Half ? random / 2 : random;
}

// Texts go between single quotes: a double-quoted text that equals a column name
// (a song titled iSongId) would be read as that column.
const std::string& InsertSongStatementSql() {
    // The 15 placeholders follow songTable's column order, and FillInsertSong binds exactly 15
    // values in that same order; adding a column means changing both.
    static const std::string sql = "INSERT INTO songTable VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);";
    return sql;
}

void FillInsertSong(TSqlStatement& statement, int64_t id, const TSongInfoRec& rec) {
    // Each bind fills the next placeholder, so the order of these calls is the order of the VALUES
    // list. Unlike the update, this writes iNrPlayed from rec.
    statement.Reset(InsertSongStatementSql());
    statement.Integer(id).Text(rec.cSongTitle).Integer(rec.iArtistId).Integer(rec.iAlbumId);
    statement.Integer(rec.iTrackNr).Integer(rec.iTrackLength).Integer(rec.iNrPlayed).Text(rec.cFileName);
    statement.Integer(rec.iDirId).Integer(rec.iYear).Integer(rec.iGenreId).Integer(rec.iBitRate);
    statement.Integer(rec.iSampleRate).Integer(rec.iFileSize).Integer(rec.iMediaType);
}

std::string InsertSongSql(int64_t id, const TSongInfoRec& rec) {
    TSqlStatement statement(InsertSongStatementSql());
    FillInsertSong(statement, id, rec);
    return statement.SqlText();
}

// 13 assignments and the WHERE make 14 placeholders. iNrPlayed is not among them, so an update
// keeps a song's play count.
const std::string& UpdateSongStatementSql() {
    static const std::string sql =
        "UPDATE songTable SET cSongTitle = ?, iArtistId = ?, iAlbumId = ?, iTrackNr = ?, iTrackLength = ?, "
        "cFileName = ?, iDirId = ?, iYear = ?, iGenreId = ?, iBitRate = ?, iSampleRate = ?, iFileSize = ?, "
        "iMediaType = ? WHERE iSongId = ?;";
    return sql;
}

// The song id is bound last because it fills the WHERE placeholder.
void FillUpdateSong(TSqlStatement& statement, int32_t songId, const TSongInfoRec& rec) {
    statement.Reset(UpdateSongStatementSql());
    statement.Text(rec.cSongTitle).Integer(rec.iArtistId).Integer(rec.iAlbumId).Integer(rec.iTrackNr);
    statement.Integer(rec.iTrackLength).Text(rec.cFileName).Integer(rec.iDirId).Integer(rec.iYear);
    statement.Integer(rec.iGenreId).Integer(rec.iBitRate).Integer(rec.iSampleRate).Integer(rec.iFileSize);
    statement.Integer(rec.iMediaType).Integer(songId);
}

std::string UpdateSongSql(int32_t songId, const TSongInfoRec& rec) {
    TSqlStatement statement(UpdateSongStatementSql());
    FillUpdateSong(statement, songId, rec);
    return statement.SqlText();
}

std::string SelectSongIdsSql() {
    return SqlLines({"select iSongId, hex(cFileName) from songTable;"});
}

std::string CountSongRowsSql(const std::string& fileName) {
    return SqlLines({"select count(*) from songTable where cFileName = " + SqlText(fileName) + ";"});
}

// A NULL text comes back as '-'. hex() never yields '-', so a reader can tell a missing title or
// name from an empty one.
std::string SelectStoredSongsSql() {
    return SqlLines(
        {"select s.iSongId, s.iTrackNr, s.iTrackLength, s.iYear, s.iBitRate, s.iSampleRate, s.iFileSize, "
         "hex(s.cFileName), case when s.cSongTitle is null then '-' else hex(s.cSongTitle) end, "
         "case when a.cArtistName is null then '-' else hex(a.cArtistName) end, "
         "case when b.cAlbumTitle is null then '-' else hex(b.cAlbumTitle) end, "
         "case when g.cGenreName is null then '-' else hex(g.cGenreName) end from songTable s "
         "left join artistTable a on a.iArtistId = s.iArtistId left join albumTable b on b.iAlbumId = "
         "s.iAlbumId left join genreTable g on g.iGenreId = s.iGenreId;"});
}

// The 11 columns, in this order, are what ForEachStoredSong reads as indexes 0 to 10; reordering
// them breaks that reader. Ordering by iSongId keeps each load in the same order.
std::string SelectSongListSql() {
    return SqlLines(
        {"select s.iTrackNr, s.iTrackLength, s.iYear, s.iBitRate, s.iSampleRate, s.iFileSize, "
         "hex(s.cFileName), hex(s.cSongTitle), hex(a.cArtistName), hex(b.cAlbumTitle), hex(g.cGenreName) "
         "from songTable s left join artistTable a "
         "on a.iArtistId = s.iArtistId left join albumTable b on b.iAlbumId = s.iAlbumId left join "
         "genreTable g on g.iGenreId = s.iGenreId order by s.iSongId;"});
}

std::string CountCatalogueSql() {
    return SqlLines(
        {"select (select count(*) from songTable), (select count(*) from playlistTable), "
         "(select count(*) from playsongTable);"});
}

// The table name goes in without quotes, so it must be a plain identifier.
std::string CountRowsSql(const std::string& table) {
    return SqlLines({"select count(*) from " + table + ";"});
}

std::string SelectPlaylistsSql() {
    return SqlLines({"select iPlaylistId, hex(cPlaylistName) from playlistTable;"});
}

std::string SelectPlaylistSql(int32_t playlistId) {
    return SqlLines({"select iPlaylistId, hex(cPlaylistName) from playlistTable WHERE iPlaylistId = " +
                     SqlNumber(playlistId) + ";"});
}

std::string SelectPlaylistsForRebuildSql() {
    return SqlLines(
        {"select iPlaylistId, hex(cFileName), hex(cPlaylistName) from playlistTable order by iPlaylistId;"});
}

// iPlaysongId breaks ties, so entries with equal order numbers always come back in the same order.
std::string SelectEntryFileNamesSql() {
    return SqlLines(
        {"select e.iPlaylistId, hex(s.cFileName) from playsongTable e join songTable s on s.iSongId = "
         "e.iSongId "
         "order by e.iPlaylistId, e.iOrderNr, e.iPlaysongId;"});
}

// The left join keeps entries whose song row is gone; they come back with an empty file name.
std::string SelectPlaylistEntriesSql(int32_t playlistId) {
    return SqlLines(
        {"select e.iSongId, hex(s.cFileName) from playsongTable e left join songTable s on s.iSongId = "
         "e.iSongId "
         "where e.iPlaylistId = " +
         SqlNumber(playlistId) + " ORDER BY e.iOrderNr;"});
}

std::string SelectPlaylistIdByFileSql(const std::string& fileName) {
    return SqlLines({"Select iPlaylistId from playlistTable where cFileName = " + SqlText(fileName) + ";"});
}

// Because of the left join, a playlist with no entries still gives one row, with a count of 0.
std::string SelectPlaylistSummaryByFileSql(const std::string& fileName) {
    return SqlLines(
        {"select iPlaylistId, count(iPlaysongId) from playlistTable left join playsongTable using "
         "(iPlaylistId) "
         "where playlistTable.cFileName = " +
         SqlText(fileName) + " group by iPlaylistId;"});
}

std::string InsertPlaylistSql(int64_t id, const std::string& name, const std::string& fileName) {
    return SqlLines({"INSERT INTO playlistTable VALUES(" + SqlNumber(id) + "," + SqlText(name) + "," +
                     SqlText(fileName) + "," + SqlNumber(kAudioDirId) + ");"});
}

std::string RenamePlaylistSql(int32_t playlistId, const std::string& name) {
    return SqlLines({"UPDATE playlistTable SET cPlaylistName = " + SqlText(name) +
                     " WHERE iPlaylistId = " + SqlNumber(playlistId) + ";"});
}

std::string InsertEntrySql(int64_t entryId, int64_t playlistId, int64_t orderNr, int64_t songId) {
    return SqlLines({"INSERT INTO playsongTable VALUES(" + SqlNumber(entryId) + "," + SqlNumber(playlistId) +
                     "," + SqlNumber(orderNr) + "," + SqlNumber(songId) + ");"});
}

std::string DeleteEntriesSql(int64_t playlistId) {
    return SqlLines({"DELETE FROM playsongTable WHERE iPlaylistId = " + SqlNumber(playlistId) + ";"});
}

// Entry ids count up from firstEntryId and order numbers from 1: with firstEntryId 100 and three
// names, the entries are 100, 101 and 102 with order 1, 2 and 3. A name with no song row inserts a
// NULL song id.
std::string ReplaceEntriesSql(int64_t playlistId, int64_t firstEntryId,
                              const std::vector<std::string>& fileNames) {
    std::string script = SqlLines({"BEGIN TRANSACTION;"}) + DeleteEntriesSql(playlistId);
    for (size_t k = 0; k < fileNames.size(); ++k)
        script += SqlLines(
            {"INSERT INTO playsongTable VALUES(" + SqlNumber(firstEntryId + static_cast<int64_t>(k)) + "," +
             SqlNumber(playlistId) + "," + SqlNumber(static_cast<int64_t>(k) + 1) +
             ",(Select DISTINCT iSongId from songTable where cFileName = " + SqlText(fileNames[k]) + "));"});
    return script + SqlLines({"COMMIT;"});
}

// The third DELETE also clears entries whose playlist row was already missing.
std::string DeletePlaylistSql(int32_t playlistId) {
    const std::string id = SqlNumber(playlistId);
    return SqlLines({"BEGIN TRANSACTION;", "DELETE FROM playlistTable WHERE iPlaylistId = " + id + ";",
                     "DELETE FROM playsongTable WHERE iPlaylistId = " + id + ";",
                     "DELETE FROM playsongTable WHERE iPlaylistId NOT IN (Select DISTINCT iPlaylistId from "
                     "playlistTable);",
                     "COMMIT;"});
}

// --- Deletion ---

std::string DeleteSongRowsSql(const std::vector<std::string>& fileNames) {
    // SetAsideAndDeleteRows calls this only with a non-empty list. An empty one would give "IN
    // ()".
    std::string list;
    for (const std::string& name : fileNames) list += (list.empty() ? "" : ",") + SqlText(name);
    // The songs first, in one statement: when it fails, the entries stay too.
    return SqlLines({"DELETE FROM songTable WHERE cFileName IN (" + list + ");",
                     "DELETE FROM playsongTable WHERE iSongId NOT IN (Select iSongId from songTable);"});
}

// Each select carries its index k, so an output line "k|count" maps back to fileNames[k]. For two
// names a and b, the lines "0|0" and "1|1" mean a's rows are gone and b still has one. UNION ALL
// keeps a line for every name, even repeated ones. SettleSongDeletion sends at most 500 names per
// call.
std::string CountSongRowsByNameSql(const std::vector<std::string>& fileNames) {
    std::string sql;
    for (size_t k = 0; k < fileNames.size(); ++k)
        sql += (k ? " UNION ALL " : "") + std::string("select ") + SqlNumber(static_cast<int64_t>(k)) +
               ", count(*) from songTable where cFileName = " + SqlText(fileNames[k]);
    return SqlLines({sql + ";"});
}

// --- M3U files ---

std::string SelectPlaylistsForExportSql() {
    return SqlLines({"select iPlaylistId, hex(cPlaylistName) from playlistTable order by iPlaylistId;"});
}

// Only entries with a song row come back, because of the inner join. A song with no artist still
// comes back, with an empty artist.
std::string SelectExportEntriesSql() {
    return SqlLines(
        {"select e.iPlaylistId, s.iTrackLength, hex(s.cFileName), hex(s.cSongTitle), hex(a.cArtistName) "
         "from playsongTable e join songTable s on s.iSongId = e.iSongId "
         "left join artistTable a on a.iArtistId = s.iArtistId "
         "order by e.iPlaylistId, e.iOrderNr, e.iPlaysongId;"});
}

std::string SelectPlaylistFileSql(int32_t playlistId) {
    return SqlLines(
        {"select hex(cFileName) from playlistTable where iPlaylistId = " + SqlNumber(playlistId) + ";"});
}

std::string SelectSongInfoSql(const std::string& fileName) {
    return SqlLines(
        {"select s.iTrackLength, hex(s.cSongTitle), hex(a.cArtistName) from songTable s "
         "left join artistTable a on a.iArtistId = s.iArtistId where s.cFileName = " +
         SqlText(fileName) + ";"});
}

// Changes the name and the file name in one statement, so the row never holds one without the
// other.
std::string RenameFilePlaylistSql(int32_t playlistId, const std::string& name, const std::string& fileName) {
    return SqlLines({"UPDATE playlistTable SET cPlaylistName = " + SqlText(name) + ", cFileName = " +
                     SqlText(fileName) + " WHERE iPlaylistId = " + SqlNumber(playlistId) + ";"});
}

}  // namespace velmora
