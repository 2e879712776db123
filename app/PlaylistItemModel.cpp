/*
 * Adapts the catalogue's play list tree to Qt's item model. Each index carries a pointer to its
 * TPlaylistNode, so index, parent, rowCount and data read the tree directly. The model is the
 * tree's observer for its whole life. The tree's paired about-to and done notifications become
 * Qt's begin and end calls for insert, remove and reset, so they must arrive in matching pairs.
 * Expanded states and the update lock are passed on as signals for the view.
 */
#include "PlaylistItemModel.h"

namespace velmora {

TPlaylistItemModel::TPlaylistItemModel(TPlaylistTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
    // Registering here and unregistering in the destructor keeps the tree from calling a destroyed
    // model.
    tree_.AddObserver(this);
}

TPlaylistItemModel::~TPlaylistItemModel() {
    tree_.RemoveObserver(this);
}

TPlaylistNode* TPlaylistItemModel::NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TPlaylistNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TPlaylistItemModel::IndexOf(const TPlaylistNode* node) const {
    if (!node) return {};
    // The node knows its own row in its parent, so the index is built without searching, for
    // top-level and child nodes alike.
    return createIndex(static_cast<int>(node->Row()), 0, const_cast<TPlaylistNode*>(node));
}

QModelIndex TPlaylistItemModel::index(int row, int column, const QModelIndex& parent) const {
    // There is only column 0; any other column or a negative row gives the invalid index.
    if (row < 0 || column != 0) return {};
    const size_t r = static_cast<size_t>(row);
    if (!parent.isValid()) {
        if (r >= tree_.TopLevelCount()) return {};
        return createIndex(row, 0, tree_.TopLevel(r));
    }
    TPlaylistNode* playlist = NodeOf(parent);
    // Only play lists have children. A song as parent, or a row past the end (row 3 of a play list
    // with 3 songs), gives the invalid index.
    if (!playlist || !playlist->IsPlaylist() || r >= playlist->ChildCount()) return {};
    return createIndex(row, 0, playlist->Child(r));
}

QModelIndex TPlaylistItemModel::parent(const QModelIndex& child) const {
    const TPlaylistNode* node = NodeOf(child);
    // A top-level play list has no parent node, so its parent is the invalid root index.
    if (!node || !node->Parent()) return {};
    return IndexOf(node->Parent());
}

int TPlaylistItemModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(tree_.TopLevelCount());
    // Children hang only under column 0.
    if (parent.column() != 0) return 0;
    const TPlaylistNode* node = NodeOf(parent);
    return node && node->IsPlaylist() ? static_cast<int>(node->ChildCount()) : 0;
}

int TPlaylistItemModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TPlaylistItemModel::data(const QModelIndex& index, int role) const {
    const TPlaylistNode* node = NodeOf(index);
    if (!node) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return QString::fromStdString(node->Label());
    return {};
}

Qt::ItemFlags TPlaylistItemModel::flags(const QModelIndex& index) const {
    const TPlaylistNode* node = NodeOf(index);
    // The invalid index is the root; it only takes drops.
    if (!node) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Only play list names are edited; whether an edit may begin is asked of the
    // catalogue when the editor is about to open.
    if (node->IsPlaylist())
        flags |= Qt::ItemIsEditable;
    else
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void TPlaylistItemModel::NodesAboutToBeInserted(TPlaylistNode* parent, size_t first, size_t last) {
    // first and last are inclusive: 2 and 4 insert three rows. A null parent maps to the invalid
    // index, meaning top-level rows.
    beginInsertRows(IndexOf(parent), static_cast<int>(first), static_cast<int>(last));
}

void TPlaylistItemModel::NodesInserted(TPlaylistNode*, size_t, size_t) {
    endInsertRows();
}

void TPlaylistItemModel::NodesAboutToBeRemoved(TPlaylistNode* parent, size_t first, size_t last) {
    beginRemoveRows(IndexOf(parent), static_cast<int>(first), static_cast<int>(last));
}

void TPlaylistItemModel::NodesRemoved(TPlaylistNode*, size_t, size_t) {
    endRemoveRows();
}

void TPlaylistItemModel::TreeAboutToBeReset() {
    beginResetModel();
}

void TPlaylistItemModel::TreeReset() {
    endResetModel();
}

void TPlaylistItemModel::NodeChanged(TPlaylistNode* node) {
    const QModelIndex at = IndexOf(node);
    // With one column, the changed range is the node's single cell.
    emit dataChanged(at, at);
}

void TPlaylistItemModel::ExpandedChanged(TPlaylistNode* node) {
    emit NodeExpandedChanged(IndexOf(node), node->Expanded());
}

void TPlaylistItemModel::UpdatesLocked(bool locked) {
    emit UpdatesLockChanged(locked);
}

}  // namespace velmora
