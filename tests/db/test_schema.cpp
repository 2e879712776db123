// Creating the player's database, purging rows whose files are gone, and the dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "DbTestSupport.h"
#include "db/Schema.h"
#include "db/SqlOutput.h"
#include "db/TableHelpers.h"
#include "platform/System.h"

namespace velmora {
namespace {

using test::TTempDir;

// Creates or truncates the file with one byte; the purge only looks at whether the name is
// present.
void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

class SchemaTest : public test::TEngineTest {
  protected:
    // An ASSERT_TRUE inside a helper returns only from Run; the failure message names the SQL and
    // the runner's last error.
    void Run(const std::string& sql) {
        std::string output;
        ASSERT_TRUE(runner.RunSql(sql, output)) << sql << ": " << runner.LastError();
    }
    // Fills all fifteen songTable columns in order. The name goes through QuoteSql so that a name
    // like it's.wma stays one literal, and the directory id is 4, the audio row the creation
    // script inserts.
    void AddSong(int id, const std::string& file, int artist, int album, int genre) {
        Run("INSERT INTO songTable VALUES(" + std::to_string(id) + ",'t'," + std::to_string(artist) + "," +
            std::to_string(album) + ",0,1,0,'" + QuoteSql(file) + "',4,0," + std::to_string(genre) +
            ",1,1,1,1);");
    }
};

// The dirTable rows form a chain in which each row's parent is the row before it, ending in audio
// with id 4.
TEST_P(SchemaTest, CreatesTheSevenTablesSixteenIndexesAndFourFolders) {
    CreateDatabase(runner);
    EXPECT_EQ(services.WorkCount, 0);
    EXPECT_EQ(Query("select count(*) from sqlite_schema where type = 'table';"), "7\n");
    EXPECT_EQ(Query("select count(*) from sqlite_schema where type = 'index';"), "16\n");
    EXPECT_EQ(Query("select * from dirTable order by iDirId;"),
              "1|C:|-559030611\n2|_system|1\n3|media|2\n4|audio|3\n");
    const std::string schema = Query(".schema");
    EXPECT_NE(schema.find("CREATE TABLE dirTable(  iDirId  INTEGER PRIMARY KEY, cDirName VARCHAR(260),"
                          "iParentDirId INTEGER );"),
              std::string::npos)
        << schema;
    EXPECT_NE(schema.find("CREATE INDEX song_iGenre ON songTable (iGenreId);"), std::string::npos);
    EXPECT_NE(schema.find("CREATE INDEX song_iTrackNr ON songTable (iTrackNr);"), std::string::npos);
}

// A second creation must drop the first one's content: the song row is gone and dirTable holds its
// four rows once, not eight.
TEST_P(SchemaTest, ARebuildReplacesAnOldDatabase) {
    CreateDatabase(runner);
    AddSong(1, "a.mp3", 1, 1, 1);
    CreateDatabase(runner);
    EXPECT_EQ(Query("select count(*) from songTable;"), "0\n");
    EXPECT_EQ(Query("select count(*) from dirTable;"), "4\n");
}

// Songs 2, 4 and 5 lose their rows. Artist, album and genre 2 are then used by no song, and
// play-list entries 2 and 3 each point at a song or play list that no longer exists, so only the
// Kept rows and entry 1 remain.
TEST_P(SchemaTest, PurgeRemovesSongsWhoseFilesAreGoneAndWhatPointsNowhere) {
    CreateDatabase(runner);
    Run("INSERT INTO artistTable VALUES(1,'Kept');\r\nINSERT INTO artistTable VALUES(2,'Gone');\r\n"
        "INSERT INTO albumTable VALUES(1,'Kept');\r\nINSERT INTO albumTable VALUES(2,'Gone');\r\n"
        "INSERT INTO genreTable VALUES(1,'Kept');\r\nINSERT INTO genreTable VALUES(2,'Gone');\r\n"
        "INSERT INTO playlistTable VALUES(1,'List','',4);\r\n"
        "INSERT INTO playsongTable VALUES(1,1,1,1);\r\nINSERT INTO playsongTable VALUES(2,1,2,2);\r\n"
        "INSERT INTO playsongTable VALUES(3,9,1,1);\r\n");
    AddSong(1, "kept.mp3", 1, 1, 1);
    AddSong(2, "gone.mp3", 2, 2, 2);
    AddSong(3, "it's.wma", 1, 1, 1);
    AddSong(4, "Case.mp3", 1, 1, 1);
    AddSong(5, "nested.mp3", 1, 1, 1);
    Touch(dir.File("kept.mp3"));
    Touch(dir.File("it's.wma"));
    Touch(dir.File("case.mp3"));  // only the letter case differs: the row goes
    std::filesystem::create_directory(dir.File("sub"));
    Touch(dir.File("sub/nested.mp3"));  // files in subfolders do not count

    // The expectations follow from deleting every song row whose file name the folder listing
    // lacks, by exact case-sensitive match, and then removing the rows that point nowhere.
    PurgeMissingSongs(runner);
    EXPECT_EQ(services.WorkCount, 0);
    EXPECT_EQ(Query("select iSongId from songTable order by iSongId;"), "1\n3\n");
    EXPECT_EQ(Query("select iPlaysongId from playsongTable;"), "1\n");
    EXPECT_EQ(Query("select cArtistName from artistTable;"), "Kept\n");
    EXPECT_EQ(Query("select cAlbumTitle from albumTable;"), "Kept\n");
    EXPECT_EQ(Query("select cGenreName from genreTable;"), "Kept\n");
}

// The folder exists but holds no song file, so the listing is empty yet succeeds and every song
// row goes; compare the missing folder below, where nothing is deleted.
TEST_P(SchemaTest, PurgeWithoutSongFilesRemovesEverySongAndItsEntries) {
    CreateDatabase(runner);
    Run("INSERT INTO artistTable VALUES(1,'Used');\r\nINSERT INTO playlistTable VALUES(1,'List','',4);\r\n"
        "INSERT INTO playsongTable VALUES(1,1,1,1);");
    AddSong(1, "a.mp3", 1, 1, 1);
    Touch(dir.File("notes.txt"));
    PurgeMissingSongs(runner);
    EXPECT_EQ(Query("select count(*) from songTable;"), "0\n");
    EXPECT_EQ(Query("select count(*) from playsongTable;"), "0\n");
    // The artist goes because no song remains to refer to it.
    EXPECT_EQ(Query("select count(*) from artistTable;"), "0\n");
    // The play list itself stays, empty.
    EXPECT_EQ(Query("select cPlaylistName from playlistTable;"), "List\n");
}

// A listing that fails is taken as no answer rather than as an empty folder, so the one song row
// survives.
TEST_P(SchemaTest, PurgeWithoutTheFolderDeletesNothing) {
    CreateDatabase(runner);
    AddSong(1, "a.mp3", 1, 1, 1);
    services.AudioDir = dir.File("unplugged");
    PurgeMissingSongs(runner);
    services.AudioDir = dir.Path();
    EXPECT_EQ(Query("select count(*) from songTable;"), "1\n");
}

TEST_P(SchemaTest, PurgeRunsTwiceWhateverTheNumberOfFiles) {
    CreateDatabase(runner);
    // Fifty files, so any run made per file would push the count well past three.
    for (int i = 0; i < 50; ++i) Touch(dir.File("s" + std::to_string(i) + ".mp3"));
    const int before = services.FindCalls;
    PurgeMissingSongs(runner);
    // One directory question for the listing, one for each of the two runs.
    EXPECT_EQ(services.FindCalls - before, 3);
}

// The dump separates each CREATE from the line before with CR LF, while the other lines end in LF
// alone.
TEST_P(SchemaTest, DumpPutsALineBreakBeforeEveryCreate) {
    CreateDatabase(runner);
    bool ok = false;
    const std::string dump = DumpDatabaseText(runner, &ok);
    EXPECT_TRUE(ok);
    // rfind from position 0 tests that the dump starts with this text.
    EXPECT_EQ(dump.rfind("PRAGMA foreign_keys=OFF;\nBEGIN TRANSACTION;\n\r\nCREATE TABLE songTable", 0), 0u)
        << dump;
    EXPECT_NE(dump.find("INSERT INTO dirTable VALUES(4,'audio',3);\n\r\nCREATE TABLE playlistTable"),
              std::string::npos);
    size_t creates = 0;
    for (size_t at = dump.find("\r\nCREATE"); at != std::string::npos; at = dump.find("\r\nCREATE", at + 1)) {
        ++creates;
    }
    // Twenty-three CREATEs: the seven tables and sixteen indexes of the schema.
    EXPECT_EQ(creates, 23u);
    // The last eight characters are exactly the closing COMMIT line.
    EXPECT_EQ(dump.substr(dump.size() - 8), "COMMIT;\n");
}

TEST_P(SchemaTest, DumpWritesTheFileItIsGiven) {
    CreateDatabase(runner);
    // The path goes through out/.., which resolves only once out exists, so the folder is made
    // before the write.
    const std::string path = dir.File("out/../Dump.txt");
    std::filesystem::create_directory(dir.File("out"));
    ASSERT_TRUE(WriteDatabaseDump(runner, path));
    EXPECT_EQ(test::ReadFileText(path), DumpDatabaseText(runner));
    // A dump into a folder that does not exist is reported as a failure.
    EXPECT_FALSE(WriteDatabaseDump(runner, dir.File("no/such/folder/Dump.txt")));
}

// Each SchemaTest runs once per engine, and each instance is named after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(SqlEngineKindName(engine.param)); });

TEST(Schema, CreationScriptIsTheFixedText) {
    const std::string& script = CreateDatabaseScript();
    const std::vector<std::string> lines = SplitSqlLines(script);
    // Twenty-nine lines: the opening BEGIN, seven CREATE TABLE, sixteen CREATE INDEX, four
    // dirTable inserts and COMMIT. So lines[1] to lines[7] are tables, lines[8] to lines[23] are
    // indexes and lines[24] is the first folder row.
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines.front(), "BEGIN TRANSACTION;");
    EXPECT_EQ(
        lines[1],
        "CREATE TABLE songTable ( iSongId INTEGER PRIMARY KEY,cSongTitle VARCHAR(100),iArtistId INTEGER,"
        "iAlbumId INTEGER,iTrackNr INT8,iTrackLength INT16,iNrPlayed INT16,cFileName VARCHAR(260),"
        "iDirId  INTEGER,iYear INT8,iGenreId INTEGER,iBitRate INTEGER,iSampleRate INTEGER,"
        "iFileSize INTEGER,iMediaType INTEGER );");
    EXPECT_EQ(lines[6],
              "CREATE TABLE playlistTable( iPlaylistId INTEGER PRIMARY KEY,cPlaylistName VARCHAR(100), "
              "cFileName VARCHAR(260),iDirId  INTEGER );");
    EXPECT_EQ(lines[8], "CREATE INDEX song_cSongTitle ON songTable (cSongTitle);");
    EXPECT_EQ(lines[23], "CREATE INDEX song_iTrackNr ON songTable (iTrackNr);");
    EXPECT_EQ(lines[24], "INSERT INTO dirTable VALUES(1,'C:',-559030611);");
    EXPECT_EQ(lines.back(), "COMMIT;");
    // Every line ends in CR LF.
    size_t crlf = 0;
    // Steps past each pair by two; a count equal to the number of split lines leaves no line
    // without its pair.
    for (size_t at = script.find("\r\n"); at != std::string::npos; at = script.find("\r\n", at + 2)) ++crlf;
    EXPECT_EQ(crlf, 29u);
    // The first LF must sit right after the first CR, so no bare LF comes before it.
    EXPECT_EQ(script.find('\n'), script.find("\r\n") + 1);
}

TEST(Schema, PurgeCleanupScriptIsTheFixedText) {
    EXPECT_EQ(PurgeCleanupScript(),
              "BEGIN TRANSACTION;\r\n"
              "DELETE FROM playsongTable WHERE iPlaylistId NOT IN (Select DISTINCT iPlaylistId from "
              "playlistTable);\r\n"
              "DELETE FROM playsongTable WHERE iSongId NOT IN (Select DISTINCT iSongId from songTable);\r\n"
              "DELETE FROM artistTable WHERE iArtistId NOT IN (Select DISTINCT iArtistId from songTable);\r\n"
              "DELETE FROM albumTable WHERE iAlbumId NOT IN (Select DISTINCT iAlbumId from songTable);\r\n"
              "DELETE FROM genreTable WHERE iGenreId NOT IN (Select DISTINCT iGenreId from songTable);\r\n"
              "COMMIT;\r\n");
}

TEST(Schema, PurgeStatementListsTheQuotedNames) {
    // An empty name list gives no statement at all; otherwise each name is quoted with its
    // apostrophe doubled.
    EXPECT_EQ(PurgeSongsStatement({}), "");
    EXPECT_EQ(PurgeSongsStatement({"a.mp3", "it's.wma"}),
              "DELETE FROM songTable WHERE cFileName NOT IN ('a.mp3','it''s.wma');\r\n");
}

// The dump goes to the user's state folder, made when missing, and never
// beside the program.
TEST(Schema, DumpToTheStateFolder) {
    TTempDir dir;
    TPlainCatalogueHost services(dir.Path());
    TSqlRunner runner(services, TSqlEngineKind::Embedded);
    CreateDatabase(runner);
#ifdef _WIN32
    // The user's folder for it is %LOCALAPPDATA%, and the program writes "/".
    const char* homeVariable = "LOCALAPPDATA";
    std::string base = dir.Path();
    std::replace(base.begin(), base.end(), '\\', '/');
    const std::string home = base + "/home", state = base + "/state";
    const std::string inHome = home + "/Velmora Veziz/Dump.txt";
#else
    const char* homeVariable = "HOME";
    const std::string home = dir.File("home"), state = dir.File("state");
    // Without a usable XDG_STATE_HOME, the dump goes under HOME's .local/state, in a folder named
    // for the program.
    const std::string inHome = home + "/.local/state/velmora-veziz/Dump.txt";
#endif
    // XDG_STATE_HOME (unset, or a value) and where the dump goes.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, inHome},
        {"", inHome},
        {"relative/state", inHome},  // not an absolute path: ignored
        {state + "/", state + "/velmora-veziz/Dump.txt"},
    };
    // Each round sets HOME and XDG_STATE_HOME through EnvGuard objects whose lifetimes end with
    // the round.
    for (const auto& [value, expected] : cases) {
        velmora::testing::EnvGuard homeGuard(homeVariable, home.c_str());
        velmora::testing::EnvGuard stateGuard("XDG_STATE_HOME", value ? value->c_str() : nullptr);
        ASSERT_EQ(DumpFilePath(), expected) << value.value_or("(unset)");
        // Nothing in this test creates the state folders, so DumpDatabase must make them itself.
        DumpDatabase(runner);
        EXPECT_EQ(test::ReadFileText(expected), DumpDatabaseText(runner)) << expected;
        // Three rounds share the same path, so the file is removed to make each round prove its
        // own write.
        std::filesystem::remove(expected);
    }
    EXPECT_FALSE(std::filesystem::exists(platform::ProgramFolder() + "/Dump.txt"));
    velmora::testing::EnvGuard noHome(homeVariable, nullptr);
    velmora::testing::EnvGuard noState("XDG_STATE_HOME", nullptr);
    // With neither HOME nor XDG_STATE_HOME set, there is no dump path and the result is empty.
    EXPECT_EQ(DumpFilePath(), "");
}

}  // namespace
}  // namespace velmora
