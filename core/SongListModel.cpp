#include "SongListModel.h"

#include <algorithm>

namespace velmora {

const char* const kSongListCaptions[SongSubItemCount + 1] = {"ImageColumn",
                                                             "File Name",
                                                             "Title",
                                                             "Artist",
                                                             "Album",
                                                             "Track",
                                                             "Genre",
                                                             "Length (Seconds)",
                                                             "Year",
                                                             "Bitrate (Kbit/sec)",
                                                             "Sample Rate (Hz)",
                                                             "File Size (K)"};

void TSongListModel::Append(TSongListRow row) {
    row.SubItems.resize(SongSubItemCount);
    size_t at = rows_.size();
    for (auto* o : observers_) o->RowsAboutToBeInserted(at, at);
    IndexAdd(row.FileName());
    rows_.push_back(std::move(row));
    for (auto* o : observers_) o->RowsInserted(at, at);
}

void TSongListModel::Replace(size_t row, TSongListRow newRow) {
    if (row >= rows_.size()) return;
    newRow.SubItems.resize(SongSubItemCount);
    IndexRemove(rows_[row].FileName());
    IndexAdd(newRow.FileName());
    rows_[row] = std::move(newRow);
    for (auto* o : observers_) o->RowsChanged(row, row);
}

std::optional<size_t> TSongListModel::RowOfFileName(const std::string& fileName) const {
    if (!ContainsFileName(fileName)) return std::nullopt;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].FileName() == fileName) return r;
    return std::nullopt;
}

void TSongListModel::Remove(size_t row) {
    RemoveRange(row, row);
}

void TSongListModel::RemoveRange(size_t first, size_t last) {
    if (first > last || last >= rows_.size()) return;
    for (auto* o : observers_) o->RowsAboutToBeRemoved(first, last);
    for (size_t r = first; r <= last; ++r) IndexRemove(rows_[r].FileName());
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                rows_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    for (auto* o : observers_) o->RowsRemoved(first, last);
}

void TSongListModel::Clear() {
    for (auto* o : observers_) o->ModelAboutToBeReset();
    rows_.clear();
    nameCount_.clear();
    for (auto* o : observers_) o->ModelReset();
}

bool TSongListModel::ContainsFileName(const std::string& fileName) const {
    return nameCount_.find(fileName) != nameCount_.end();
}

size_t TSongListModel::CountFileName(const std::string& fileName) const {
    auto it = nameCount_.find(fileName);
    return it == nameCount_.end() ? 0 : it->second;
}

void TSongListModel::AddObserver(TSongListObserver* observer) {
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TSongListModel::RemoveObserver(TSongListObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TSongListModel::IndexAdd(const std::string& name) {
    ++nameCount_[name];
}

void TSongListModel::IndexRemove(const std::string& name) {
    auto it = nameCount_.find(name);
    if (it != nameCount_.end() && --it->second == 0) nameCount_.erase(it);
}

void TSongListModel::ApplyOrder(const std::vector<size_t>& order) {
    for (auto* o : observers_) o->LayoutAboutToBeChanged();
    std::vector<TSongListRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<size_t> newRowOfOld(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        newRowOfOld[order[i]] = i;
        sorted.push_back(std::move(rows_[order[i]]));
    }
    rows_.swap(sorted);
    for (auto* o : observers_) o->LayoutChanged(newRowOfOld);
}

}  // namespace velmora
