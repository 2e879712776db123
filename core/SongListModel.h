// The rows of the song list: plain data with change notification that a Qt
// item model (or any other view) can follow, and an index by file name so that
// finding a row by its file never scans the list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// Sub-items of a song list row, in order; column c of the list (from 1) shows sub-item c - 1.
enum TSongSubItem : int {
    SubFileName = 0,
    SubTitle,
    SubArtist,
    SubAlbum,
    SubTrack,
    SubGenre,
    SubLength,
    SubYear,
    SubBitRate,
    SubSampleRate,
    SubFileSize,
    SongSubItemCount
};

// Column captions of the list, column 0 being the hidden image column.
extern const char* const kSongListCaptions[SongSubItemCount + 1];

struct TSongListRow {
    std::string Caption;                // always empty
    std::vector<std::string> SubItems;  // SongSubItemCount texts; sub-item 0 is the file name
    int ImageIndex = -1;

    const std::string& FileName() const { return SubItems.at(SubFileName); }
};

// Notifications, sent before and after each change with the rows it touches.
class TSongListObserver {
  public:
    virtual ~TSongListObserver() = default;
    virtual void RowsAboutToBeInserted(size_t /*first*/, size_t /*last*/) {}
    virtual void RowsInserted(size_t /*first*/, size_t /*last*/) {}
    virtual void RowsAboutToBeRemoved(size_t /*first*/, size_t /*last*/) {}
    virtual void RowsRemoved(size_t /*first*/, size_t /*last*/) {}
    // The texts of rows first..last changed in place (same rows, same order).
    virtual void RowsChanged(size_t /*first*/, size_t /*last*/) {}
    virtual void ModelAboutToBeReset() {}
    virtual void ModelReset() {}
    // The rows were reordered; newRowOfOld[i] is where the row formerly at i now stands.
    virtual void LayoutAboutToBeChanged() {}
    virtual void LayoutChanged(const std::vector<size_t>& /*newRowOfOld*/) {}
};

class TSongListModel {
  public:
    size_t RowCount() const { return rows_.size(); }
    const TSongListRow& Row(size_t row) const { return rows_.at(row); }
    const std::string& SubItem(size_t row, int subItem) const { return rows_.at(row).SubItems.at(subItem); }

    // Appends a row; SubItems is padded to SongSubItemCount texts.
    void Append(TSongListRow row);
    void Remove(size_t row);
    // Puts new texts into an existing row (its place stays).
    void Replace(size_t row, TSongListRow newRow);
    // The first row showing fileName; nullopt when none does.
    std::optional<size_t> RowOfFileName(const std::string& fileName) const;
    // Removes the rows first..last (inclusive) in one change.
    void RemoveRange(size_t first, size_t last);
    void Clear();

    // Reorders the rows by `less` (a stable sort) and tells the observers.
    template <typename Less>
    void Sort(Less less);

    // Exact (case-sensitive) test whether some row has this file name; no scan.
    bool ContainsFileName(const std::string& fileName) const;
    // Number of rows with this exact file name.
    size_t CountFileName(const std::string& fileName) const;

    void AddObserver(TSongListObserver* observer);
    void RemoveObserver(TSongListObserver* observer);

  private:
    void IndexAdd(const std::string& name);
    void IndexRemove(const std::string& name);
    void ApplyOrder(const std::vector<size_t>& order);

    std::vector<TSongListRow> rows_;
    std::unordered_map<std::string, size_t> nameCount_;
    std::vector<TSongListObserver*> observers_;
};

template <typename Less>
void TSongListModel::Sort(Less less) {
    // A merge sort of our own: the list's comparison may be inconsistent (numbers
    // compare as numbers, a number and a word as text), and library sorts may run
    // out of bounds on such comparisons; this one only ever reads inside the list.
    std::vector<size_t> order(rows_.size()), buffer(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, order.size());
            const size_t hi = std::min(lo + 2 * width, order.size());
            size_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                buffer[out++] = less(rows_[order[b]], rows_[order[a]]) ? order[b++] : order[a++];
            while (a < mid) buffer[out++] = order[a++];
            while (b < hi) buffer[out++] = order[b++];
        }
        order.swap(buffer);
    }
    ApplyOrder(order);
}

}  // namespace velmora
