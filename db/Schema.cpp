/*
 * Builds the SQL text for the song catalogue's database and runs it through a TSqlRunner. This
 * covers creating the tables, indexes and first folder rows, purging song rows whose file is no
 * longer listed, and writing a text dump of the database. SqlLines joins statements with
 * SqlLineEnd so that each one stands on its own line. The purge deletes song rows first and then
 * runs the cleanup script, so the cleanup sees those rows already gone. CreateDatabase and
 * PurgeMissingSongs hold a TWorkGuard on the runner's services while they run.
 */
#include "db/Schema.h"

#include <cstdint>
#include <fstream>

#include "corvutil/CorvUtil.h"
#include "corvutil/SongFolder.h"
#include "db/SqlOutput.h"
#include "db/TableHelpers.h"
#include "platform/Files.h"
#include "platform/NativePath.h"
#include "platform/System.h"

namespace velmora {

// Puts SqlLineEnd after every statement, including the last; for example {"a;", "b;"} gives "a;"
// line end "b;" line end, and an empty list gives an empty string.
std::string SqlLines(std::initializer_list<std::string_view> statements) {
    std::string text;
    for (std::string_view statement : statements) {
        text += statement;
        text += SqlLineEnd;
    }
    return text;
}

// For example, ("songTable", "iSongId") gives "select max(iSongId) from songTable where iSongId <=
// 2147483647;" followed by a line end.
std::string LargestIdSql(const std::string& table, const std::string& idColumn) {
    // Ids beyond the 32-bit range (a MyDb written elsewhere) are passed over: the
    // id after the largest one within it is free, and the program's ids are 32-bit.
    return SqlLines(
        {"select max(" + idColumn + ") from " + table + " where " + idColumn + " <= 2147483647;"});
}

// Built once, on the first call, and returned by reference. The whole creation sits inside one
// BEGIN TRANSACTION … COMMIT.
const std::string& CreateDatabaseScript() {
    static const std::string script = SqlLines({
        "BEGIN TRANSACTION;",
        "CREATE TABLE songTable ( iSongId INTEGER PRIMARY KEY,cSongTitle VARCHAR(100),iArtistId INTEGER,"
        "iAlbumId INTEGER,iTrackNr INT8,iTrackLength INT16,iNrPlayed INT16,cFileName VARCHAR(260),"
        "iDirId  INTEGER,iYear INT8,iGenreId INTEGER,iBitRate INTEGER,iSampleRate INTEGER,iFileSize INTEGER,"
        "iMediaType INTEGER );",
        "CREATE TABLE artistTable( iArtistId INTEGER PRIMARY KEY, cArtistName VARCHAR(100) );",
        "CREATE TABLE albumTable( iAlbumId INTEGER PRIMARY KEY, cAlbumTitle VARCHAR(100) );",
        "CREATE TABLE genreTable( iGenreId INTEGER PRIMARY KEY, cGenreName VARCHAR(50) );",
        "CREATE TABLE dirTable(  iDirId  INTEGER PRIMARY KEY, cDirName VARCHAR(260),iParentDirId INTEGER );",
        "CREATE TABLE playlistTable( iPlaylistId INTEGER PRIMARY KEY,cPlaylistName VARCHAR(100), "
        "cFileName VARCHAR(260),iDirId  INTEGER );",
        "CREATE TABLE playsongTable( iPlaysongId INTEGER PRIMARY KEY,iPlaylistId INTEGER, iOrderNr INTEGER,"
        "iSongId INTEGER );",
        "CREATE INDEX song_cSongTitle ON songTable (cSongTitle);",
        "CREATE INDEX song_iArtistId ON songTable (iArtistId);",
        "CREATE INDEX song_iAlbumId ON songTable (iAlbumId);",
        "CREATE INDEX song_cFileName ON songTable (cFileName);",
        "CREATE INDEX song_iDirId ON songTable (iDirId);",
        "CREATE INDEX song_iGenre ON songTable (iGenreId);",
        "CREATE INDEX genre_cGenreName ON genreTable (cGenreName);",
        "CREATE INDEX artist_cArtistName ON artistTable (cArtistName);",
        "CREATE INDEX album_cAlbumTitle ON albumTable (cAlbumTitle);",
        "CREATE INDEX dir_cDirName ON dirTable (cDirName);",
        "CREATE INDEX dir_iParentDirId ON dirTable (iParentDirId);",
        "CREATE INDEX playlist_cPlaylistName ON playlistTable (cPlaylistName);",
        "CREATE INDEX playsong_iPlaylistId ON playsongTable (iPlaylistId);",
        "CREATE INDEX playsong_iOrderNr ON playsongTable (iOrderNr);",
        "CREATE INDEX playsong_iSongId ON playsongTable (iSongId);",
        "CREATE INDEX song_iTrackNr ON songTable (iTrackNr);",
        "INSERT INTO dirTable VALUES(1,'C:',-559030611);",
        "INSERT INTO dirTable VALUES(2,'_system',1);",
        "INSERT INTO dirTable VALUES(3,'media',2);",
        "INSERT INTO dirTable VALUES(4,'audio',3);",
        "COMMIT;",
    });
    return script;
}

// Removes playlist entries first, those whose playlist or song row is gone. It then removes
// artists, albums and genres that no song row refers to any longer.
const std::string& PurgeCleanupScript() {
    static const std::string script = SqlLines({
        "BEGIN TRANSACTION;",
        "DELETE FROM playsongTable WHERE iPlaylistId NOT IN (Select DISTINCT iPlaylistId from "
        "playlistTable);",
        "DELETE FROM playsongTable WHERE iSongId NOT IN (Select DISTINCT iSongId from songTable);",
        "DELETE FROM artistTable WHERE iArtistId NOT IN (Select DISTINCT iArtistId from songTable);",
        "DELETE FROM albumTable WHERE iAlbumId NOT IN (Select DISTINCT iAlbumId from songTable);",
        "DELETE FROM genreTable WHERE iGenreId NOT IN (Select DISTINCT iGenreId from songTable);",
        "COMMIT;",
    });
    return script;
}

// An empty list gives an empty string, so the caller decides what no files means. For example,
// {"a.mp3", "b.wma"} gives "DELETE FROM songTable WHERE cFileName NOT IN ('a.mp3','b.wma');" once
// each name has passed through QuoteSql.
std::string PurgeSongsStatement(const std::vector<std::string>& fileNames) {
    if (fileNames.empty()) return "";
    std::string sql = "DELETE FROM songTable WHERE cFileName NOT IN (";
    for (size_t i = 0; i < fileNames.size(); ++i) {
        if (i > 0) sql += ",";
        sql += '\'';
        sql += QuoteSql(fileNames[i]);
        sql += '\'';
    }
    sql += ");";
    sql += SqlLineEnd;
    return sql;
}

void CreateDatabase(TSqlRunner& runner) {
    TWorkGuard work(runner.Services());
    const std::string audioDir = runner.Services().FindAudioDirectory();
    // No connection may outlive the file it was opened on.
    runner.CloseDatabase();
    // When no audio folder is found, no file is removed and the creation script still runs.
    if (!audioDir.empty()) platform::RemoveFile(DatabasePathFor(audioDir));
    std::string output;
    runner.RunSql(CreateDatabaseScript(), output);
}

// listed, when given, stands in for listing the folder. everyRowListed skips the song delete and
// runs only the cleanup. The function returns false only when the folder could not be listed
// whole, and nothing is deleted then.
bool PurgeMissingSongs(TSqlRunner& runner, const std::vector<std::string>* listed, bool everyRowListed) {
    TWorkGuard work(runner.Services());
    const std::string audioDir = runner.Services().FindAudioDirectory();
    std::string output;
    if (!everyRowListed) {
        std::vector<std::string> files;
        if (listed)
            files = *listed;
        else if (!ListSongFiles(audioDir, files))
            return false;
        // Rows keep bare file names in cFileName, so full paths are cut to their name part before
        // they are compared.
        for (std::string& file : files) file = FileNamePart(file);
        // With no files and no existing folder, no song row is deleted, but the cleanup below
        // still runs.
        if (!files.empty())
            runner.RunSql(PurgeSongsStatement(files), output);
        else if (!audioDir.empty() && platform::DirectoryExists(audioDir))
            // The folder is there and holds no song: every row goes, with its entries.
            runner.RunSql(std::string("DELETE FROM songTable;") + SqlLineEnd, output);
    }
    runner.RunSql(PurgeCleanupScript(), output);
    return true;
}

// ok, when given, tells whether the .dump ran; the text is returned either way.
std::string DumpDatabaseText(TSqlRunner& runner, bool* ok) {
    std::string output;
    bool ran = runner.RunSql(std::string(".dump") + SqlLineEnd, output);
    if (ok) *ok = ran;
    // Every occurrence of "CREATE" in the output gains a line end before it.
    static const std::string lineBreakCreate = std::string(SqlLineEnd).append("CREATE");
    StringReplaceAll("CREATE", lineBreakCreate, output);
    return output;
}

bool WriteDatabaseDump(TSqlRunner& runner, const std::string& path) {
    const std::string text = DumpDatabaseText(runner);
    // Binary mode writes SqlLineEnd bytes unchanged, and trunc replaces an earlier dump.
    std::ofstream file(platform::NativePath(path), std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    // False when the file could not be opened, or when writing or closing it failed.
    return static_cast<bool>(file);
}

std::string DumpFilePath() {
    // The user's state folder, never beside the program, which is no place to
    // write once installed.
    const std::string state = platform::StateFolder();
    // An empty result means there is no state folder, and DumpDatabase then writes nothing.
    return state.empty() ? "" : state + "/Dump.txt";
}

void DumpDatabase(TSqlRunner& runner) {
    const std::string path = DumpFilePath();
    if (path.empty()) return;
    // The folder part is everything before the last '/', which DumpFilePath always puts before
    // "Dump.txt".
    platform::CreateDirectories(path.substr(0, path.rfind('/')));
    WriteDatabaseDump(runner, path);
}

}  // namespace velmora
