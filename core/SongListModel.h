// The rows of the song list: plain data with change notification that a Qt
// item model (or any other view) can follow, and an index by file name so that
// finding a row by its file never scans the list.
//
// A player holds tens of thousands of songs, so the list holds its rows
// compactly (TSongRow): an artist, album or genre is one shared text however
// many rows show it, the numbers are numbers, formatted when shown, and a row's
// own texts (file name, title) sit in one block. TSongListRow is the same row
// as its eleven texts, for callers that make or read a row whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// A row as its texts.
struct TSongListRow {
    // The row's caption (the hidden image column): empty for every row.
    static const std::string Caption;
    std::vector<std::string> SubItems;  // SongSubItemCount texts; sub-item 0 is the file name
    int ImageIndex = -1;

    const std::string& FileName() const { return SubItems.at(SubFileName); }
};

// A text held once for every holder of an equal text: equal texts share one
// copy, which goes when its last holder does. The empty text holds nothing.
// The pool of texts is not locked: names are made and dropped on one thread
// (the catalogue's).
class TSharedName {
  public:
    TSharedName() = default;
    explicit TSharedName(std::string_view text);
    TSharedName(const TSharedName& other);
    TSharedName(TSharedName&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    TSharedName& operator=(const TSharedName& other);
    TSharedName& operator=(TSharedName&& other) noexcept;
    ~TSharedName();

    std::string_view Text() const;
    // The same for every holder of an equal text while any holds it; null for "".
    const void* Identity() const { return node_; }
    bool operator==(const TSharedName& other) const { return node_ == other.node_; }

    // Number of different texts held now (for tests and benchmarks).
    static size_t PoolSize();

    // One text and the number of its holders (core/SongListModel.cpp).
    struct TNode;

  private:
    void Release();
    TNode* node_ = nullptr;
};

// A row as the list holds it. Its texts are exactly those of the TSongListRow it
// was made from: a number column whose text is not a plain number as the list
// writes numbers ("07", "", "n/a") keeps that text.
class TSongRow {
  public:
    TSongRow() = default;
    explicit TSongRow(const TSongListRow& row);
    TSongRow(const TSongRow& other);
    TSongRow(TSongRow&&) noexcept = default;
    TSongRow& operator=(const TSongRow& other);
    TSongRow& operator=(TSongRow&&) noexcept = default;

    // A row of a song: its texts and the numbers as shown (bit rate in kbit/s,
    // size in thousands of bytes).
    struct TSong {
        std::string_view FileName, Title, Artist, Album, Genre;
        int32_t Track = 0, Length = 0, Year = 0, BitRate = 0, SampleRate = 0;
        int64_t FileSize = 0;
    };
    static TSongRow OfSong(const TSong& song);

    std::string_view FileName() const { return OwnText(0); }
    // The text of a sub-item; "" past the last one.
    std::string Text(int subItem) const;
    // The same without a copy: the view is valid while the row and buffer are.
    std::string_view TextView(int subItem, char (&buffer)[24]) const;
    // The shared text of SubArtist, SubAlbum or SubGenre.
    const TSharedName& Name(int subItem) const;
    // The sub-item's text read as a 32-bit whole number (ParseInt32).
    std::optional<int32_t> Int32(int subItem) const;
    // All texts, as a TSongListRow.
    TSongListRow Texts() const;
    int ImageIndex() const { return imageIndex_; }

  private:
    friend class TSongListModel;
    static constexpr int kNumberCount = 6;
    // Index into numbers_ of a number sub-item, -1 for a text one.
    static int NumberSlot(int subItem);
    // Text k of the block: 0 the file name, 1 the title, then the texts of
    // the number sub-items held as texts, in sub-item order.
    std::string_view OwnText(size_t k) const;
    void SetOwnTexts(const std::string_view* texts, size_t count);
    const char* Block() const { return texts_.get(); }

    // Each text as a 4-byte length and its bytes.
    std::unique_ptr<char[]> texts_;
    TSharedName artist_, album_, genre_;
    // The number of a slot; false (nothing changed) when it does not fit the slot.
    bool SetNumber(int slot, int64_t value);
    int64_t Number(int slot) const { return slot == kNumberCount - 1 ? fileSize_ : numbers_[slot]; }

    // Track, length, year, bit rate and sample rate in 32 bits (a wider plain
    // number in one of those columns is held as its text); the size in 64.
    int32_t numbers_[kNumberCount - 1] = {};
    int32_t imageIndex_ = -1;
    int64_t fileSize_ = 0;
    uint16_t numbersAsText_ = 0;  // bit n: number n is held as a text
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
    // A row's texts (a copy); throws std::out_of_range past the last row.
    TSongListRow Row(size_t row) const { return rows_.at(row).Texts(); }
    // A row as the list holds it, without a copy.
    const TSongRow& HeldRow(size_t row) const { return rows_.at(row); }
    std::string SubItem(size_t row, int subItem) const { return rows_.at(row).Text(subItem); }

    // Room for this many rows in all, so that a list filled row by row does not
    // hold its old and new storage at once while it grows.
    void Reserve(size_t rows) { rows_.reserve(rows); }
    // Appends a row; SubItems is padded to SongSubItemCount texts.
    void Append(const TSongListRow& row) { Append(TSongRow(row)); }
    void Append(TSongRow row);
    void Remove(size_t row);
    // Puts new texts into an existing row (its place stays).
    void Replace(size_t row, const TSongListRow& newRow) { Replace(row, TSongRow(newRow)); }
    void Replace(size_t row, TSongRow newRow);
    // The first row showing fileName; nullopt when none does.
    std::optional<size_t> RowOfFileName(std::string_view fileName) const;
    // Removes the rows first..last (inclusive) in one change.
    void RemoveRange(size_t first, size_t last);
    void Clear();

    // Reorders the rows by `less` (a stable sort of TSongRow) and tells the observers.
    template <typename Less>
    void Sort(Less less);

    // Exact (case-sensitive) test whether some row has this file name; no scan.
    bool ContainsFileName(std::string_view fileName) const;
    // Number of rows with this exact file name.
    size_t CountFileName(std::string_view fileName) const;

    void AddObserver(TSongListObserver* observer);
    void RemoveObserver(TSongListObserver* observer);

  private:
    // The index by file name holds each row's text block, which stays where it
    // is however the rows move; it is hashed and compared by the file name in it.
    struct TBlockHash {
        using is_transparent = void;
        size_t operator()(const char* block) const;
        size_t operator()(std::string_view name) const;
    };
    struct TBlockEqual {
        using is_transparent = void;
        bool operator()(const char* a, const char* b) const;
        bool operator()(const char* a, std::string_view b) const;
        bool operator()(std::string_view a, const char* b) const;
    };
    void IndexAdd(TSongRow& row);
    void IndexRemove(const TSongRow& row);
    void ApplyOrder(const std::vector<size_t>& order);

    std::vector<TSongRow> rows_;
    std::unordered_multiset<const char*, TBlockHash, TBlockEqual> nameIndex_;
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
