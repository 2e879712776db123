// Files and folders dropped onto the window from outside.
#include <filesystem>

#include "CatalogueTestSupport.h"

namespace velmora::test {
namespace {

using DropImport = TDropTest;

// Traces one dropped song through the whole import. The copy on the player must match the source
// byte for byte, and songTable gets one row holding the tag title. The song list shows the song,
// and the status callback sees exactly three messages in order: planning, copying and adding.
TEST_F(DropImport, OneSongIsCopiedCataloguedAndListed) {
    WriteMp3(Src("Drop.mp3"), Mp3Tags("Dropped"));
    std::vector<std::string> statuses;
    player.Services.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
    cat().ImportDroppedPaths({Src("Drop.mp3")});
    EXPECT_EQ(ReadFileBytes(player.Song("Drop.mp3")), ReadFileBytes(Src("Drop.mp3")));
    EXPECT_EQ(player.Query("select cFileName, cSongTitle from songTable;"), "Drop.mp3|Dropped\n");
    EXPECT_EQ(player.ListNames(), std::vector<std::string>{"Drop.mp3"});
    EXPECT_EQ(statuses, (std::vector<std::string>{kPlanningCopyStatus, "Copying file " + Src("Drop.mp3"),
                                                  "Adding file:Drop.mp3"}));
    player.ExpectServicesIdle();
}

// Each case drops a file whose name collides with a song already on the player, either exactly or
// once its accent is stripped. The existing file and its database row (id and play count) must
// stay untouched, while the dropped song lands under a numbered name beside it.
TEST_F(DropImport, ASongOfAKnownNameLiesBesideItAndTheOneOnThePlayerKeepsItsRowAndEntries) {
    struct Case {
        const char* name;
        const char* existing;  // the file on the player
        const char* dropped;   // the file dropped, same name once its accents are stripped
    } cases[] = {
        {"same name", "Same.mp3", "Same.mp3"},
        {"accents", "Cafe.mp3", "Caf\u00e9.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own player, so no file or row from the previous case carries over.
        TPlayer fresh;
        fresh.CreateDatabase();
        TCatalogue& catalogue = *fresh.Catalogue;
        WriteMp3(fresh.Song(c.existing), Mp3Tags("Old Title", "Old Artist"));
        WriteMp3(fresh.Song("Other.mp3"), Mp3Tags("Other"));
        catalogue.RefreshAll();
        // Dropping both songs on the tree gives them play list entries; the count of two joined
        // entries below shows both still point at surviving rows after the import.
        catalogue.DropSongsOnTree(nullptr, {"Other.mp3", c.existing});
        // Snapshot of the old row's id and play count, compared after the import to show the row
        // was left alone.
        const std::string before = fresh.Query(
            "select iSongId, iNrPlayed from songTable where cFileName = '" + std::string(c.existing) + "';");
        TDemoMp3 replacement = Mp3Tags("New Title", "New Artist");
        // A length of 4 seconds against the old song's 2 lets the track-length column tell the two
        // rows apart.
        replacement.Seconds = 4;
        WriteMp3(Src(c.dropped), replacement);
        const std::string onPlayer = ReadFileBytes(fresh.Song(c.existing));
        const TWorkOutcome outcome = catalogue.ImportDroppedPaths({Src(c.dropped)});
        // Nothing on the player is replaced: the new song gets the next free name.
        const std::string beside = std::string(c.existing).insert(std::string(c.existing).size() - 4, " (2)");
        ASSERT_EQ(outcome.RenamedSongs.size(), 1u);
        EXPECT_EQ(outcome.RenamedSongs[0].PlayerName, beside);
        EXPECT_EQ(ReadFileBytes(fresh.Song(c.existing)), onPlayer);
        EXPECT_EQ(ReadFileBytes(fresh.Song(beside)), ReadFileBytes(Src(c.dropped)));
        EXPECT_EQ(fresh.Query("select iSongId, iNrPlayed from songTable where cFileName = '" +
                              std::string(c.existing) + "';"),
                  before);
        auto rowOf = [&](const std::string& name) {
            return fresh.Query(
                "select s.cSongTitle, a.cArtistName, s.iTrackLength from songTable s join "
                "artistTable a using (iArtistId) where s.cFileName = '" +
                name + "';");
        };
        EXPECT_EQ(rowOf(c.existing), "Old Title|Old Artist|2\n");
        EXPECT_EQ(rowOf(beside), "New Title|New Artist|4\n");
        // Three rows: Other.mp3, the existing song and the new one beside it.
        EXPECT_EQ(fresh.Count("songTable"), 3);
        EXPECT_EQ(fresh.Query("select count(*) from playsongTable join songTable using (iSongId);"), "2\n");
        // The song list must show the new row with its own title, not the old song's.
        const std::optional<size_t> row = catalogue.SongList.RowOfFileName(beside);
        ASSERT_TRUE(row);
        EXPECT_EQ(catalogue.SongList.SubItem(*row, SubTitle), "New Title");
        EXPECT_EQ(catalogue.SongList.RowCount(), 3u);
        fresh.ExpectServicesIdle();
    }
}

// The folder mixes two songs whose extensions differ in case, a WMA, a text file whose name merely
// contains ".mp3", an m3u play list and a nested folder.
TEST_F(DropImport, AFolderBecomesAPlayListOfItsSongs) {
    const std::string folder = Src("Road Songs");
    std::filesystem::create_directories(testing::Utf8Path(folder + "/inner"));
    WriteMp3(folder + "/one.mp3", Mp3Tags("One"));
    WriteMp3(folder + "/two.Mp3", Mp3Tags("Two"));
    TDemoWma wma;
    WriteWma(folder + "/three.wma", wma);
    WriteFileBytes(folder + "/notes.mp3.txt", "not a song");
    WriteFileBytes(folder + "/mix.m3u", "three.wma\r\none.mp3\r\n");
    WriteMp3(folder + "/inner/deep.mp3", Mp3Tags("Deep"));

    // The trailing slash must not change the list's name, which still comes out as "Road Songs".
    cat().ImportDroppedPaths({folder + "/"});
    std::vector<std::string> copied;
    // MyDb sits in the audio directory too, so it is skipped; the .txt and .m3u files must not
    // show up among the copies.
    for (const auto& e : std::filesystem::directory_iterator(testing::Utf8Path(player.AudioDir)))
        if (e.path().filename() != "MyDb") copied.push_back(e.path().filename().string());
    std::sort(copied.begin(), copied.end());
    // The folder inside is walked too and makes a play list of its own.
    EXPECT_EQ(copied, (std::vector<std::string>{"deep.mp3", "one.mp3", "three.wma", "two.Mp3"}));
    EXPECT_EQ(player.Count("songTable"), 4);
    // The play list file is imported where it lies, then the folders' own play lists are saved.
    EXPECT_EQ(
        player.Query("select iPlaylistId, cPlaylistName, cFileName from playlistTable order by iPlaylistId;"),
        "1|mix|mix.m3u\n2|Road Songs|\n3|inner|\n");
    // Besides the ids in playlistTable, the tree holds the m3u list, then the folder lists, in
    // that order.
    ASSERT_EQ(cat().Playlists.TopLevelCount(), 3u);
    // Index 1 is the second top-level node; its Data is the folder list's playlistTable id.
    TPlaylistNode* node = cat().Playlists.TopLevel(1);
    EXPECT_EQ(node->Label(), "Road Songs");
    EXPECT_EQ(node->Data(), 2);
    ASSERT_EQ(node->ChildCount(), 3u);
    EXPECT_EQ(node->Child(2)->Label(), "three.wma");  // the songs without a track number last
    // The m3u names two files, and both resolve to catalogued songs.
    EXPECT_EQ(
        player.Query("select count(*) from playsongTable where iPlaylistId = 1 and iSongId is not null;"),
        "2\n");
    // Road Songs holds only its three direct songs; deep.mp3 belongs to the inner list.
    EXPECT_EQ(
        player.Query("select count(*) from playsongTable where iPlaylistId = 2 and iSongId is not null;"),
        "3\n");
    player.ExpectServicesIdle();
}

TEST_F(DropImport, SongsRenamedForTheirAccentsStayInTheFolderAndM3uPlayLists) {
    const std::string folder = Src("Caf\u00e9 Mix");
    std::filesystem::create_directories(testing::Utf8Path(folder));
    WriteMp3(folder + "/Se\u00f1orita.mp3", Mp3Tags("Senorita"));
    WriteMp3(folder + "/plain.mp3", Mp3Tags("Plain"));
    WriteFileBytes(folder + "/list.m3u", "Se\u00f1orita.mp3\r\nplain.mp3\r\n");
    // The left join would show an empty file name for any entry that lost its song.
    cat().ImportDroppedPaths({folder});
    EXPECT_EQ(player.Query("select cFileName from songTable order by cFileName;"),
              "Senorita.mp3\nplain.mp3\n");
    // The folder keeps its own name (in Windows-1252, as MyDb holds every text);
    // its entries are the songs as the player holds them.
    EXPECT_EQ(player.Query("select p.cPlaylistName, s.cFileName from playlistTable p join playsongTable e "
                           "using (iPlaylistId) left join songTable s using (iSongId) order by "
                           "p.iPlaylistId, s.cFileName;"),
              "list|Senorita.mp3\nlist|plain.mp3\nCaf\xe9 Mix|Senorita.mp3\nCaf\xe9 Mix|plain.mp3\n");
    player.ExpectServicesIdle();
}

// A character with no Windows-1252 form is stored as "?", and the tree label must match the stored
// name both right after the drop and after the play lists are reloaded.
TEST_F(DropImport, AFolderNameOutsideTheCodePageIsShownAsMyDbHoldsIt) {
    const std::string folder = Src("Snow \u2603 Songs");
    std::filesystem::create_directories(testing::Utf8Path(folder));
    WriteMp3(folder + "/flake.mp3", Mp3Tags("Flake"));
    cat().ImportDroppedPaths({folder});
    EXPECT_EQ(player.Query("select cPlaylistName from playlistTable;"), "Snow ? Songs\n");
    ASSERT_EQ(cat().Playlists.TopLevelCount(), 1u);
    EXPECT_EQ(cat().Playlists.TopLevel(0)->Label(), "Snow ? Songs");
    cat().RefreshPlaylists();
    ASSERT_EQ(cat().Playlists.TopLevelCount(), 1u);
    EXPECT_EQ(cat().Playlists.TopLevel(0)->Label(), "Snow ? Songs");
}

// "Empty" has no songs of its own and "nothing" has none anywhere, so only "only-below" makes a
// list. The second drop makes another list of the same name, counts the song as already there and
// adds a second entry rather than a second song row.
TEST_F(DropImport, FoldersWithoutSongsMakeNoPlayListAndTwoDropsMakeTwoLists) {
    std::filesystem::create_directories(testing::Utf8Path(Src("Empty/only-below")));
    std::filesystem::create_directories(testing::Utf8Path(Src("Empty/nothing")));
    WriteMp3(Src("Empty/only-below/x.mp3"), Mp3Tags("X"));
    cat().ImportDroppedPaths({Src("Empty")});
    const TWorkOutcome again = cat().ImportDroppedPaths({Src("Empty")});
    EXPECT_EQ(again.SongsAlreadyThere, 1);
    EXPECT_EQ(player.Query("select cPlaylistName from playlistTable;"), "only-below\nonly-below\n");
    EXPECT_EQ(player.Count("songTable"), 1);
    EXPECT_EQ(player.Count("playsongTable"), 2);
}

// The m3u comes first in the drop yet its entries resolve, so songs are imported before play list
// files, and the file's order b then a survives in iOrderNr. Neither the text file nor the m3u is
// copied onto the player.
TEST_F(DropImport, SongsBeforePlayListFilesAndOtherFilesIgnored) {
    WriteFileBytes(Src("list.m3u"), "b.mp3\r\na.mp3\r\n");
    WriteMp3(Src("a.mp3"), Mp3Tags("A"));
    WriteMp3(Src("b.mp3"), Mp3Tags("B"));
    WriteFileBytes(Src("song.mp3.txt"), "text");
    cat().ImportDroppedPaths({Src("list.m3u"), Src("a.mp3"), Src("song.mp3.txt"), Src("b.mp3")});
    EXPECT_FALSE(Exists(player.Song("song.mp3.txt")));
    EXPECT_FALSE(Exists(player.Song("list.m3u")));
    EXPECT_EQ(
        player.Query("select group_concat(cFileName, ',') from (select s.cFileName from playsongTable join "
                     "songTable s using (iSongId) order by iOrderNr);"),
        "b.mp3,a.mp3\n");
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 1u);
}

// Source and destination are the same file: the status list lacks the copying message. The size
// check makes sure a file truncated by copying onto itself would show in the byte comparison.
TEST_F(DropImport, AFileAlreadyInTheAudioDirectoryIsNotCopiedOntoItself) {
    WriteMp3(player.Song("Here.mp3"), Mp3Tags("Here"));
    const std::string before = ReadFileBytes(player.Song("Here.mp3"));
    ASSERT_GT(before.size(), 1000u);
    std::vector<std::string> statuses;
    player.Services.OnStatus = [&](const std::string& s) { statuses.push_back(s); };
    cat().ImportDroppedPaths({player.Song("Here.mp3")});
    EXPECT_EQ(ReadFileBytes(player.Song("Here.mp3")), before);
    EXPECT_EQ(player.Query("select cSongTitle from songTable;"), "Here\n");
    EXPECT_EQ(statuses, (std::vector<std::string>{kPlanningCopyStatus, "Adding file:Here.mp3"}));
}

// With no audio directory the drop only shows a notice; neither the song nor the folder is
// imported.
TEST_F(DropImport, WithoutAnAudioDirectoryNothingIsCopied) {
    WriteMp3(Src("Drop.mp3"), Mp3Tags("Dropped"));
    std::filesystem::create_directory(testing::Utf8Path(Src("Folder")));
    WriteMp3(Src("Folder/f.mp3"), Mp3Tags("F"));
    player.Services.AudioDir.clear();
    cat().ImportDroppedPaths({Src("Drop.mp3"), Src("Folder")});
    EXPECT_EQ(player.Services.Notice, kDropWithoutPlayerText);
    EXPECT_FALSE(Exists(player.Song("Drop.mp3")));
    EXPECT_EQ(cat().Playlists.TopLevelCount(), 0u);
    player.ExpectServicesIdle();
}

// The first poll records the directory listing. During the drop each pending-events callback polls
// again, and no refresh may start while the drop's work count is raised; the first poll after the
// drop sees the new file and refreshes exactly once.
TEST_F(DropImport, TheWorkCountKeepsTheMonitorQuietDuringTheDrop) {
    WriteMp3(player.Song("before.mp3"), Mp3Tags("Before"));
    cat().PollAudioDirectory();
    WriteMp3(Src("Drop.mp3"), Mp3Tags("Dropped"));
    int ticksDuringDrop = 0, refreshes = 0;
    // A "Updating MP3 player." status is the sign that a poll started a refresh.
    player.Services.OnStatus = [&](const std::string& s) { refreshes += s == "Updating MP3 player."; };
    player.Services.OnProcessPendingEvents = [&] {
        ++ticksDuringDrop;
        cat().PollAudioDirectory();  // a timer tick arriving while the drop runs
    };
    cat().ImportDroppedPaths({Src("Drop.mp3")});
    EXPECT_GT(ticksDuringDrop, 0);
    EXPECT_EQ(refreshes, 0);
    // Cleared so the poll below runs outside the drop.
    player.Services.OnProcessPendingEvents = nullptr;
    cat().PollAudioDirectory();  // the first tick after the drop sees the new listing
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace velmora::test
