// The listing of a player's song folder: the one place that says which of its
// entries are songs. The catalogue's rebuild, refresh and folder monitor, the
// purge of rows whose file is gone, and `veziz rebuild`'s count all list it here.
#pragma once

#include <cstdint>
#include <string>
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

}  // namespace velmora
