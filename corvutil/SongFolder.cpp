#include "corvutil/SongFolder.h"

#include <algorithm>
#include <cerrno>

#include "corvutil/CorvUtil.h"
#include "platform/Files.h"

namespace velmora {

std::vector<std::string> ListSongFiles(const std::string& audioDir) {
    std::vector<std::string> files;
    ListSongFiles(audioDir, files);
    return files;
}

void TSongListing::PathInto(size_t i, std::string& path) const {
    path.assign(folder_).append(Name(i));
}

std::string TSongListing::Path(size_t i) const {
    std::string path;
    PathInto(i, path);
    return path;
}

std::vector<std::string> TSongListing::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(Size());
    for (size_t i = 0; i < Size(); ++i) paths.push_back(Path(i));
    return paths;
}

bool ListSongFiles(const std::string& audioDir, std::vector<std::string>& files,
                   std::vector<TFileStamp>* stamps, std::vector<std::string>* notFiles) {
    TSongListing listing;
    const bool whole = ListSongFiles(audioDir, listing, notFiles, stamps != nullptr);
    const int error = errno;
    files.reserve(files.size() + listing.Size());
    for (size_t i = 0; i < listing.Size(); ++i) {
        files.push_back(listing.Path(i));
        if (stamps) stamps->push_back(listing.Stamp(i));
    }
    errno = error;
    return whole;
}

bool ListSongFiles(const std::string& audioDir, TSongListing& listing, std::vector<std::string>* notFiles,
                   bool withStamps) {
    listing = TSongListing();
    if (audioDir.size() < 2) return true;
    // One pass over the folder for both kinds: a large player's folder is read
    // once, not once per pattern.
    listing.folder_ = AppendBackslash(audioDir);
    const std::string& dir = listing.folder_;
    if (!platform::DirectoryExists(dir)) return false;
    std::vector<platform::DirEntry> entries;
    const bool whole = platform::ListDirectory(dir, "*", entries, withStamps);
    const int error = errno;
    // Each song's kind (0 MP3, 1 WMA) and its entry, sorted below.
    std::vector<std::pair<int, const platform::DirEntry*>> songs;
    songs.reserve(entries.size());
    size_t nameBytes = 0;
    for (const platform::DirEntry& entry : entries) {
        const bool mp3 = platform::WildcardMatch("*.mp3", entry.Name);
        if (!mp3 && !platform::WildcardMatch("*.wma", entry.Name)) continue;
        if (entry.Kind != platform::EntryKind::File) {
            if (notFiles) notFiles->push_back(dir + entry.Name);
            continue;
        }
        songs.emplace_back(mp3 ? 0 : 1, &entry);
        nameBytes += entry.Name.size();
    }
    // Every MP3 before every WMA, each kind in name order (bytes compared), not
    // the order the file system lists them in (a hash on ext4, names on NTFS,
    // entries on FAT): the same player gets the same ids on every system.
    std::sort(songs.begin(), songs.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->Name < b.second->Name;
    });
    listing.names_.reserve(nameBytes);
    listing.entries_.reserve(songs.size());
    for (const auto& [kind, entry] : songs) {
        listing.entries_.push_back({static_cast<uint32_t>(listing.names_.size()),
                                    static_cast<uint32_t>(entry->Name.size()),
                                    {entry->Size, entry->ModifiedNs}});
        listing.names_ += entry->Name;
    }
    errno = error;
    return whole;
}

}  // namespace velmora
