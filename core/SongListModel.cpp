/*
 * Implements the song list's storage: a pool of shared name texts counted by holders, compact
 * rows, and the list model with its index by file name. A row keeps its file name, title and any
 * number texts that are not plain numbers in one block of length-prefixed texts. It shares artist,
 * album and genre through TSharedName and holds the other numbers as numbers. The model changes
 * rows only through Append, Replace, RemoveRange, Clear and ApplyOrder. Each of these keeps
 * nameIndex_ holding exactly the block pointers of the rows present, and tells the observers
 * before and after the change.
 */
#include "SongListModel.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <unordered_map>

#include "text/TextCodec.h"

namespace velmora {

// Twelve captions: index 0 is the hidden image column, then one caption per sub-item in
// TSongSubItem order, so caption c + 1 belongs to sub-item c.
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

const std::string TSongListRow::Caption;

// --- Shared names ---

struct TSharedName::TNode {
    // Owned by the pool's unique_ptr, so moving that pointer never moves these bytes, and the pool
    // key that views them stays valid.
    std::string Text;
    // Number of TSharedName objects whose node_ is this node; at zero Release erases the node from
    // the pool.
    size_t Holders = 0;
};

namespace {

// Every text held now, by its text; the key views the node's own text.
std::unordered_map<std::string_view, std::unique_ptr<TSharedName::TNode>>& NamePool() {
    // Allocated once and never deleted, so a TSharedName released while the program ends still
    // finds its pool.
    static auto* pool = new std::unordered_map<std::string_view, std::unique_ptr<TSharedName::TNode>>();
    return *pool;
}

}  // namespace

// An empty text leaves node_ null and adds nothing to the pool. Otherwise equal texts reach the
// same node, which a new text creates.
TSharedName::TSharedName(std::string_view text) {
    if (text.empty()) return;
    auto& pool = NamePool();
    auto it = pool.find(text);
    if (it == pool.end()) {
        auto node = std::make_unique<TNode>();
        node->Text.assign(text);
        // The key must view the node's own copy, not the caller's text, which may not outlive this
        // call.
        const std::string_view key = node->Text;
        it = pool.emplace(key, std::move(node)).first;
    }
    node_ = it->second.get();
    ++node_->Holders;
}

TSharedName::TSharedName(const TSharedName& other) : node_(other.node_) {
    if (node_) ++node_->Holders;
}

// The count goes up before Release, so a self-assignment with one holder goes 1 to 2 to 1 and
// never erases the node it keeps.
TSharedName& TSharedName::operator=(const TSharedName& other) {
    if (other.node_) ++other.node_->Holders;
    Release();
    node_ = other.node_;
    return *this;
}

// Moves the node over without touching its count; the source is left empty.
TSharedName& TSharedName::operator=(TSharedName&& other) noexcept {
    if (this != &other) {
        Release();
        node_ = other.node_;
        other.node_ = nullptr;
    }
    return *this;
}

TSharedName::~TSharedName() {
    Release();
}

// Dropping the last holder erases the pool entry, whose unique_ptr then frees the node.
void TSharedName::Release() {
    if (node_ && --node_->Holders == 0) NamePool().erase(std::string_view(node_->Text));
    node_ = nullptr;
}

std::string_view TSharedName::Text() const {
    return node_ ? std::string_view(node_->Text) : std::string_view();
}

size_t TSharedName::PoolSize() {
    return NamePool().size();
}

// --- Rows ---

namespace {

// The sub-items held as numbers, in the order of TSongRow's numbers.
constexpr int kNumberSubItems[] = {SubTrack, SubLength, SubYear, SubBitRate, SubSampleRate, SubFileSize};

uint32_t ReadLength(const char* at) {
    uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return length;
}

// The longest int64 text ("-9223372036854775808") is 20 characters, so 24 always fits; the view
// lives in the caller's buffer.
std::string_view NumberText(int64_t value, char (&buffer)[24]) {
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string_view(buffer, static_cast<size_t>(result.ptr - buffer));
}

// The number a text is the plain form of ("12", "-3"; not "012", "+3", " 3").
std::optional<int64_t> PlainNumber(std::string_view text) {
    const std::optional<int64_t> value = ParseInt64(text);
    char buffer[24];
    if (!value || NumberText(*value, buffer) != text) return std::nullopt;
    return value;
}

}  // namespace

// Linear search of the six number sub-items, e.g. SubYear gives 2 and SubTitle gives -1.
int TSongRow::NumberSlot(int subItem) {
    for (int n = 0; n < kNumberCount; ++n)
        if (kNumberSubItems[n] == subItem) return n;
    return -1;
}

// Sub-items past the end of row.SubItems read as "". A number text that is not plain, or does not
// fit its slot, goes into the block after the title and sets its bit. For example, track "07" sets
// bit 0 and becomes own[2].
TSongRow::TSongRow(const TSongListRow& row) : imageIndex_(row.ImageIndex) {
    const auto text = [&row](int k) {
        return static_cast<size_t>(k) < row.SubItems.size() ? std::string_view(row.SubItems[k])
                                                            : std::string_view();
    };
    std::string_view own[2 + kNumberCount] = {text(SubFileName), text(SubTitle)};
    size_t count = 2;
    for (int n = 0; n < kNumberCount; ++n) {
        const std::string_view shown = text(kNumberSubItems[n]);
        const std::optional<int64_t> value = PlainNumber(shown);
        if (!value || !SetNumber(n, *value)) {
            numbersAsText_ |= static_cast<uint16_t>(1u << n);
            own[count++] = shown;
        }
    }
    SetOwnTexts(own, count);
    artist_ = TSharedName(text(SubArtist));
    album_ = TSharedName(text(SubAlbum));
    genre_ = TSharedName(text(SubGenre));
}

// Every number is held as a number here, so numbersAsText_ stays 0 and the block holds only the
// file name and title.
TSongRow TSongRow::OfSong(const TSong& song) {
    TSongRow row;
    const std::string_view own[] = {song.FileName, song.Title};
    row.SetOwnTexts(own, 2);
    row.artist_ = TSharedName(song.Artist);
    row.album_ = TSharedName(song.Album);
    row.genre_ = TSharedName(song.Genre);
    // Same order as the first five entries of kNumberSubItems; the file size, slot 5, goes to
    // fileSize_.
    const int32_t numbers[kNumberCount - 1] = {song.Track, song.Length, song.Year, song.BitRate,
                                               song.SampleRate};
    std::copy(std::begin(numbers), std::end(numbers), row.numbers_);
    row.fileSize_ = song.FileSize;
    return row;
}

// Slot 5 (the file size) takes any int64. The others refuse values outside int32, e.g. a year of
// 3000000000, which the constructor then keeps as text.
bool TSongRow::SetNumber(int slot, int64_t value) {
    if (slot == kNumberCount - 1) {
        fileSize_ = value;
        return true;
    }
    if (value < INT32_MIN || value > INT32_MAX) return false;
    numbers_[slot] = static_cast<int32_t>(value);
    return true;
}

// The copy gets a block of its own at a new address, so it is never the same index key as the
// original.
TSongRow::TSongRow(const TSongRow& other)
    : artist_(other.artist_),
      album_(other.album_),
      genre_(other.genre_),
      imageIndex_(other.imageIndex_),
      numbersAsText_(other.numbersAsText_) {
    std::copy(std::begin(other.numbers_), std::end(other.numbers_), numbers_);
    fileSize_ = other.fileSize_;
    if (other.texts_) {
        // The block's size: the lengths and texts up to the end of the last one.
        size_t size = 0;
        // The block's size is not stored, so it is found by walking its 2 + (number of bits set)
        // length-prefixed texts.
        const size_t count = 2 + static_cast<size_t>(std::popcount(numbersAsText_));
        for (size_t k = 0; k < count; ++k) size += sizeof(uint32_t) + ReadLength(other.texts_.get() + size);
        texts_ = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(texts_.get(), other.texts_.get(), size);
    }
}

TSongRow& TSongRow::operator=(const TSongRow& other) {
    // Copies into a temporary and moves it in, so the old block is freed only after the copy
    // succeeded.
    if (this != &other) *this = TSongRow(other);
    return *this;
}

// Layout: for each text, a 4-byte length written with memcpy (no alignment needed), then its
// bytes. For example, "a.mp3" and "" give 4+5+4+0 = 13 bytes.
void TSongRow::SetOwnTexts(const std::string_view* texts, size_t count) {
    size_t size = 0;
    for (size_t k = 0; k < count; ++k) size += sizeof(uint32_t) + texts[k].size();
    texts_ = std::make_unique_for_overwrite<char[]>(size);
    char* at = texts_.get();
    for (size_t k = 0; k < count; ++k) {
        const std::string_view t = texts[k];
        const uint32_t length = static_cast<uint32_t>(t.size());
        std::memcpy(at, &length, sizeof length);
        if (!t.empty()) std::memcpy(at + sizeof length, t.data(), t.size());
        at += sizeof length + t.size();
    }
}

// Walks past k earlier texts; a row without a block, such as a default one, reads "" for every k.
std::string_view TSongRow::OwnText(size_t k) const {
    if (!texts_) return {};
    const char* at = texts_.get();
    for (size_t skip = 0; skip < k; ++skip) at += sizeof(uint32_t) + ReadLength(at);
    return std::string_view(at + sizeof(uint32_t), ReadLength(at));
}

std::string_view TSongRow::TextView(int subItem, char (&buffer)[24]) const {
    switch (subItem) {
        case SubFileName:
            return OwnText(0);
        case SubTitle:
            return OwnText(1);
        case SubArtist:
            return artist_.Text();
        case SubAlbum:
            return album_.Text();
        case SubGenre:
            return genre_.Text();
        default:
            break;
    }
    const int n = NumberSlot(subItem);
    if (n < 0) return {};
    if (!(numbersAsText_ & (1u << n))) return NumberText(Number(n), buffer);
    // The texts of the numbers before it that are held as texts come first.
    const unsigned before = numbersAsText_ & ((1u << n) - 1);
    return OwnText(2 + static_cast<size_t>(std::popcount(before)));
}

std::string TSongRow::Text(int subItem) const {
    char buffer[24];
    return std::string(TextView(subItem, buffer));
}

const TSharedName& TSongRow::Name(int subItem) const {
    switch (subItem) {
        case SubArtist:
            return artist_;
        case SubAlbum:
            return album_;
        case SubGenre:
            return genre_;
        default:
            // Only the three shared-name columns have a TSharedName to return.
            throw std::invalid_argument("no name column: " + std::to_string(subItem));
    }
}

// A number held as a number is returned directly when it fits 32 bits (only the file size may
// not). Everything else, text columns included, is parsed from its shown text.
std::optional<int32_t> TSongRow::Int32(int subItem) const {
    const int n = NumberSlot(subItem);
    if (n >= 0 && !(numbersAsText_ & (1u << n))) {
        const int64_t value = Number(n);
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(value);
    }
    char buffer[24];
    return ParseInt32(TextView(subItem, buffer));
}

TSongListRow TSongRow::Texts() const {
    TSongListRow row;
    row.SubItems.reserve(SongSubItemCount);
    for (int k = 0; k < SongSubItemCount; ++k) row.SubItems.push_back(Text(k));
    row.ImageIndex = imageIndex_;
    return row;
}

// --- The list ---

size_t TSongListModel::TBlockHash::operator()(const char* block) const {
    // Hashes the file name inside the block exactly as the string_view overload hashes a name, so
    // lookups by plain name find blocks.
    return std::hash<std::string_view>()(std::string_view(block + sizeof(uint32_t), ReadLength(block)));
}

size_t TSongListModel::TBlockHash::operator()(std::string_view name) const {
    return std::hash<std::string_view>()(name);
}

bool TSongListModel::TBlockEqual::operator()(const char* a, const char* b) const {
    return std::string_view(a + sizeof(uint32_t), ReadLength(a)) ==
           std::string_view(b + sizeof(uint32_t), ReadLength(b));
}

bool TSongListModel::TBlockEqual::operator()(const char* a, std::string_view b) const {
    return std::string_view(a + sizeof(uint32_t), ReadLength(a)) == b;
}

bool TSongListModel::TBlockEqual::operator()(std::string_view a, const char* b) const {
    return (*this)(b, a);
}

void TSongListModel::Append(TSongRow row) {
    size_t at = rows_.size();
    // IndexAdd runs before push_back, because it may give the row a block first.
    for (auto* o : observers_) o->RowsAboutToBeInserted(at, at);
    IndexAdd(row);
    rows_.push_back(std::move(row));
    for (auto* o : observers_) o->RowsInserted(at, at);
}

void TSongListModel::Replace(size_t row, TSongRow newRow) {
    if (row >= rows_.size()) return;
    // The old block leaves the index before the assignment frees it.
    IndexRemove(rows_[row]);
    IndexAdd(newRow);
    rows_[row] = std::move(newRow);
    for (auto* o : observers_) o->RowsChanged(row, row);
}

std::optional<size_t> TSongListModel::RowOfFileName(std::string_view fileName) const {
    // The index settles absence without a scan; when the name is present, the first row in list
    // order is found by walking the rows.
    if (!ContainsFileName(fileName)) return std::nullopt;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].FileName() == fileName) return r;
    return std::nullopt;
}

void TSongListModel::Remove(size_t row) {
    RemoveRange(row, row);
}

void TSongListModel::RemoveRange(size_t first, size_t last) {
    // An empty or out-of-range span changes nothing and sends no notification.
    if (first > last || last >= rows_.size()) return;
    for (auto* o : observers_) o->RowsAboutToBeRemoved(first, last);
    // Entries go before the erase frees the blocks their keys point into.
    for (size_t r = first; r <= last; ++r) IndexRemove(rows_[r]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                rows_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    for (auto* o : observers_) o->RowsRemoved(first, last);
}

void TSongListModel::Clear() {
    for (auto* o : observers_) o->ModelAboutToBeReset();
    nameIndex_.clear();
    // The memory goes with the rows: a list filled again need not be as long.
    std::vector<TSongRow>().swap(rows_);
    for (auto* o : observers_) o->ModelReset();
}

bool TSongListModel::ContainsFileName(std::string_view fileName) const {
    return nameIndex_.find(fileName) != nameIndex_.end();
}

size_t TSongListModel::CountFileName(std::string_view fileName) const {
    return nameIndex_.count(fileName);
}

void TSongListModel::AddObserver(TSongListObserver* observer) {
    // An observer is held once however often it is added; the model does not own it.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TSongListModel::RemoveObserver(TSongListObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TSongListModel::IndexAdd(TSongRow& row) {
    // Every row in the list has a block of its own, the index's key for it.
    if (!row.texts_) {
        // Two empty texts give the row a non-null block, so even rows without texts are distinct
        // keys in the multiset.
        const std::string_view none[] = {{}, {}};
        row.SetOwnTexts(none, 2);
    }
    nameIndex_.insert(row.Block());
}

void TSongListModel::IndexRemove(const TSongRow& row) {
    // Of the rows with this name, the entry that is this row's own block.
    auto [it, end] = nameIndex_.equal_range(row.Block());
    for (; it != end; ++it)
        if (*it == row.Block()) {
            nameIndex_.erase(it);
            return;
        }
}

// order must be a permutation of the row indices. Moving rows keeps their blocks, so the index
// needs no rebuild. For example, order {2,0,1} gives newRowOfOld {1,2,0}.
void TSongListModel::ApplyOrder(const std::vector<size_t>& order) {
    for (auto* o : observers_) o->LayoutAboutToBeChanged();
    std::vector<TSongRow> sorted;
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
