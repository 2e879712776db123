// Hostile values through both engines: what MyDb holds is data, never SQL, and
// what a tag or a file name holds reaches MyDb as a text. Every case must leave
// no file written outside the player, no row added or lost, and an outcome
// that tells the truth.
#include <algorithm>
#include <filesystem>
#include <iterator>

#include "CatalogueTestSupport.h"

namespace velmora::test {
namespace {

// An SQL constant for any bytes (a line end, a NUL, a quote): a blob cast to text.
std::string TextConstant(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return "CAST(x'" + hex + "' AS TEXT)";
}

class HostileValues : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    HostileValues() : player(GetParam()) {}
    TCatalogue& cat() { return *player.Catalogue; }

    // Every file of a folder tree, for "nothing was written" checks.
    static std::vector<std::string> FilesUnder(const std::string& folder) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    TPlayer player;
    // Where an attack would write; must stay empty.
    TTempDir outside;
};

// A play list row whose iDirId holds SQL: a rebuild carries the play list over
// with iDirId 4 and runs none of it.
TEST_P(HostileValues, APlayListFolderIdHoldingSqlIsNeverRun) {
    WriteMp3(player.Song("a.mp3"), Mp3Tags("A"));
    WriteMp3(player.Song("b.mp3"), Mp3Tags("B"));
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    ASSERT_TRUE(cat().DropSongsOnTree(nullptr, {"b.mp3", "a.mp3"}).Done());
    const std::string written = outside.File("written");
    const std::string touched = outside.File("touched");
    const std::string attack = "4); select writefile('" + written +
                               "', 'x'); INSERT INTO songTable (iSongId, cFileName) VALUES (99, "
                               "'extra.mp3');\n.shell touch " +
                               touched + "\n--";
    player.Query("UPDATE playlistTable SET iDirId = " + TextConstant(attack) + ";");
    ASSERT_EQ(player.Query("select typeof(iDirId) from playlistTable;"), "text\n");

    const TWorkOutcome outcome = cat().RebuildDatabase();
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(outcome.Songs, 2);
    EXPECT_EQ(outcome.Playlists, 1);
    EXPECT_EQ(outcome.Entries, 2);
    EXPECT_EQ(player.Query("select cFileName from songTable order by cFileName;"), "a.mp3\nb.mp3\n");
    EXPECT_EQ(player.Query("select iDirId, typeof(iDirId) from playlistTable;"), "4|integer\n");
    EXPECT_EQ(player.Query("select s.cFileName from playsongTable e join songTable s using (iSongId) "
                           "order by e.iOrderNr;"),
              "b.mp3\na.mp3\n");
    EXPECT_TRUE(FilesUnder(outside.Path()).empty());
}

// Tag texts no SQL text may hold as they stand, each in a WMA file's title and
// artist: every song is catalogued, the texts come back as MyDb holds them,
// and refreshes add no row and write nothing anywhere.
TEST_P(HostileValues, HostileTagTextsAreDataThroughRebuildAndRefresh) {
    const std::string touched = outside.File("touched");
    const struct {
        const char* file;
        std::string tag;
        std::string stored;  // the title as MyDb gives it back; "" = not compared
    } cases[] = {
        {"nul.wma", std::string("Before\0After", 12), "Before"},
        {"crlf.wma", "Line\r\nBreak\rEnd", "Line\nBreak\rEnd"},
        {"quotes.wma", "It's \"quoted\" ''", "It's \"quoted\" ''"},
        {"shell.wma", "x\n.shell touch " + touched + "\n", ""},
        {"drop.wma", "'); DROP TABLE songTable; --", "'); DROP TABLE songTable; --"},
        // The WMA reader takes 250 characters of a text.
        {"long.wma", std::string(300, 'L'), std::string(250, 'L')},
        {"surrogate.wma", "lone \xED\xA0\x80 half", "lone ? half"},
        {"fakerow.wma", "x\n5|Fake", ""},
        {"bars.wma", "a|b||c", "a|b||c"},
    };
    for (const auto& c : cases) {
        TDemoWma wma;
        wma.Title = c.tag;
        wma.Artist = c.tag;
        wma.Album = c.tag;
        wma.Genre = c.tag;
        WriteWma(player.Song(c.file), wma);
    }
    WriteMp3(player.Song("plain.mp3"), Mp3Tags("Plain"));
    const long long songs = static_cast<long long>(std::size(cases)) + 1;

    const TWorkOutcome rebuilt = cat().RebuildDatabase();
    EXPECT_TRUE(rebuilt.Complete()) << rebuilt.Cause
                                    << (rebuilt.Skipped.empty() ? "" : rebuilt.Skipped[0].Reason);
    EXPECT_EQ(rebuilt.Songs, songs);
    EXPECT_EQ(player.Count("songTable"), songs);
    for (const auto& c : cases) {
        if (c.stored.empty()) continue;
        EXPECT_EQ(player.Query("select hex(cSongTitle) from songTable where cFileName = '" +
                               std::string(c.file) + "';"),
                  player.Query("select hex(" + TextConstant(c.stored) + ");"))
            << c.file;
    }
    const long long artists = player.Count("artistTable");

    // A fresh window (nothing shown) and one that shows every song: neither adds
    // a row, and the names are found again.
    for (int round = 0; round < 2; ++round) {
        if (round == 0) cat().ForgetShownPlayer();
        const TWorkOutcome refreshed = cat().RefreshAll();
        EXPECT_TRUE(refreshed.Complete()) << refreshed.Cause;
        EXPECT_EQ(refreshed.Songs, songs);
        EXPECT_EQ(player.Count("songTable"), songs);
        EXPECT_EQ(player.Count("artistTable"), artists);
        EXPECT_EQ(cat().SongList.RowCount(), static_cast<size_t>(songs));
    }
    EXPECT_EQ(player.Query("select cSongTitle from songTable where cFileName = 'nul.wma';"), "Before\n");
    EXPECT_TRUE(FilesUnder(outside.Path()).empty());
}

// Cells of MyDb that hold what their column should not: text in integer
// columns, ids out of range, NULLs. A rebuild carries every play list over, a
// refresh adds no row, and nothing fails.
TEST_P(HostileValues, HostileCellsOfMyDbAreNeverPassedOn) {
    WriteMp3(player.Song("a.mp3"), Mp3Tags("A"));
    WriteMp3(player.Song("b.mp3"), Mp3Tags("B"));
    ASSERT_TRUE(cat().RebuildDatabase().Complete());
    player.Query(
        "UPDATE songTable SET iTrackNr = 'seven', iYear = NULL, iFileSize = 'big' WHERE cFileName = 'a.mp3';"
        "INSERT INTO playlistTable VALUES(-5, 'Negative', '', 4);"
        "INSERT INTO playlistTable VALUES(9223372036854775807, 'Huge', NULL, 'four');"
        "INSERT INTO playlistTable VALUES(3, NULL, NULL, NULL);"
        "INSERT INTO playsongTable VALUES(1, -5, 1, (select iSongId from songTable where cFileName = "
        "'a.mp3'));"
        "INSERT INTO playsongTable VALUES(2, 9223372036854775807, 1, "
        "(select iSongId from songTable where cFileName = 'b.mp3'));"
        "INSERT INTO playsongTable VALUES(3, 3, 1, 'text');"
        "INSERT INTO playsongTable VALUES(4, 3, 2, 9223372036854775808);"
        "INSERT INTO songTable (iSongId, cSongTitle, cFileName) VALUES (9223372036854775807, NULL, "
        "'gone.mp3');");

    // A refresh brings the damaged row up to date from its file and adds none.
    TWorkOutcome refreshed = cat().RefreshAll();
    EXPECT_TRUE(refreshed.Complete()) << refreshed.Cause;
    EXPECT_EQ(player.Query("select iTrackNr, iYear, typeof(iFileSize) from songTable where cFileName = "
                           "'a.mp3';"),
              "1|2001|integer\n");
    EXPECT_EQ(player.Count("songTable"), 2);  // the row of a file that is gone is purged
    // A second song never lands on an id beyond the 32-bit range.
    WriteMp3(player.Song("c.mp3"), Mp3Tags("C"));
    player.Query("INSERT INTO songTable (iSongId, cFileName) VALUES (9223372036854775807, 'x.mp3');");
    WriteMp3(player.Song("x.mp3"), Mp3Tags("X"));
    refreshed = cat().RefreshAll();
    EXPECT_TRUE(refreshed.Complete()) << refreshed.Cause;
    EXPECT_EQ(player.Count("songTable"), 4);
    EXPECT_EQ(player.Query("select count(*) from songTable where cFileName = 'c.mp3' and iSongId between 1 "
                           "and 2147483647;"),
              "1\n");

    // The rebuild keeps all three play lists, each with a usable id and iDirId 4.
    const long long lists = player.Count("playlistTable");
    const TWorkOutcome outcome = cat().RebuildDatabase();
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(outcome.Songs, 4);
    EXPECT_EQ(outcome.Playlists, lists);
    EXPECT_EQ(player.Query("select count(*) from playlistTable where iPlaylistId between 1 and 2147483647 "
                           "and iDirId = 4;"),
              std::to_string(lists) + "\n");
    EXPECT_EQ(player.Query("select p.cPlaylistName, s.cFileName from playlistTable p join playsongTable e "
                           "using (iPlaylistId) join songTable s using (iSongId) order by 1;"),
              "Huge|b.mp3\nNegative|a.mp3\n");
    EXPECT_TRUE(FilesUnder(outside.Path()).empty());
}

// A song whose row the database refuses is skipped and named, the others are
// catalogued and the work is done; a failure of the database itself is no
// refused row and fails the work.
TEST_P(HostileValues, ASongWhoseRowIsRefusedIsSkippedAndNamed) {
    WriteMp3(player.Song("a.mp3"), Mp3Tags("A"));
    WriteMp3(player.Song("b.mp3"), Mp3Tags("Refused"));
    WriteMp3(player.Song("c.mp3"), Mp3Tags("C"));
    player.CreateDatabase();
    player.Query(
        "CREATE TRIGGER refuse BEFORE INSERT ON songTable WHEN NEW.cSongTitle = 'Refused' "
        "BEGIN SELECT RAISE(ABORT, 'no such title here'); END;");
    const TWorkOutcome outcome = cat().RefreshAll();
    EXPECT_TRUE(outcome.Done()) << outcome.Cause;
    ASSERT_EQ(outcome.Skipped.size(), 1u);
    EXPECT_EQ(outcome.Skipped[0].Path, player.Song("b.mp3"));
    EXPECT_EQ(outcome.Skipped[0].Reason, "its tags cannot be stored: no such title here (19)");
    EXPECT_EQ(player.Query("select cFileName from songTable order by 1;"), "a.mp3\nc.mp3\n");
    EXPECT_EQ(player.SortedListNames(), (std::vector<std::string>{"a.mp3", "c.mp3"}));
}

TEST_P(HostileValues, OnlyAStatementsOwnFailureIsARefusedRow) {
    player.CreateDatabase();
    player.Query(
        "CREATE TRIGGER refuse BEFORE INSERT ON artistTable BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    TSqlRunner& runner = cat().Runner;
    std::string output, refused;
    EXPECT_FALSE(runner.RunSqlForRow("INSERT INTO artistTable VALUES(1,'x');", output, refused));
    EXPECT_EQ(refused, "refused (19)") << runner.LastError();
    EXPECT_FALSE(runner.RunSqlForRow("INSERT INTO noSuchTable VALUES(1);", output, refused));
    EXPECT_EQ(refused, "") << runner.LastError();
    EXPECT_TRUE(runner.RunSqlForRow("INSERT INTO genreTable VALUES(1,'x');", output, refused));
    EXPECT_EQ(refused, "");
    EXPECT_EQ(player.Count("genreTable"), 1);
    // A damaged database: the database's failure, not the row's.
    WriteFileBytes(player.Db(), std::string(4096, 'x'));
    EXPECT_FALSE(runner.RunSqlForRow("INSERT INTO genreTable VALUES(2,'y');", output, refused));
    EXPECT_EQ(refused, "") << runner.LastError();
}

INSTANTIATE_TEST_SUITE_P(Engines, HostileValues,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
