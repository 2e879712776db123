// The song list as a Qt table model: rows and sub-items come from the
// catalogue's song list (core/SongListModel.h), which tells this model of every
// change, so the view follows inserts, removals, resets and sorts as they happen.
// Column 0 is the hidden image column (the row's caption); column c shows
// sub-item c - 1.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QVector>

#include "core/SongListModel.h"

namespace velmora {

class TSongListItemModel : public QAbstractTableModel, public TSongListObserver {
    Q_OBJECT
  public:
    static constexpr int ColumnCount = SongSubItemCount + 1;

    explicit TSongListItemModel(TSongListModel& songs, QObject* parent = nullptr);
    ~TSongListItemModel() override;

    TSongListModel& Songs() const { return songs_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Only the header picture (DecorationRole) of a column can be set.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void RowsAboutToBeInserted(size_t first, size_t last) override;
    void RowsInserted(size_t first, size_t last) override;
    void RowsAboutToBeRemoved(size_t first, size_t last) override;
    void RowsRemoved(size_t first, size_t last) override;
    void RowsChanged(size_t first, size_t last) override;
    void ModelAboutToBeReset() override;
    void ModelReset() override;
    void LayoutAboutToBeChanged() override;
    void LayoutChanged(const std::vector<size_t>& newRowOfOld) override;

    TSongListModel& songs_;
    QVector<QIcon> headerIcons_;
};

}  // namespace velmora
