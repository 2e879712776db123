// The listing of a player's song folder: the one place that says which of its
// entries are songs. The catalogue's rebuild, refresh and folder monitor, the
// purge of rows whose file is gone, and `veziz rebuild`'s count all list it here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A song file's size and modification time, as listed or as its row was written
// from it.
struct TFileStamp {
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    bool operator==(const TFileStamp& other) const {
        return Size == other.Size && ModifiedNs == other.ModifiedNs;
    }
    bool operator!=(const TFileStamp& other) const { return !(*this == other); }
};

// A song folder's listing held compactly: the folder once, every file's bare
// name in one block, each with its stamp. A player of 50,000 songs lists in a
// few MiB less than as full paths, and in two allocations that grow rather than
// two per file.
class TSongListing {
  public:
    // The folder the names are in, with its separator at the end.
    const std::string& Folder() const { return folder_; }
    size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    std::string_view Name(size_t i) const { return {names_.data() + entries_[i].Offset, entries_[i].Length}; }
    const TFileStamp& Stamp(size_t i) const { return entries_[i].Stamp; }
    // The bytes of all names together.
    size_t NameBytes() const { return names_.size(); }
    // The folder and the name of file i, into path (its room kept from call to call).
    void PathInto(size_t i, std::string& path) const;
    std::string Path(size_t i) const;
    // Every file as a full path, in listing order.
    std::vector<std::string> Paths() const;

  private:
    friend bool ListSongFiles(const std::string&, TSongListing&, std::vector<std::string>*, bool);
    struct TEntry {
        uint32_t Offset = 0, Length = 0;
        TFileStamp Stamp;
    };
    std::string folder_;
    std::string names_;
    std::vector<TEntry> entries_;
};

// The song files directly in a folder: "*.mp3", then "*.wma" (letter case
// ignored), each kind in name order (bytes compared), full paths; subfolders
// are not walked.
std::vector<std::string> ListSongFiles(const std::string& audioDir);
// The same into files; false (errno set) when the folder could not be listed
// whole, and files then holds only part of it. stamps, when given, receives each
// file's size and modification time as it was listed (size -1 when they could
// not be taken). notFiles, when given, receives the paths named like songs that
// are no regular file (a folder, a FIFO, a device, a link that leads nowhere).
bool ListSongFiles(const std::string& audioDir, std::vector<std::string>& files,
                   std::vector<TFileStamp>* stamps = nullptr, std::vector<std::string>* notFiles = nullptr);
// The same as a compact listing (emptied first); each file's stamp is taken
// only when withStamps is set (size -1 otherwise).
bool ListSongFiles(const std::string& audioDir, TSongListing& listing,
                   std::vector<std::string>* notFiles = nullptr, bool withStamps = true);

}  // namespace velmora
