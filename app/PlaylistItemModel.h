// The play list tree as a Qt item model over the catalogue's tree
// (core/PlaylistTree.h): play list nodes on the first level, their songs below.
// Each index carries its TPlaylistNode; the tree tells this model of every
// change, of expanded states it sets and of the update lock during a rebuild.
#pragma once

#include <QAbstractItemModel>

#include "core/PlaylistTree.h"

namespace velmora {

class TPlaylistItemModel : public QAbstractItemModel, public TPlaylistTreeObserver {
    Q_OBJECT
  public:
    explicit TPlaylistItemModel(TPlaylistTree& tree, QObject* parent = nullptr);
    ~TPlaylistItemModel() override;

    TPlaylistTree& Tree() const { return tree_; }
    // The node of an index (nullptr for the invalid index) and the index of a node.
    static TPlaylistNode* NodeOf(const QModelIndex& index);
    QModelIndex IndexOf(const TPlaylistNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Labels change only through the catalogue's rename.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // The tree set a node's expanded state; the view should show it.
    void NodeExpandedChanged(const QModelIndex& index, bool expanded);
    // A rebuild began (true) or ended (false): the view should not repaint meanwhile.
    void UpdatesLockChanged(bool locked);

  private:
    void NodesAboutToBeInserted(TPlaylistNode* parent, size_t first, size_t last) override;
    void NodesInserted(TPlaylistNode* parent, size_t first, size_t last) override;
    void NodesAboutToBeRemoved(TPlaylistNode* parent, size_t first, size_t last) override;
    void NodesRemoved(TPlaylistNode* parent, size_t first, size_t last) override;
    void TreeAboutToBeReset() override;
    void TreeReset() override;
    void NodeChanged(TPlaylistNode* node) override;
    void ExpandedChanged(TPlaylistNode* node) override;
    void UpdatesLocked(bool locked) override;

    TPlaylistTree& tree_;
};

}  // namespace velmora
