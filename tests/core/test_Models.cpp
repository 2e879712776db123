/*
 * Tests the song list model and the playlist tree through their public calls only. Each observer
 * notification is written down as a line of text, so a whole run of changes can be checked against
 * one expected list. The TSongListModel tests follow the index by file name through appends,
 * removals, replacements, sorts and clears. They also check how a TSongRow keeps the texts it was
 * made from and shares equal artist, album and genre names through TSharedName's pool. The
 * TPlaylistTree tests check the order of top-level nodes and their children, the order of
 * notifications, and that nodes from another tree are refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PlaylistTree.h"
#include "core/SongListModel.h"
#include "text/TextCodec.h"

namespace velmora {
namespace {

// Gives only the file name and title sub-items; the test below shows the model pads such a row to
// SongSubItemCount texts and reports ImageIndex -1.
TSongListRow Row(const std::string& name, const std::string& title = "t") {
    TSongListRow row;
    row.SubItems = {name, title};
    return row;
}

// Range events are logged as "<kind> <first>-<last>" and layout changes as "layout" followed by
// each entry of the moved list, so the exact order of calls can be compared in one step.
struct TRecordingListObserver : TSongListObserver {
    std::vector<std::string> Events;
    void RowsAboutToBeInserted(size_t f, size_t l) override { Log("about-insert", f, l); }
    void RowsInserted(size_t f, size_t l) override { Log("insert", f, l); }
    void RowsAboutToBeRemoved(size_t f, size_t l) override { Log("about-remove", f, l); }
    void RowsRemoved(size_t f, size_t l) override { Log("remove", f, l); }
    void ModelAboutToBeReset() override { Events.push_back("about-reset"); }
    void ModelReset() override { Events.push_back("reset"); }
    void LayoutAboutToBeChanged() override { Events.push_back("about-layout"); }
    // After the descending sort the event reads "layout 1 0": with two rows, the two traded
    // places.
    void LayoutChanged(const std::vector<size_t>& moved) override {
        std::string s = "layout";
        for (size_t m : moved) s += " " + std::to_string(m);
        Events.push_back(s);
    }
    void Log(const char* what, size_t f, size_t l) {
        Events.push_back(std::string(what) + " " + std::to_string(f) + "-" + std::to_string(l));
    }
};

// Trace: the three appends report rows 0, 1 and 2 one at a time, and the index counts "b.mp3"
// twice. Remove(0) drops the first "b.mp3", which leaves a.mp3 and b.mp3.
TEST(SongListModel, NotifiesEveryChangeAndKeepsTheNameIndex) {
    TSongListModel model;
    TRecordingListObserver observer;
    model.AddObserver(&observer);

    model.Append(Row("b.mp3"));
    model.Append(Row("a.mp3"));
    model.Append(Row("b.mp3"));
    EXPECT_EQ(model.RowCount(), 3u);
    EXPECT_EQ(model.Row(0).SubItems.size(), static_cast<size_t>(SongSubItemCount));
    EXPECT_EQ(model.Row(0).ImageIndex, -1);
    EXPECT_TRUE(model.ContainsFileName("a.mp3"));
    // The file name lookup is exact, so "A.mp3" does not find "a.mp3".
    EXPECT_FALSE(model.ContainsFileName("A.mp3"));
    EXPECT_EQ(model.CountFileName("b.mp3"), 2u);

    model.Remove(0);
    EXPECT_EQ(model.CountFileName("b.mp3"), 1u);
    // Sorting a, b by descending name gives b, a, and this is reported as one layout change, not
    // as removals and inserts.
    model.Sort([](const TSongRow& x, const TSongRow& y) { return x.FileName() > y.FileName(); });
    EXPECT_EQ(model.Row(0).FileName(), "b.mp3");
    // RemoveRange takes first and last inclusive: (0, 1) removes both rows and is logged as "0-1".
    model.RemoveRange(0, 1);
    EXPECT_FALSE(model.ContainsFileName("a.mp3"));
    EXPECT_FALSE(model.ContainsFileName("b.mp3"));
    model.Append(Row("c.mp3"));
    // Clear is reported as a reset, not as a removal range, and it empties the name index as well.
    model.Clear();
    EXPECT_FALSE(model.ContainsFileName("c.mp3"));

    EXPECT_EQ(observer.Events,
              (std::vector<std::string>{"about-insert 0-0", "insert 0-0", "about-insert 1-1", "insert 1-1",
                                        "about-insert 2-2", "insert 2-2", "about-remove 0-0", "remove 0-0",
                                        "about-layout", "layout 1 0", "about-remove 0-1", "remove 0-1",
                                        "about-insert 0-0", "insert 0-0", "about-reset", "reset"}));
    // Once the observer is removed, the later append reaches it no more, so the log stays at its
    // sixteen events.
    model.RemoveObserver(&observer);
    model.Append(Row("d.mp3"));
    EXPECT_EQ(observer.Events.size(), 16u);
}

// An index past the end, and a range whose first is after its last, both leave the single row in
// place.
TEST(SongListModel, OutOfRangeRemovalChangesNothing) {
    TSongListModel model;
    model.Append(Row("a.mp3"));
    model.Remove(5);
    model.RemoveRange(1, 0);
    EXPECT_EQ(model.RowCount(), 1u);
}

// A row as the list holds it shows every text it was made from, a number
// column's too: a plain number is held as a number, anything else as its text.
TEST(SongRow, ShowsTheTextsItWasMadeFrom) {
    // Each text is put into every number column. The loop checks that the row gives the exact text
    // back and that Int32 agrees with ParseInt32 on it, for signs, leading zeros, blanks,
    // non-digits and values at and beyond the 32- and 64-bit limits.
    const std::vector<std::string> numberTexts = {"0",
                                                  "7",
                                                  "-3",
                                                  "007",
                                                  "+3",
                                                  "-0",
                                                  "",
                                                  " 5",
                                                  "n/a",
                                                  "12abc",
                                                  "1e3",
                                                  "\xC3\xA9",
                                                  "2147483647",
                                                  "2147483648",
                                                  "-2147483649",
                                                  "9223372036854775807",
                                                  "9223372036854775808"};
    for (const std::string& text : numberTexts) {
        SCOPED_TRACE("\"" + text + "\"");
        TSongListRow texts;
        // The columns are file, title, artist, album, track at index 4, genre at 5, then length,
        // year, bit rate, sample rate and file size at 6 to 10.
        texts.SubItems = {"f.mp3", "Title", "Artist", "Album", text, "Genre", text, text, text, text, text};
        texts.ImageIndex = 3;
        const TSongRow row(texts);
        EXPECT_EQ(row.Texts().SubItems, texts.SubItems);
        EXPECT_EQ(row.ImageIndex(), 3);
        for (int k : {SubTrack, SubLength, SubYear, SubBitRate, SubSampleRate, SubFileSize}) {
            EXPECT_EQ(row.Text(k), text);
            EXPECT_EQ(row.Int32(k), ParseInt32(text));
        }
    }
    // Numbers and texts mixed, each number column different: each keeps its own.
    TSongListRow mixed;
    // "07" reads as track 7 and "180" as length 180. "3000000000" is beyond the 32-bit range, so
    // Int32 gives nullopt while the text is kept. "x" stays text in the sample rate column.
    mixed.SubItems = {"", "", "", "", "07", "", "180", "", "128", "x", "3000000000"};
    const TSongRow row(mixed);
    EXPECT_EQ(row.Texts().SubItems, mixed.SubItems);
    EXPECT_EQ(row.Int32(SubTrack), 7);
    EXPECT_EQ(row.Int32(SubLength), 180);
    EXPECT_EQ(row.Int32(SubFileSize), std::nullopt);
    // An index one past the last column gives an empty text rather than an exception.
    EXPECT_EQ(row.Text(SongSubItemCount), "");
    // A copy is a row of its own with the same texts.
    TSongRow copy = row;
    EXPECT_EQ(copy.Texts().SubItems, mixed.SubItems);
    // Assigning a new row to the copy leaves the original's texts as they were.
    copy = TSongRow(TSongListRow{{"other.mp3"}, -1});
    EXPECT_EQ(copy.FileName(), "other.mp3");
    EXPECT_EQ(row.Texts().SubItems, mixed.SubItems);
    // Fewer sub-items than columns: the rest is empty.
    EXPECT_EQ(TSongRow(TSongListRow{{"a.mp3", "T"}, -1}).Texts().SubItems,
              (std::vector<std::string>{"a.mp3", "T", "", "", "", "", "", "", "", "", ""}));
}

// OfSong writes each number as decimal text, including -1 for the year and 6000000000, which does
// not fit in 32 bits. Genre lands at index 5, after the track at 4.
TEST(SongRow, ASongsRowShowsItsNumbersAsTheListWritesThem) {
    const TSongRow row = TSongRow::OfSong({.FileName = "s.mp3",
                                           .Title = "Song",
                                           .Artist = "A",
                                           .Album = "B",
                                           .Genre = "Rock",
                                           .Track = 4,
                                           .Length = 250,
                                           .Year = -1,
                                           .BitRate = 320,
                                           .SampleRate = 44100,
                                           .FileSize = 6000000000});
    EXPECT_EQ(row.Texts().SubItems, (std::vector<std::string>{"s.mp3", "Song", "A", "B", "4", "Rock", "250",
                                                              "-1", "320", "44100", "6000000000"}));
    EXPECT_EQ(row.ImageIndex(), -1);
}

// Equal artist, album and genre texts are held once, for as long as a row holds them.
TEST(SongRow, EqualNamesAreHeldOnceAndGoWithTheirLastRow) {
    // The pool is shared by the whole process, so only its growth from this starting size is
    // checked.
    const size_t before = TSharedName::PoolSize();
    TSongListModel model;
    // The six rows share one artist and one genre, and i % 2 alternates two albums, so four names
    // enter the pool. File names, titles and the track are not pooled.
    for (int i = 0; i < 6; ++i)
        model.Append(TSongListRow{{"s" + std::to_string(i) + ".mp3", "t", "The Same Artist Name",
                                   "Album " + std::to_string(i % 2), "1", "Genre"},
                                  -1});
    EXPECT_EQ(TSharedName::PoolSize(), before + 4);  // one artist, two albums, one genre
    // Identity compares the shared holder, so the same artist text in rows 0 and 5 gives the same
    // pointer.
    EXPECT_EQ(model.HeldRow(0).Name(SubArtist).Identity(), model.HeldRow(5).Name(SubArtist).Identity());
    EXPECT_EQ(model.HeldRow(0).Name(SubAlbum), model.HeldRow(2).Name(SubAlbum));
    EXPECT_NE(model.HeldRow(0).Name(SubAlbum), model.HeldRow(1).Name(SubAlbum));
    EXPECT_EQ(model.HeldRow(1).Name(SubAlbum).Text(), "Album 1");
    // An empty name holds nothing.
    EXPECT_NE(model.HeldRow(0).Name(SubAlbum).Identity(), nullptr);
    // An empty name has a null Identity and takes no pool entry.
    EXPECT_EQ(TSharedName("").Identity(), nullptr);
    // Name is only for the pooled columns; asking for the title throws invalid_argument.
    EXPECT_THROW(model.HeldRow(0).Name(SubTitle), std::invalid_argument);

    // A copy of a row keeps its names after the list lets them go.
    const TSongRow kept = model.HeldRow(1);
    // The new row adds "Someone Else" to the pool, which reaches before + 5. "Album 1" stays,
    // since rows 3 and 5 and the copy still hold it.
    model.Replace(1, TSongListRow{{"s1.mp3", "t", "Someone Else"}, -1});
    EXPECT_EQ(model.SubItem(1, SubArtist), "Someone Else");
    EXPECT_EQ(TSharedName::PoolSize(), before + 5);
    model.Clear();
    // Clear lets go of every row's names, so "Album 0" and "Someone Else" leave the pool. The kept
    // copy still holds the old artist, "Album 1" and "Genre", which makes three.
    EXPECT_EQ(TSharedName::PoolSize(), before + 3);  // the copy's artist, album and genre
    EXPECT_EQ(kept.Text(SubAlbum), "Album 1");
}

// The index by file name follows each row through every change, duplicates
// included, and never holds a row that is gone.
TEST(SongListModel, TheNameIndexFollowsEveryChange) {
    TSongListModel model;
    model.Append(Row("a.mp3", "first"));
    model.Append(Row("b.mp3"));
    model.Append(Row("a.mp3", "second"));
    // Rows were a(first), b, a(second); after Remove(0) the remaining "a.mp3" has moved to row 1,
    // and the index follows it there.
    model.Remove(0);
    EXPECT_EQ(model.CountFileName("a.mp3"), 1u);
    EXPECT_EQ(model.RowOfFileName("a.mp3"), 1u);
    EXPECT_EQ(model.SubItem(1, SubTitle), "second");
    // Replacing the only "a.mp3" row takes that name out of the index, and the row now appears
    // under "c.mp3".
    model.Replace(1, Row("c.mp3"));
    EXPECT_FALSE(model.ContainsFileName("a.mp3"));
    EXPECT_EQ(model.RowOfFileName("c.mp3"), 1u);
    model.Append(Row("c.mp3", "again"));
    model.Append(Row("a.mp3"));
    // The rows b, c, c(again), a sort to a, b, c, c, so each duplicate name keeps an entry of its
    // own.
    model.Sort([](const TSongRow& x, const TSongRow& y) { return x.FileName() < y.FileName(); });
    EXPECT_EQ(model.SubItem(0, SubFileName) + model.SubItem(1, SubFileName) + model.SubItem(2, SubFileName) +
                  model.SubItem(3, SubFileName),
              "a.mp3b.mp3c.mp3c.mp3");
    // Removing row 2 leaves a single "c.mp3", now found at row 2.
    model.RemoveRange(2, 2);
    EXPECT_EQ(model.CountFileName("c.mp3"), 1u);
    EXPECT_EQ(model.RowOfFileName("c.mp3"), 2u);
    model.RemoveRange(0, 2);
    EXPECT_EQ(model.RowCount(), 0u);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) EXPECT_FALSE(model.ContainsFileName(name)) << name;
    // A row made without any text is indexed by its empty file name.
    model.Append(TSongRow());
    EXPECT_TRUE(model.ContainsFileName(""));
    EXPECT_EQ(model.SubItem(0, SubYear), "0");
    EXPECT_THROW(model.Row(1), std::out_of_range);
}

// Logs the parent's label, or "top" for a null parent, and the first index; the last index is
// ignored.
struct TRecordingTreeObserver : TPlaylistTreeObserver {
    std::vector<std::string> Events;
    static std::string Name(TPlaylistNode* p) { return p ? p->Label() : "top"; }
    void NodesAboutToBeInserted(TPlaylistNode* p, size_t f, size_t) override {
        Events.push_back("about-insert " + Name(p) + " " + std::to_string(f));
    }
    void NodesInserted(TPlaylistNode* p, size_t f, size_t) override {
        Events.push_back("insert " + Name(p) + " " + std::to_string(f));
    }
    void NodesAboutToBeRemoved(TPlaylistNode* p, size_t f, size_t) override {
        Events.push_back("about-remove " + Name(p) + " " + std::to_string(f));
    }
    void NodesRemoved(TPlaylistNode* p, size_t f, size_t) override {
        Events.push_back("remove " + Name(p) + " " + std::to_string(f));
    }
    void TreeReset() override { Events.push_back("reset"); }
    void NodeChanged(TPlaylistNode* n) override { Events.push_back("changed " + n->Label()); }
    void ExpandedChanged(TPlaylistNode* n) override { Events.push_back("expanded " + n->Label()); }
    void UpdatesLocked(bool locked) override { Events.push_back(locked ? "lock" : "unlock"); }
};

// Trace: Mix goes in at top row 0, b as Mix's child 0, then a before b at Mix's row 0, and Other
// at top row 1. First then goes before Mix at top row 0, which moves Mix to row 1 and Other to row
// 2.
TEST(PlaylistTree, TwoLevelsInOrderWithNotifications) {
    TPlaylistTree tree;
    TRecordingTreeObserver observer;
    tree.AddObserver(&observer);

    TPlaylistNode* mix = tree.AddTopLevel("Mix", 7);
    TPlaylistNode* b = tree.AddChild(mix, "b.mp3");
    TPlaylistNode* a = tree.InsertBefore(b, "a.mp3");
    TPlaylistNode* other = tree.AddTopLevel("Other");
    TPlaylistNode* first = tree.InsertBefore(mix, "First");

    EXPECT_EQ(tree.TopLevelCount(), 3u);
    EXPECT_EQ(tree.TopLevel(0), first);
    EXPECT_EQ(mix->Row(), 1u);
    EXPECT_EQ(mix->Data(), 7);
    // A top-level node added without data holds 0.
    EXPECT_EQ(other->Data(), 0);
    EXPECT_TRUE(mix->IsPlaylist());
    EXPECT_FALSE(a->IsPlaylist());
    EXPECT_EQ(a->Parent(), mix);
    EXPECT_EQ(mix->Child(0), a);
    EXPECT_EQ(b->Row(), 1u);

    std::vector<std::string> order;
    // ForEach visits each top-level node followed by its children, in row order.
    tree.ForEach([&](TPlaylistNode* n) { order.push_back(n->Label()); });
    EXPECT_EQ(order, (std::vector<std::string>{"First", "Mix", "a.mp3", "b.mp3", "Other"}));

    // Setting the same label again sends nothing. The second "changed Renamed" in the expected log
    // comes from SetData.
    tree.SetLabel(other, "Renamed");
    tree.SetLabel(other, "Renamed");  // no change, no notification
    tree.SetData(other, 3);
    tree.SetExpanded(mix, true);
    // A child's removal is reported under its parent with its row, here Mix 0.
    tree.Remove(a);
    ASSERT_EQ(mix->ChildCount(), 1u);
    EXPECT_EQ(mix->Child(0), b);
    EXPECT_TRUE(tree.Contains(b));
    // Mix sits at top row 1, so its removal is logged as "top 1".
    tree.Remove(mix);
    EXPECT_TRUE(tree.Contains(first));
    EXPECT_EQ(tree.TopLevelCount(), 2u);
    // Clear inside a lock is reported as one reset between "lock" and "unlock".
    tree.LockUpdates(true);
    tree.Clear();
    tree.LockUpdates(false);
    EXPECT_EQ(tree.TopLevelCount(), 0u);

    EXPECT_EQ(observer.Events, (std::vector<std::string>{"about-insert top 0",
                                                         "insert top 0",
                                                         "about-insert Mix 0",
                                                         "insert Mix 0",
                                                         "about-insert Mix 0",
                                                         "insert Mix 0",
                                                         "about-insert top 1",
                                                         "insert top 1",
                                                         "about-insert top 0",
                                                         "insert top 0",
                                                         "changed Renamed",
                                                         "changed Renamed",
                                                         "expanded Mix",
                                                         "about-remove Mix 0",
                                                         "remove Mix 0",
                                                         "about-remove top 1",
                                                         "remove top 1",
                                                         "lock",
                                                         "reset",
                                                         "unlock"}));
}

// A node from one tree is not contained in another, and neither is null. Using the foreign node in
// AddChild or Remove throws invalid_argument.
TEST(PlaylistTree, NodesOfAnotherTreeAreRefused) {
    TPlaylistTree one, two;
    TPlaylistNode* node = one.AddTopLevel("x");
    EXPECT_FALSE(two.Contains(node));
    EXPECT_FALSE(two.Contains(nullptr));
    EXPECT_THROW(two.AddChild(node, "y"), std::invalid_argument);
    EXPECT_THROW(two.Remove(node), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
