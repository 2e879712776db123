#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/PlaylistTree.h"
#include "core/SongListModel.h"

namespace velmora {
namespace {

TSongListRow Row(const std::string& name, const std::string& title = "t") {
    TSongListRow row;
    row.SubItems = {name, title};
    return row;
}

struct TRecordingListObserver : TSongListObserver {
    std::vector<std::string> Events;
    void RowsAboutToBeInserted(size_t f, size_t l) override { Log("about-insert", f, l); }
    void RowsInserted(size_t f, size_t l) override { Log("insert", f, l); }
    void RowsAboutToBeRemoved(size_t f, size_t l) override { Log("about-remove", f, l); }
    void RowsRemoved(size_t f, size_t l) override { Log("remove", f, l); }
    void ModelAboutToBeReset() override { Events.push_back("about-reset"); }
    void ModelReset() override { Events.push_back("reset"); }
    void LayoutAboutToBeChanged() override { Events.push_back("about-layout"); }
    void LayoutChanged(const std::vector<size_t>& moved) override {
        std::string s = "layout";
        for (size_t m : moved) s += " " + std::to_string(m);
        Events.push_back(s);
    }
    void Log(const char* what, size_t f, size_t l) {
        Events.push_back(std::string(what) + " " + std::to_string(f) + "-" + std::to_string(l));
    }
};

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
    EXPECT_FALSE(model.ContainsFileName("A.mp3"));
    EXPECT_EQ(model.CountFileName("b.mp3"), 2u);

    model.Remove(0);
    EXPECT_EQ(model.CountFileName("b.mp3"), 1u);
    model.Sort([](const TSongListRow& x, const TSongListRow& y) { return x.FileName() > y.FileName(); });
    EXPECT_EQ(model.Row(0).FileName(), "b.mp3");
    model.RemoveRange(0, 1);
    EXPECT_FALSE(model.ContainsFileName("a.mp3"));
    EXPECT_FALSE(model.ContainsFileName("b.mp3"));
    model.Append(Row("c.mp3"));
    model.Clear();
    EXPECT_FALSE(model.ContainsFileName("c.mp3"));

    EXPECT_EQ(observer.Events,
              (std::vector<std::string>{"about-insert 0-0", "insert 0-0", "about-insert 1-1", "insert 1-1",
                                        "about-insert 2-2", "insert 2-2", "about-remove 0-0", "remove 0-0",
                                        "about-layout", "layout 1 0", "about-remove 0-1", "remove 0-1",
                                        "about-insert 0-0", "insert 0-0", "about-reset", "reset"}));
    model.RemoveObserver(&observer);
    model.Append(Row("d.mp3"));
    EXPECT_EQ(observer.Events.size(), 16u);
}

TEST(SongListModel, OutOfRangeRemovalChangesNothing) {
    TSongListModel model;
    model.Append(Row("a.mp3"));
    model.Remove(5);
    model.RemoveRange(1, 0);
    EXPECT_EQ(model.RowCount(), 1u);
}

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
    EXPECT_EQ(other->Data(), 0);
    EXPECT_TRUE(mix->IsPlaylist());
    EXPECT_FALSE(a->IsPlaylist());
    EXPECT_EQ(a->Parent(), mix);
    EXPECT_EQ(mix->Child(0), a);
    EXPECT_EQ(b->Row(), 1u);

    std::vector<std::string> order;
    tree.ForEach([&](TPlaylistNode* n) { order.push_back(n->Label()); });
    EXPECT_EQ(order, (std::vector<std::string>{"First", "Mix", "a.mp3", "b.mp3", "Other"}));

    tree.SetLabel(other, "Renamed");
    tree.SetLabel(other, "Renamed");  // no change, no notification
    tree.SetData(other, 3);
    tree.SetExpanded(mix, true);
    tree.Remove(a);
    ASSERT_EQ(mix->ChildCount(), 1u);
    EXPECT_EQ(mix->Child(0), b);
    EXPECT_TRUE(tree.Contains(b));
    tree.Remove(mix);
    EXPECT_TRUE(tree.Contains(first));
    EXPECT_EQ(tree.TopLevelCount(), 2u);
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
