// Sorting the song list and deleting songs from the player.
#include <stdlib.h>

#include <filesystem>
#include <memory>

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

TEST_F(SongSort, NumbersSortTheSameHeldAsNumbersOrAsTexts) {
    // "07" and "+5" are no plain numbers and are held as texts, yet sort as the
    // numbers they read as; a size past 32 bits and a word sort as texts.
    list().Clear();
    list().Append(Row({"a.mp3", "", "", "", "10", "", "", "", "", "", "5"}));
    list().Append(Row({"b.mp3", "", "", "", "07", "", "", "", "", "", "3000000000"}));
    list().Append(Row({"c.mp3", "", "", "", "+5", "", "", "", "", "", "x"}));
    list().Append(Row({"d.mp3", "", "", "", "-1", "", "", "", "", "", "40"}));
    cat().SortByColumn(5);  // "Track"
    EXPECT_EQ(Column(SubTrack), "-1 +5 07 10");
    cat().SortByColumn(11);  // "File Size (K)"
    EXPECT_EQ(Column(SubFileSize), "3000000000 5 40 x");
    cat().SortByColumn(11);
    EXPECT_EQ(Column(SubFileSize), "x 40 5 3000000000");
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
        const int r = cat.CompareSongRows(TSongRow(Row({"f", c.a})), TSongRow(Row({"f", c.b})));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        cat.SortColumn = -3;
        const int d = cat.CompareSongRows(TSongRow(Row({"f", c.a})), TSongRow(Row({"f", c.b})));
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

// A deletion that fails at any step keeps each song's file and its rows
// together, and names every song it did not delete: the file cannot be set
// aside, the row deletion fails, the commit never comes (the shell killed at
// it). The songs deleted are gone from the folder, MyDb, the list and the tree.
TEST_P(SongDeletion, AFailureAtAnyStepKeepsEachFileWithItsRows) {
    enum class TStep { None, SetAside, RowDeletion, Commit };
    struct TCase {
        const char* Name;
        TStep Step;
        std::vector<std::string> Deleted, Kept;  // of a, b, c (rows 0, 1, 2)
        bool Done;
    };
    const TCase cases[] = {
        {"no failure", TStep::None, {"a.mp3", "b.mp3", "c.mp3"}, {}, true},
        {"one file cannot be set aside", TStep::SetAside, {"a.mp3", "c.mp3"}, {"b.mp3"}, true},
        {"the row deletion fails", TStep::RowDeletion, {}, {"a.mp3", "b.mp3", "c.mp3"}, false},
        {"killed at the commit", TStep::Commit, {}, {"a.mp3", "b.mp3", "c.mp3"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Step == TStep::Commit && GetParam() != TSqlEngineKind::Shell) continue;
        TTempDir copy;
        const std::string audio = copy.Path();
        std::filesystem::copy(player.AudioDir, audio);
        TPlainCatalogueHost services(audio);
        TTempDir scratch;
        std::unique_ptr<TCatalogue> catalogue;
        if (c.Step == TStep::Commit) {
            catalogue = std::make_unique<TCatalogue>(
                services, std::make_unique<TShellSqlEngine>(std::string(VELMORA_FIXTURES_DIR) +
                                                            "/../support/dying-sqlite3.sh"));
        } else {
            catalogue = std::make_unique<TCatalogue>(services, GetParam());
        }
        if (c.Step == TStep::SetAside)
            std::filesystem::create_directory(audio + "/.velmora-deleting-b.mp3.part");  // the name is taken
        if (c.Step == TStep::RowDeletion)
            Query(audio + "/MyDb",
                  "create trigger keep before delete on songTable begin select raise(abort, 'kept'); end;");
        catalogue->RefreshAll();
        catalogue->SortColumn = 2;
        catalogue->SortSongList();
        ASSERT_EQ(catalogue->SongList.RowCount(), 4u);
        if (c.Step == TStep::Commit) {
            // The deletion's own sqlite3 program, the first start from now on, dies at its commit.
            setenv("DYING_SQLITE3_COUNTER", scratch.File("starts").c_str(), 1);
            setenv("DYING_SQLITE3_LINE", "COMMIT;", 1);
        }
        const TWorkOutcome outcome = catalogue->DeleteSongs({0, 1, 2});
        unsetenv("DYING_SQLITE3_COUNTER");
        unsetenv("DYING_SQLITE3_LINE");
        EXPECT_EQ(outcome.Done(), c.Done) << outcome.Cause;
        for (const std::string& name : c.Deleted) {
            EXPECT_FALSE(Exists(audio + "/" + name)) << name;
            EXPECT_EQ(QueryNumber(audio + "/MyDb",
                                  "select count(*) from songTable where cFileName = '" + name + "';"),
                      0)
                << name;
            EXPECT_FALSE(catalogue->SongList.ContainsFileName(name)) << name;
        }
        for (const std::string& name : c.Kept) {
            EXPECT_TRUE(Exists(audio + "/" + name)) << name;
            EXPECT_EQ(QueryNumber(audio + "/MyDb",
                                  "select count(*) from songTable where cFileName = '" + name + "';"),
                      1)
                << name;
            EXPECT_TRUE(catalogue->SongList.ContainsFileName(name)) << name;
            bool named = false;
            for (const TFileProblem& problem : outcome.Skipped)
                named = named || problem.Path == audio + "/" + name;
            EXPECT_TRUE(named) << name << " is not named";
        }
        // Nothing set aside is left behind, and the tree shows what MyDb holds.
        for (const auto& entry : std::filesystem::directory_iterator(audio))
            EXPECT_TRUE(entry.path().filename().string().rfind(".velmora-deleting-", 0) != 0 ||
                        entry.is_directory())
                << entry.path();
        ASSERT_EQ(catalogue->Playlists.TopLevelCount(), 1u);
        // The play list held a, b and d: the entries of the songs deleted went with them.
        size_t entries = 3;
        for (const std::string& name : c.Deleted) entries -= name != "c.mp3";
        EXPECT_EQ(catalogue->Playlists.TopLevel(0)->ChildCount(), entries);
        EXPECT_EQ(QueryNumber(audio + "/MyDb", "select count(*) from playsongTable;"),
                  static_cast<long long>(entries));
    }
}

// Files a deletion that was killed left set aside come back when their rows
// stayed, and go when their rows went.
TEST_P(SongDeletion, WhatAKilledDeletionSetAsideIsSettledByTheNextOne) {
    std::filesystem::rename(player.Song("a.mp3"), player.AudioDir + "/.velmora-deleting-a.mp3.part");
    WriteMp3(player.AudioDir + "/.velmora-deleting-gone.mp3.part", Mp3Tags("gone"));
    const TWorkOutcome outcome = cat().DeleteSongs({3});  // d.mp3
    EXPECT_TRUE(outcome.Complete()) << outcome.Cause;
    EXPECT_TRUE(Exists(player.Song("a.mp3")));
    EXPECT_FALSE(Exists(player.AudioDir + "/.velmora-deleting-a.mp3.part"));
    EXPECT_FALSE(Exists(player.AudioDir + "/.velmora-deleting-gone.mp3.part"));
    EXPECT_FALSE(Exists(player.Song("d.mp3")));
    EXPECT_EQ(player.Query("select cFileName from songTable order by 1;"), "a.mp3\nb.mp3\nc.mp3\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, SongDeletion,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
