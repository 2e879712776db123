// Sorting the song list and deleting songs from the player.
#include <filesystem>

#include "CatalogueTestSupport.h"

namespace velmora::test {
namespace {

TSongListRow Row(std::vector<std::string> subItems) {
    TSongListRow row;
    row.SubItems = std::move(subItems);
    return row;
}

class SongSort : public ::testing::Test {
  protected:
    void SetUp() override {
        // File Name, Title, Artist, Album, Track, ...
        list().Append(Row({"c.mp3", "beta", "Zed", "x", "10"}));
        list().Append(Row({"a.mp3", "Alpha", "amy", "x", "2"}));
        list().Append(Row({"b.mp3", "100", "Bob", "x", "1"}));
        list().Append(Row({"d.mp3", "20", "bob", "x", "-3"}));
    }
    TSongListModel& list() { return player.Catalogue->SongList; }
    TCatalogue& cat() { return *player.Catalogue; }
    std::string Column(int subItem) {
        std::string s;
        for (size_t r = 0; r < list().RowCount(); ++r) s += (r ? " " : "") + list().SubItem(r, subItem);
        return s;
    }
    std::string Marks() {
        std::string s;
        // "." no mark, "^" ascending, "v" descending.
        for (int c = 0; c <= SongSubItemCount; ++c) {
            const TSortMark mark = cat().SortMarkOf(c);
            s += mark == TSortMark::Ascending ? "^ " : mark == TSortMark::Descending ? "v " : ". ";
        }
        return s;
    }
    TPlayer player;
};

TEST_F(SongSort, ClicksSortAscendingThenDescendingWithOneMark) {
    EXPECT_EQ(Marks(), ". . . . . . . . . . . . ");
    cat().SortByColumn(2);  // "Title"
    EXPECT_EQ(cat().SortColumn, 3);
    // Two numbers compare as numbers; a number and a word as text, ignoring case.
    EXPECT_EQ(Column(SubTitle), "20 100 Alpha beta");
    EXPECT_EQ(Marks(), ". . ^ . . . . . . . . . ");
    cat().SortByColumn(2);
    EXPECT_EQ(cat().SortColumn, -3);
    EXPECT_EQ(Column(SubTitle), "beta Alpha 100 20");
    EXPECT_EQ(Marks(), ". . v . . . . . . . . . ");
    cat().SortByColumn(3);  // "Artist": a new column starts ascending
    EXPECT_EQ(cat().SortColumn, 4);
    EXPECT_EQ(Column(SubArtist).substr(0, 4), "amy ");
    EXPECT_EQ(Column(SubArtist).substr(12), "Zed");  // "Bob" and "bob" compare equal
    EXPECT_EQ(Marks(), ". . . ^ . . . . . . . . ");
    cat().SortByColumn(11);  // the last column gets its mark too
    EXPECT_EQ(Marks(), ". . . . . . . . . . . ^ ");
}

TEST_F(SongSort, TracksSortAsNumbersAndLaterRowsGoBelow) {
    cat().SortByColumn(5);  // "Track"
    EXPECT_EQ(Column(SubTrack), "-3 1 2 10");
    list().Append(Row({"e.mp3", "e", "e", "x", "0"}));
    EXPECT_EQ(Column(SubTrack), "-3 1 2 10 0");
    cat().SortByColumn(1);  // "File Name"
    EXPECT_EQ(Column(SubFileName), "a.mp3 b.mp3 c.mp3 d.mp3 e.mp3");
}

TEST_F(SongSort, AnUnsortedListSortsByFileName) {
    EXPECT_EQ(cat().SortColumn, 0);
    cat().SortSongList();
    EXPECT_EQ(cat().SortColumn, 2);
    EXPECT_EQ(Column(SubFileName), "a.mp3 b.mp3 c.mp3 d.mp3");
}

TEST(SongCompare, NumbersOnlyWithinThe32BitRange) {
    TPlayer player;
    TCatalogue& cat = *player.Catalogue;
    cat.SortColumn = 3;
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"2", "10", -1},         {"-5", "3", -1}, {"007", "7", 0},
        {"+7", "7", 0},          {"9", "10x", 1},  // text: "9" after "10x"
        {"2147483648", "3", -1},                   // beyond 32 bits: text
        {"abc", "ABC", 0},
    };
    for (const Case& c : cases) {
        const int r = cat.CompareSongRows(Row({"f", c.a}), Row({"f", c.b}));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        cat.SortColumn = -3;
        const int d = cat.CompareSongRows(Row({"f", c.a}), Row({"f", c.b}));
        EXPECT_EQ((d > 0) - (d < 0), -c.sign);
        cat.SortColumn = 3;
    }
}

TEST(SongCompare, AnInconsistentMixOfNumbersAndWordsStillSortsSafely) {
    TPlayer player;
    TCatalogue& cat = *player.Catalogue;
    const char* titles[] = {"9", "10", "10x", "-1", "b", "2147483648", "", "0"};
    for (int i = 0; i < 300; ++i) cat.SongList.Append(Row({"f" + std::to_string(i), titles[(i * 7) % 8]}));
    cat.SortByColumn(2);
    cat.SortByColumn(2);
    EXPECT_EQ(cat.SongList.RowCount(), 300u);
    EXPECT_EQ(cat.SongList.CountFileName("f299"), 1u);
}

class SongDeletion : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    SongDeletion() : player(GetParam()) {}
    void SetUp() override {
        player.CreateDatabase();
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
            WriteMp3(player.Song(name),
                     Mp3Tags(name, std::string("Artist ") + name, std::string("Album ") + name));
        cat().RefreshAll();
        cat().DropSongsOnTree(nullptr, {"a.mp3", "b.mp3", "d.mp3"});
        cat().SortColumn = 2;
        cat().SortSongList();
    }
    TCatalogue& cat() { return *player.Catalogue; }
    TPlayer player;
};

TEST_P(SongDeletion, SelectedSongsLeaveDiskDatabaseListAndPlayLists) {
    cat().DeleteSongs({0, 1, 2});  // a, b, c
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) EXPECT_FALSE(Exists(player.Song(name))) << name;
    EXPECT_TRUE(Exists(player.Song("d.mp3")));
    EXPECT_EQ(player.ListNames(), std::vector<std::string>{"d.mp3"});
    EXPECT_EQ(player.Query("select cFileName from songTable;"), "d.mp3\n");
    EXPECT_EQ(player.Query("select cAlbumTitle from albumTable;"), "Album d.mp3\n");
    ASSERT_EQ(cat().Playlists.TopLevelCount(), 1u);
    ASSERT_EQ(cat().Playlists.TopLevel(0)->ChildCount(), 1u);
    EXPECT_EQ(cat().Playlists.TopLevel(0)->Child(0)->Label(), "d.mp3");
    player.ExpectServicesIdle();
}

TEST_P(SongDeletion, KeysAndTheTrashDeleteTheSameWay) {
    cat().SongListKeyReleased(TEditKey::Other, {0});
    EXPECT_TRUE(Exists(player.Song("a.mp3")));
    cat().SongListKeyReleased(TEditKey::Backspace, {0});
    EXPECT_FALSE(Exists(player.Song("a.mp3")));
    cat().SongListKeyReleased(TEditKey::Delete,
                              {});  // nothing selected: nothing deleted, the refreshes still run
    EXPECT_EQ(cat().SongList.RowCount(), 3u);
    cat().DropSelectedSongs(TDropTarget::Trash, nullptr, {0});
    EXPECT_FALSE(Exists(player.Song("b.mp3")));
    EXPECT_EQ(player.Count("songTable"), 2);
}

TEST_P(SongDeletion, DeletingEverySongRemovesTheirRowsAndPlayListEntries) {
    const TWorkOutcome outcome = cat().DeleteSongs({0, 1, 2, 3});
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_EQ(cat().SongList.RowCount(), 0u);
    EXPECT_EQ(player.Count("songTable"), 0);
    EXPECT_EQ(player.Count("playsongTable"), 0);
    EXPECT_EQ(outcome.Songs, 0);
    EXPECT_EQ(outcome.Entries, 0);
    // The play list the user made stays, empty.
    EXPECT_EQ(outcome.Playlists, 1);
    ASSERT_EQ(cat().Playlists.TopLevelCount(), 1u);
    EXPECT_EQ(cat().Playlists.TopLevel(0)->ChildCount(), 0u);
}

TEST_P(SongDeletion, NothingOutsideTheAudioDirectoryIsEverDeleted) {
    const std::string outside = player.Root.Path() + "/outside.mp3";
    WriteFileBytes(outside, "keep");
    TSongInfoRec rec;
    rec.cFileName = "../../../outside.mp3";
    cat().AddSongListItem(rec);
    const size_t row = cat().SongList.RowCount() - 1;
    cat().DeleteSongs({row});
    EXPECT_EQ(ReadFileBytes(outside), "keep");

    // Without an audio directory nothing is deleted at all.
    player.Services.AudioDir.clear();
    cat().DeleteSongs({0});
    EXPECT_TRUE(Exists(player.Song("a.mp3")));
    player.ExpectServicesIdle();
}

INSTANTIATE_TEST_SUITE_P(Engines, SongDeletion,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
