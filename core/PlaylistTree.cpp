/*
 * Holds the play list tree as nodes owned by unique_ptr, either in top_ or in their parent's
 * children_, and tells observers about insertions, removals, resets and field changes. Each insert
 * or remove gets an "about to" call before and a matching call after, with the parent and one row
 * as first and last. Ids come from a counter that only grows, and freeCount_ rises on each Remove
 * and Clear, so callers can notice that nodes they held were freed.
 */
#include "PlaylistTree.h"

#include <algorithm>
#include <stdexcept>

namespace velmora {

size_t TPlaylistNode::Row() const {
    // A linear search by address among the siblings; returns 0 when the node is not among them.
    const auto& siblings = parent_ ? parent_->children_ : tree_->top_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return i;
    return 0;
}

std::unique_ptr<TPlaylistNode> TPlaylistTree::MakeNode(TPlaylistNode* parent, const std::string& label,
                                                       int32_t data) {
    auto node = std::make_unique<TPlaylistNode>();
    node->tree_ = this;
    node->parent_ = parent;
    // Pre-increment makes the first id 1, so 0 never names a node; Find relies on that.
    node->id_ = ++lastId_;
    node->label_ = label;
    node->data_ = data;
    return node;
}

std::vector<std::unique_ptr<TPlaylistNode>>& TPlaylistTree::SiblingsOf(TPlaylistNode* node) {
    // A null node, or one whose tree_ is another tree, throws std::invalid_argument before any
    // observer hears of a change.
    if (!node || node->tree_ != this) throw std::invalid_argument("node is not in this play list tree");
    return node->parent_ ? node->parent_->children_ : top_;
}

TPlaylistNode* TPlaylistTree::AddTopLevel(const std::string& label, int32_t data) {
    size_t at = top_.size();
    // first and last are the same row: one node is added at a time, at the end of top_.
    for (auto* o : observers_) o->NodesAboutToBeInserted(nullptr, at, at);
    top_.push_back(MakeNode(nullptr, label, data));
    TPlaylistNode* node = top_.back().get();
    for (auto* o : observers_) o->NodesInserted(nullptr, at, at);
    return node;
}

TPlaylistNode* TPlaylistTree::AddChild(TPlaylistNode* parent, const std::string& label) {
    if (!parent || parent->tree_ != this) throw std::invalid_argument("node is not in this play list tree");
    size_t at = parent->children_.size();
    for (auto* o : observers_) o->NodesAboutToBeInserted(parent, at, at);
    parent->children_.push_back(MakeNode(parent, label, 0));
    TPlaylistNode* node = parent->children_.back().get();
    for (auto* o : observers_) o->NodesInserted(parent, at, at);
    return node;
}

TPlaylistNode* TPlaylistTree::InsertBefore(TPlaylistNode* sibling, const std::string& label) {
    auto& siblings = SiblingsOf(sibling);
    TPlaylistNode* parent = sibling->parent_;
    size_t at = sibling->Row();
    for (auto* o : observers_) o->NodesAboutToBeInserted(parent, at, at);
    // The new node takes sibling's row, and sibling moves down by one.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), MakeNode(parent, label, 0));
    TPlaylistNode* node = siblings[at].get();
    for (auto* o : observers_) o->NodesInserted(parent, at, at);
    return node;
}

void TPlaylistTree::Remove(TPlaylistNode* node) {
    auto& siblings = SiblingsOf(node);
    TPlaylistNode* parent = node->parent_;
    size_t at = node->Row();
    for (auto* o : observers_) o->NodesAboutToBeRemoved(parent, at, at);
    // The node is moved out before the erase and destroyed only when this function returns, so it
    // is still alive while observers handle NodesRemoved.
    std::unique_ptr<TPlaylistNode> removed = std::move(siblings[at]);
    ++freeCount_;
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto* o : observers_) o->NodesRemoved(parent, at, at);
}

void TPlaylistTree::Clear() {
    for (auto* o : observers_) o->TreeAboutToBeReset();
    top_.clear();
    // One increment for the whole clear, however many nodes went.
    ++freeCount_;
    for (auto* o : observers_) o->TreeReset();
}

void TPlaylistTree::SetLabel(TPlaylistNode* node, const std::string& label) {
    // Called only for its check.
    SiblingsOf(node);
    // An unchanged label sends no NodeChanged.
    if (node->label_ == label) return;
    node->label_ = label;
    for (auto* o : observers_) o->NodeChanged(node);
}

void TPlaylistTree::SetData(TPlaylistNode* node, int32_t data) {
    SiblingsOf(node);
    if (node->data_ == data) return;
    node->data_ = data;
    for (auto* o : observers_) o->NodeChanged(node);
}

void TPlaylistTree::SetExpanded(TPlaylistNode* node, bool expanded) {
    SiblingsOf(node);
    if (node->expanded_ == expanded) return;
    node->expanded_ = expanded;
    for (auto* o : observers_) o->ExpandedChanged(node);
}

void TPlaylistTree::ForEach(const std::function<void(TPlaylistNode*)>& visit) const {
    for (const auto& p : top_) {
        visit(p.get());
        // Walks two levels only: each top node, then its children.
        for (const auto& c : p->children_) visit(c.get());
    }
}

TPlaylistNode* TPlaylistTree::Find(uint64_t id) const {
    // Id 0 is never given out, so it matches nothing.
    if (id == 0) return nullptr;
    for (const auto& p : top_) {
        if (p->id_ == id) return p.get();
        for (const auto& c : p->children_)
            if (c->id_ == id) return c.get();
    }
    return nullptr;
}

bool TPlaylistTree::Contains(const TPlaylistNode* node) const {
    // Compares addresses only, and never reads the node before it is found.
    if (!node) return false;
    for (const auto& p : top_) {
        if (p.get() == node) return true;
        for (const auto& c : p->children_)
            if (c.get() == node) return true;
    }
    return false;
}

void TPlaylistTree::LockUpdates(bool locked) {
    for (auto* o : observers_) o->UpdatesLocked(locked);
}

void TPlaylistTree::AddObserver(TPlaylistTreeObserver* observer) {
    // An observer added twice is held once and notified once.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TPlaylistTree::RemoveObserver(TPlaylistTreeObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

}  // namespace velmora
