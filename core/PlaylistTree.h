// The two-level play list tree: play list nodes (label = play list name, data =
// iPlaylistId, 0 until stored) and their song nodes (label = bare file name).
// Plain data with change notification that a Qt item model can follow; node
// addresses stay valid until the node is removed or the tree is cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class TPlaylistTree;

class TPlaylistNode {
  public:
    const std::string& Label() const { return label_; }
    int32_t Data() const { return data_; }
    bool Expanded() const { return expanded_; }
    TPlaylistNode* Parent() const { return parent_; }
    bool IsPlaylist() const { return parent_ == nullptr; }
    size_t ChildCount() const { return children_.size(); }
    TPlaylistNode* Child(size_t i) const { return children_.at(i).get(); }
    // Position among its siblings (top-level nodes for a play list).
    size_t Row() const;
    // The node's identity in its tree: never given to another node, even one
    // that later takes this node's memory. Hold it, not the address, across
    // anything that may let events run.
    uint64_t Id() const { return id_; }

  private:
    friend class TPlaylistTree;
    TPlaylistTree* tree_ = nullptr;
    TPlaylistNode* parent_ = nullptr;
    uint64_t id_ = 0;
    std::string label_;
    int32_t data_ = 0;
    bool expanded_ = false;
    std::vector<std::unique_ptr<TPlaylistNode>> children_;
};

// Notifications; `parent` is nullptr for the top level.
class TPlaylistTreeObserver {
  public:
    virtual ~TPlaylistTreeObserver() = default;
    virtual void NodesAboutToBeInserted(TPlaylistNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
    virtual void NodesInserted(TPlaylistNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
    virtual void NodesAboutToBeRemoved(TPlaylistNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
    virtual void NodesRemoved(TPlaylistNode* /*parent*/, size_t /*first*/, size_t /*last*/) {}
    virtual void TreeAboutToBeReset() {}
    virtual void TreeReset() {}
    virtual void NodeChanged(TPlaylistNode* /*node*/) {}
    virtual void ExpandedChanged(TPlaylistNode* /*node*/) {}
    // A rebuild is under way: a view should not repaint until it ends.
    virtual void UpdatesLocked(bool /*locked*/) {}
};

class TPlaylistTree {
  public:
    TPlaylistTree() = default;
    TPlaylistTree(const TPlaylistTree&) = delete;
    TPlaylistTree& operator=(const TPlaylistTree&) = delete;

    size_t TopLevelCount() const { return top_.size(); }
    TPlaylistNode* TopLevel(size_t i) const { return top_.at(i).get(); }

    // Appends a play list node after the existing ones.
    TPlaylistNode* AddTopLevel(const std::string& label, int32_t data = 0);
    // Appends a song node as the last child of `parent`.
    TPlaylistNode* AddChild(TPlaylistNode* parent, const std::string& label);
    // Inserts a new node immediately before `sibling`, among its siblings.
    TPlaylistNode* InsertBefore(TPlaylistNode* sibling, const std::string& label);
    // Removes a node with its children; the pointer is invalid afterwards.
    void Remove(TPlaylistNode* node);
    void Clear();

    void SetLabel(TPlaylistNode* node, const std::string& label);
    void SetData(TPlaylistNode* node, int32_t data);
    void SetExpanded(TPlaylistNode* node, bool expanded);

    // Every node in tree order: each play list, then its songs.
    void ForEach(const std::function<void(TPlaylistNode*)>& visit) const;
    // True when `node` is a node of this tree. Only for a pointer known to be
    // alive or just handed over: a freed node's memory may hold a new node.
    bool Contains(const TPlaylistNode* node) const;
    // The node with that identity (TPlaylistNode::Id); nullptr once it is gone.
    TPlaylistNode* Find(uint64_t id) const;

    // Counts the changes that free nodes (Remove, Clear): a caller that lets
    // events run can tell whether the nodes it holds may be gone.
    uint64_t FreeCount() const { return freeCount_; }

    void LockUpdates(bool locked);

    void AddObserver(TPlaylistTreeObserver* observer);
    void RemoveObserver(TPlaylistTreeObserver* observer);

    // True while a play list rename is under way: the keys that delete do nothing then.
    bool RenameInProgress = false;

  private:
    friend class TPlaylistNode;
    std::vector<std::unique_ptr<TPlaylistNode>>& SiblingsOf(TPlaylistNode* node);
    std::unique_ptr<TPlaylistNode> MakeNode(TPlaylistNode* parent, const std::string& label, int32_t data);

    std::vector<std::unique_ptr<TPlaylistNode>> top_;
    std::vector<TPlaylistTreeObserver*> observers_;
    uint64_t freeCount_ = 0;
    uint64_t lastId_ = 0;
};

}  // namespace velmora
