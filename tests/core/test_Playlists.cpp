// The play list tree and its storage, renames, deletion and the drops inside the window.
#include <functional>

#include "CatalogueTestSupport.h"
#include "text/TextCodec.h"

namespace velmora::test {
namespace {

class Playlists : public ::testing::TestWithParam<TSqlEngineKind> {
  protected:
    Playlists() : player(GetParam()) {}
    void SetUp() override {
        player.CreateDatabase();
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
            TSongInfoRec rec;
            rec.cSongTitle = name;
            rec.cFileName = name;
            ASSERT_TRUE(cat().InsertSongRow(rec));
            WriteMp3(player.Song(name), Mp3Tags(name));
        }
    }
    TCatalogue& cat() { return *player.Catalogue; }
    TPlaylistTree& tree() { return cat().Playlists; }
    // The tree as "Name[id]: entry, entry; ..." for one look at everything.
    std::string TreeText() {
        std::string s;
        for (size_t p = 0; p < tree().TopLevelCount(); ++p) {
            TPlaylistNode* node = tree().TopLevel(p);
            s += (p ? "; " : "") + node->Label() + "[" + std::to_string(node->Data()) + "]:";
            for (size_t c = 0; c < node->ChildCount(); ++c) s += (c ? ", " : " ") + node->Child(c)->Label();
        }
        return s;
    }
    // The stored entries of a play list in order, as file names.
    std::string Entries(int id) {
        return player.Query(
            "select group_concat(ifnull(cFileName, '?'), ',') from (select cFileName from playsongTable left "
            "join songTable using (iSongId) where iPlaylistId = " +
            std::to_string(id) + " order by iOrderNr);");
    }
    TPlayer player;
};

TEST_P(Playlists, AnEmptyTableGivesAnEmptyTreeAndTheFirstIdsAreOne) {
    cat().RefreshPlaylists();
    EXPECT_EQ(tree().TopLevelCount(), 0u);
    TPlaylistNode* node = tree().AddTopLevel("Mine");
    tree().AddChild(node, "b.mp3");
    tree().AddChild(node, "a.mp3");
    cat().SavePlaylist(node->Child(0));  // a song node saves its play list
    EXPECT_EQ(node->Data(), 1);
    EXPECT_EQ(player.Query("select * from playlistTable;"), "1|Mine||4\n");
    EXPECT_EQ(player.Query("select * from playsongTable order by iOrderNr;"), "1|1|1|2\n2|1|2|1\n");
    // Saving again rewrites the entries with new ids, numbered from 1.
    cat().SavePlaylist(node);
    EXPECT_EQ(player.Query("select * from playsongTable order by iOrderNr;"), "3|1|1|2\n4|1|2|1\n");
    EXPECT_EQ(player.Count("playlistTable"), 1);
    cat().RefreshPlaylists();
    EXPECT_EQ(TreeText(), "Mine[1]: b.mp3, a.mp3");
    player.ExpectServicesIdle();
}

TEST_P(Playlists, RowsBecomeNodesByTheirLastBar) {
    player.Query(
        "insert into playlistTable values(1,'Plain','',4); insert into playlistTable "
        "values(2,'Rock|Pop','',4);"
        "insert into playlistTable values(3,'','',4); insert into playlistTable values(4,'Plain','',4);"
        "insert into playsongTable values(1,2,2,3); insert into playsongTable values(2,2,1,1);"
        "insert into playsongTable values(3,2,3,99); insert into playsongTable values(4,2,4,NULL);");
    cat().RefreshPlaylists();
    // In the order the query gives (the name index covers it). The empty name is not
    // shown; a missing song shows as an empty entry; a null one not at all.
    EXPECT_EQ(TreeText(), "Plain[1]:; Plain[4]:; Rock|Pop[2]: a.mp3, c.mp3, ");
}

TEST_P(Playlists, ExpandedStateComesBackByLabel) {
    player.Query(
        "insert into playlistTable values(1,'Same','',4); insert into playlistTable values(2,'Same','',4);"
        "insert into playlistTable values(3,'Other','',4); insert into playsongTable values(1,1,1,1);");
    cat().RefreshPlaylists();
    ASSERT_EQ(TreeText(), "Other[3]:; Same[1]: a.mp3; Same[2]:");
    tree().SetExpanded(tree().TopLevel(1), true);
    cat().RefreshPlaylists();
    EXPECT_FALSE(tree().TopLevel(0)->Expanded());
    EXPECT_TRUE(tree().TopLevel(1)->Expanded());
    EXPECT_TRUE(tree().TopLevel(2)->Expanded());
    player.ExpectServicesIdle();
}

TEST_P(Playlists, FailedQueriesLeaveTheTreeOrStopTheRebuild) {
    player.Query(
        "insert into playlistTable values(1,'One','',4); insert into playlistTable values(2,'Two','',4);");
    cat().RefreshPlaylists();
    tree().SetExpanded(tree().TopLevel(0), true);
    player.Query("drop table playsongTable;");
    cat().RefreshPlaylists();
    // The first play list's song query failed: the rebuild stopped there, all collapsed.
    EXPECT_EQ(TreeText(), "One[1]:");
    EXPECT_FALSE(tree().TopLevel(0)->Expanded());
    player.Query("drop table playlistTable;");
    cat().RefreshPlaylists();
    EXPECT_EQ(TreeText(), "One[1]:");
    player.ExpectServicesIdle();
}

TEST_P(Playlists, RenamesAreTrimmedStoredAndReadBack) {
    player.Query("insert into playlistTable values(5,'Old','',4);");
    cat().RefreshPlaylists();
    TPlaylistNode* node = tree().TopLevel(0);
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"  New Name  ", "New Name"},
                 {"   ", "No Name"},
                 {"", "No Name"},
                 {"Sam's List", "Sam's List"},
                 // Shown as MyDb holds it, and as the player shows it: Windows-1252, "?"
                 // for what it lacks.
                 {"Bj\u00f8rk \u2019n \u03a9", "Bj\u00f8rk \u2019n ?"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(cat().BeginPlaylistRename(node));
        EXPECT_EQ(tree().RenameInProgress, true);
        std::string text = c.typed;
        cat().CommitPlaylistRename(node, text);
        EXPECT_EQ(tree().RenameInProgress, false);
        EXPECT_EQ(text, c.shown);
        EXPECT_EQ(node->Label(), c.shown);
        EXPECT_EQ(
            Windows1252ToUtf8(player.Query("select cPlaylistName from playlistTable where iPlaylistId = 5;")),
            std::string(c.shown) + "\n");
    }
    // Song labels are never edited.
    tree().AddChild(node, "a.mp3");
    EXPECT_FALSE(cat().BeginPlaylistRename(node->Child(0)));
    EXPECT_EQ(tree().RenameInProgress, false);
}

TEST_P(Playlists, AFailedRenameShowsTheStoredName) {
    player.Query(
        "insert into playlistTable values(1,'Stored','',4);"
        "create trigger nope before update on playlistTable begin select raise(abort, 'read only'); end;");
    cat().RefreshPlaylists();
    std::string text = "Wanted";
    cat().CommitPlaylistRename(tree().TopLevel(0), text);
    EXPECT_EQ(text, "Stored");
    EXPECT_EQ(tree().TopLevel(0)->Label(), "Stored");
}

// A play list edit that MyDb refuses (here a trigger stands in for a read-only
// or full player; the real ones are in the veziz tests) fails, says why, and is
// not shown: the tree shows what MyDb holds.
TEST_P(Playlists, AnEditThatIsNotStoredIsNotShown) {
    player.Query("insert into playlistTable values(1,'Stored','',4);");
    player.Query("insert into playsongTable values(1,1,1,1); insert into playsongTable values(2,1,2,2);");
    struct TCase {
        const char* Name;
        const char* Trigger;
        std::function<TWorkOutcome()> Edit;
    };
    const TCase cases[] = {
        {"a new play list", "before insert on playlistTable",
         [&] { return cat().DropSongsOnTree(nullptr, {"c.mp3"}); }},
        {"songs dropped onto a play list", "before insert on playsongTable",
         [&] {
             return cat().DropSongsOnTree(tree().TopLevel(0), {"c.mp3", "d.mp3"});
         }},
        {"an entry moved", "before insert on playsongTable",
         [&] {
             return cat().DropPlaylistNode(TDropTarget::PlaylistTree, tree().TopLevel(0)->Child(0),
                                           tree().TopLevel(0));
         }},
        {"a rename", "before update on playlistTable",
         [&] {
             std::string text = "Wanted";
             return cat().CommitPlaylistRename(tree().TopLevel(0), text);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        player.Query(std::string("create trigger refuse ") + c.Trigger +
                     " begin select raise(abort, 'the player is read-only'); end;");
        cat().RefreshPlaylists();
        const std::string shown = TreeText();
        const std::string stored = player.Query(".dump");
        const TWorkOutcome outcome = c.Edit();
        EXPECT_EQ(outcome.State, TWorkOutcome::TState::Failed);
        EXPECT_NE(outcome.Cause.find("the player is read-only"), std::string::npos) << outcome.Cause;
        // Nothing of the edit is kept, not even the statements before the refused one.
        EXPECT_EQ(player.Query(".dump"), stored);
        EXPECT_EQ(TreeText(), shown);
        EXPECT_EQ(TreeText(), "Stored[1]: a.mp3, b.mp3");
        player.Query("drop trigger refuse;");
    }
}

TEST_P(Playlists, KeysDeleteUnlessARenameIsUnderWay) {
    player.Query("insert into playlistTable values(1,'Keep','',4);");
    cat().RefreshPlaylists();
    TPlaylistNode* node = tree().TopLevel(0);
    cat().BeginPlaylistRename(node);
    cat().PlaylistTreeKeyReleased(TEditKey::Delete, node);
    cat().PlaylistTreeKeyReleased(TEditKey::Backspace, node);
    EXPECT_EQ(tree().TopLevelCount(), 1u);
    cat().CancelPlaylistRename();
    cat().PlaylistTreeKeyReleased(TEditKey::Other, node);
    EXPECT_EQ(tree().TopLevelCount(), 1u);
    cat().PlaylistTreeKeyReleased(TEditKey::Backspace, node);
    EXPECT_EQ(tree().TopLevelCount(), 0u);
    EXPECT_EQ(player.Count("playlistTable"), 0);
}

TEST_P(Playlists, DeletingEntriesAndPlayLists) {
    player.Query(
        "insert into playlistTable values(1,'One','',4); insert into playlistTable values(2,'Two','',4);"
        "insert into playsongTable values(1,1,1,1); insert into playsongTable values(2,1,2,2);"
        "insert into playsongTable values(3,2,1,3); insert into playsongTable values(4,9,1,4);");
    cat().RefreshPlaylists();
    // The last entries of a play list go one by one; the empty play list stays.
    cat().DeletePlaylistNode(tree().TopLevel(0)->Child(0));
    EXPECT_EQ(TreeText(), "One[1]: b.mp3; Two[2]: c.mp3");
    EXPECT_EQ(Entries(1), "b.mp3\n");
    cat().DeletePlaylistNode(tree().TopLevel(0)->Child(0));
    EXPECT_EQ(TreeText(), "One[1]:; Two[2]: c.mp3");
    EXPECT_EQ(player.Count("playlistTable"), 2);
    // A whole play list takes its entries and the entries of no play list with it.
    cat().DeletePlaylistNode(tree().TopLevel(1));
    EXPECT_EQ(TreeText(), "One[1]:");
    EXPECT_EQ(player.Count("playsongTable"), 0);
    cat().DeletePlaylistNode(nullptr);
    player.ExpectServicesIdle();
}

TEST_P(Playlists, ATreeRebuiltByANestedEventIsNotWrittenThrough) {
    player.Query(
        "insert into playlistTable values(1,'One','',4); insert into playsongTable values(1,1,1,1);");
    cat().RefreshPlaylists();
    // Every SQL run lets events through; here the first one rebuilds the tree,
    // which frees the nodes the operation was handed.
    bool rebuilt = false;
    player.Services.OnProcessPendingEvents = [&] {
        if (rebuilt) return;
        rebuilt = true;
        cat().RefreshPlaylists();
    };
    std::string name = "Renamed";
    cat().CommitPlaylistRename(tree().TopLevel(0), name);
    EXPECT_EQ(player.Query("select cPlaylistName from playlistTable;"), "Renamed\n");

    // The play list is written as it stood when the save began, although the
    // rebuild has dropped its (unsaved) node from the tree meanwhile.
    rebuilt = false;
    TPlaylistNode* fresh = tree().AddTopLevel("Fresh");
    tree().AddChild(fresh, "b.mp3");
    cat().SavePlaylist(fresh);
    EXPECT_EQ(Entries(2), "b.mp3\n");

    rebuilt = false;
    cat().DeletePlaylistNode(tree().TopLevel(0)->Child(0));
    EXPECT_EQ(Entries(1), "\n");
    player.Services.OnProcessPendingEvents = nullptr;
    player.ExpectServicesIdle();
}

TEST_P(Playlists, ARefreshInterruptedByAnotherRefreshShowsEachPlayListOnce) {
    player.Query(
        "insert into playlistTable values(1,'One','',4); insert into playlistTable values(2,'Two','',4); "
        "insert into playsongTable values(1,1,1,1); insert into playsongTable values(2,2,1,2);");
    cat().RefreshPlaylists();
    tree().SetExpanded(tree().TopLevel(1), true);
    // The second SQL run (the first play list's entries) lets a nested event
    // rebuild the tree, which frees the node the outer rebuild is filling.
    int calls = 0;
    player.Services.OnProcessPendingEvents = [&] {
        if (++calls == 2) cat().RefreshPlaylists();
    };
    cat().RefreshPlaylists();
    player.Services.OnProcessPendingEvents = nullptr;
    EXPECT_EQ(TreeText(), "One[1]: a.mp3; Two[2]: b.mp3");
    EXPECT_FALSE(tree().TopLevel(0)->Expanded());
    EXPECT_TRUE(tree().TopLevel(1)->Expanded());
    player.ExpectServicesIdle();
}

TEST_P(Playlists, NamesAndLabelsAreTextsNotSql) {
    TPlaylistNode* node = tree().AddTopLevel("x'); DROP TABLE songTable; --");
    tree().AddChild(node, "it's'); DELETE FROM songTable; --");
    tree().AddChild(node, "a.mp3");
    cat().SavePlaylist(node);
    EXPECT_EQ(player.Count("songTable"), 4);
    cat().RefreshPlaylists();
    // The label naming no song is stored with a null song and so not shown.
    EXPECT_EQ(TreeText(), "x'); DROP TABLE songTable; --[1]: a.mp3");
}

TEST_P(Playlists, SongsDroppedFromTheList) {
    cat().RefreshAll();
    ASSERT_EQ(cat().SongList.RowCount(), 4u);
    std::vector<size_t> rowsOf;
    auto rows = [&](std::initializer_list<const char*> names) {
        std::vector<size_t> r;
        for (const char* n : names)
            for (size_t i = 0; i < cat().SongList.RowCount(); ++i)
                if (cat().SongList.SubItem(i, SubFileName) == n) r.push_back(i);
        return r;
    };
    // Onto empty space: a new play list at the end, each drop its own.
    cat().DropSelectedSongs(TDropTarget::PlaylistTree, nullptr, rows({"a.mp3"}));
    cat().DropSelectedSongs(TDropTarget::PlaylistTree, nullptr, rows({"b.mp3"}));
    EXPECT_EQ(TreeText(), "New play list[1]: a.mp3; New play list[2]: b.mp3");
    // Onto a play list: appended, in the list's display order; the same song again is fine.
    cat().SortColumn = 2;
    cat().SortSongList();
    cat().DropSelectedSongs(TDropTarget::PlaylistTree, tree().TopLevel(0), rows({"a.mp3", "c.mp3", "d.mp3"}));
    EXPECT_EQ(TreeText(), "New play list[1]: a.mp3, a.mp3, c.mp3, d.mp3; New play list[2]: b.mp3");
    // Onto an entry: inserted right above it.
    cat().DropSelectedSongs(TDropTarget::PlaylistTree, tree().TopLevel(0)->Child(2),
                            rows({"b.mp3", "d.mp3"}));
    EXPECT_EQ(TreeText(),
              "New play list[1]: a.mp3, a.mp3, b.mp3, d.mp3, c.mp3, d.mp3; New play list[2]: b.mp3");
    EXPECT_EQ(Entries(1), "a.mp3,a.mp3,b.mp3,d.mp3,c.mp3,d.mp3\n");
    // Nowhere: nothing.
    cat().DropSelectedSongs(TDropTarget::None, nullptr, rows({"a.mp3"}));
    EXPECT_EQ(tree().TopLevelCount(), 2u);
    player.ExpectServicesIdle();
}

TEST_P(Playlists, EntriesMovedInsideTheTree) {
    player.Query(
        "insert into playlistTable values(1,'One','',4); insert into playlistTable values(2,'Two','',4);"
        "insert into playsongTable values(1,1,1,1); insert into playsongTable values(2,1,2,2);"
        "insert into playsongTable values(3,1,3,3); insert into playsongTable values(4,2,1,4);");
    cat().RefreshPlaylists();
    auto one = [&] { return tree().TopLevel(0); };
    auto two = [&] { return tree().TopLevel(1); };

    // Onto its own play list: to the end.
    cat().DropPlaylistNode(TDropTarget::PlaylistTree, one()->Child(0), one());
    EXPECT_EQ(TreeText(), "One[1]: b.mp3, c.mp3, a.mp3; Two[2]: d.mp3");
    // Onto another entry of the same play list: right above it.
    cat().DropPlaylistNode(TDropTarget::PlaylistTree, one()->Child(2), one()->Child(0));
    EXPECT_EQ(TreeText(), "One[1]: a.mp3, b.mp3, c.mp3; Two[2]: d.mp3");
    // Onto itself: nothing.
    cat().DropPlaylistNode(TDropTarget::PlaylistTree, one()->Child(1), one()->Child(1));
    // Onto an entry of another play list: moved there, both rewritten.
    cat().DropPlaylistNode(TDropTarget::PlaylistTree, one()->Child(1), two()->Child(0));
    EXPECT_EQ(TreeText(), "One[1]: a.mp3, c.mp3; Two[2]: b.mp3, d.mp3");
    EXPECT_EQ(Entries(1), "a.mp3,c.mp3\n");
    EXPECT_EQ(Entries(2), "b.mp3,d.mp3\n");
    EXPECT_EQ(player.Query("select iOrderNr from playsongTable where iPlaylistId = 2 order by iOrderNr;"),
              "1\n2\n");
    // A play list node never drops inside the tree, and an entry never onto empty space.
    EXPECT_FALSE(TCatalogue::TreeAcceptsDrag(TDragSource::PlaylistTree, one(), two()));
    EXPECT_FALSE(TCatalogue::TreeAcceptsDrag(TDragSource::PlaylistTree, one()->Child(0), nullptr));
    EXPECT_TRUE(TCatalogue::TreeAcceptsDrag(TDragSource::PlaylistTree, one()->Child(0), two()));
    EXPECT_TRUE(TCatalogue::TreeAcceptsDrag(TDragSource::SongList, nullptr, nullptr));
    cat().DropPlaylistNode(TDropTarget::PlaylistTree, one(), two());
    EXPECT_EQ(TreeText(), "One[1]: a.mp3, c.mp3; Two[2]: b.mp3, d.mp3");
    // Onto the trash: the entry, then a whole play list.
    cat().DropPlaylistNode(TDropTarget::Trash, two()->Child(1), nullptr);
    EXPECT_EQ(TreeText(), "One[1]: a.mp3, c.mp3; Two[2]: b.mp3");
    cat().DropPlaylistNode(TDropTarget::Trash, one(), nullptr);
    EXPECT_EQ(TreeText(), "Two[2]: b.mp3");
    EXPECT_EQ(player.Count("playlistTable"), 1);
    // The song files themselves are untouched.
    EXPECT_TRUE(Exists(player.Song("a.mp3")));
    player.ExpectServicesIdle();
}

INSTANTIATE_TEST_SUITE_P(Engines, Playlists,
                         ::testing::Values(TSqlEngineKind::Embedded, TSqlEngineKind::Shell),
                         [](const auto& engine) { return std::string(EngineName(engine.param)); });

}  // namespace
}  // namespace velmora::test
