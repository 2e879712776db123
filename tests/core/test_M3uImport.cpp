// M3U play list files imported into the database.
#include <filesystem>

#include "CatalogueTestSupport.h"

namespace velmora::test {
namespace {

class M3uImport : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    M3uImport() : player(GetParam()) {}
    void SetUp() override {
        player.CreateDatabase();
        for (const char* name : {"Song.MP3", "Song.wma", "Song.mp3", "One.mp3", "Two.mp3", "It's.mp3"}) {
            TSongInfoRec rec;
            rec.cFileName = name;
            ASSERT_TRUE(cat().InsertSongRow(rec));
        }
        elsewhere = outside.Path() + "/";
    }
    TCatalogue& cat() { return *player.Catalogue; }
    std::string Entries(const std::string& playlistFile) {
        return player.Query(
            "select group_concat(cFileName, ',') from (select s.cFileName from playsongTable e join "
            "playlistTable "
            "p using (iPlaylistId) join songTable s using (iSongId) where p.cFileName = '" +
            playlistFile + "' order by iOrderNr);");
    }
    TPlayer player;
    TTempDir outside;
    std::string elsewhere;
};

TEST_P(M3uImport, AFirstImportMakesAPlayListNamedAfterTheFile) {
    WriteFileBytes(elsewhere + "Party Mix.m3u",
                   "#EXTM3U\r\nC:\\Music\\Artist\\Song.MP3\r\n../x/Song.wma\r\nSong.mp3\r\nNot There.mp3\r\n"
                   "Song.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Party Mix.m3u");
    EXPECT_EQ(player.Query("select * from playlistTable;"), "1|Party Mix|Party Mix.m3u|4\n");
    // Entries in file order, a song named twice entered twice, a missing song dropped.
    EXPECT_EQ(Entries("Party Mix.m3u"), "Song.MP3,Song.wma,Song.mp3,Song.mp3\n");
    EXPECT_EQ(player.Query("select iPlaysongId, iOrderNr from playsongTable order by iOrderNr;"),
              "1|1\n2|2\n3|3\n4|4\n");
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 0u);  // the tree is not touched
    player.ExpectServicesIdle();
}

TEST_P(M3uImport, ImportingAgainKeepsIdAndNameAndReplacesTheEntries) {
    WriteFileBytes(elsewhere + "Mix.m3u", "One.mp3\r\nTwo.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Mix.m3u");
    player.Query("update playlistTable set cPlaylistName = 'Renamed';");
    WriteFileBytes(elsewhere + "Mix.m3u", "Two.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Mix.m3u");
    EXPECT_EQ(player.Query("select * from playlistTable;"), "1|Renamed|Mix.m3u|4\n");
    EXPECT_EQ(Entries("Mix.m3u"), "Two.mp3\n");
    // The old entries go before the next id is taken, so ids start over when no other list has entries.
    EXPECT_EQ(player.Query("select iPlaysongId from playsongTable;"), "1\n");
}

TEST_P(M3uImport, UnixLineEndsImportEveryEntry) {
    WriteFileBytes(elsewhere + "unix.m3u", "#EXTM3U\nOne.mp3\nTwo.mp3\n../d/Song.wma\nIt's.mp3\n");
    cat().ImportPlaylist(elsewhere + "unix.m3u");
    EXPECT_EQ(Entries("unix.m3u"), "One.mp3,Two.mp3,Song.wma,It's.mp3\n");
}

TEST_P(M3uImport, FileNamesWithApostrophesAndEmptyOrUnreadableFiles) {
    WriteFileBytes(elsewhere + "Sam's.m3u", "It's.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Sam's.m3u");
    EXPECT_EQ(player.Query("select cPlaylistName, cFileName from playlistTable;"), "Sam's|Sam's.m3u\n");
    EXPECT_EQ(Entries("Sam''s.m3u"), "It's.mp3\n");

    // Entries naming no catalogued song: an empty play list, still stored.
    WriteFileBytes(elsewhere + "none.m3u", "nothing.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "none.m3u");
    EXPECT_EQ(player.Query("select cPlaylistName from playlistTable where cFileName = 'none.m3u';"),
              "none\n");

    // A file that cannot be read changes nothing and is named: no play list is
    // made for it, and an existing play list keeps its entries.
    struct TCase {
        const char* Name;
        std::string Path;
    };
    std::filesystem::create_directory(elsewhere + "folder.m3u");
    const TCase unreadable[] = {{"missing, no play list yet", elsewhere + "missing.m3u"},
                                {"a folder, not a file", elsewhere + "folder.m3u"}};
    for (const TCase& c : unreadable) {
        SCOPED_TRACE(c.Name);
        const TWorkOutcome outcome = cat().ImportPlaylist(c.Path);
        EXPECT_TRUE(outcome.Done());
        ASSERT_EQ(outcome.Skipped.size(), 1u);
        EXPECT_EQ(outcome.Skipped[0].Path, c.Path);
        EXPECT_FALSE(outcome.Skipped[0].Reason.empty());
    }
    EXPECT_EQ(player.Query("select count(*) from playlistTable where cFileName in ('missing.m3u', "
                           "'folder.m3u');"),
              "0\n");
    std::filesystem::remove(elsewhere + "Sam's.m3u");
    const TWorkOutcome gone = cat().ImportPlaylist(elsewhere + "Sam's.m3u");
    EXPECT_EQ(gone.Skipped.size(), 1u);
    EXPECT_EQ(Entries("Sam''s.m3u"), "It's.mp3\n");
    EXPECT_EQ(gone.Entries, 1);
    player.ExpectServicesIdle();
}

TEST_P(M3uImport, WithoutADatabaseNothingIsImported) {
    std::filesystem::remove(player.Db());
    std::filesystem::create_directory(player.Db());
    WriteFileBytes(elsewhere + "Mix.m3u", "One.mp3\r\n");
    cat().ImportPlaylist(elsewhere + "Mix.m3u");
    player.ExpectServicesIdle();
}

INSTANTIATE_TEST_SUITE_P(Engines, M3uImport,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
