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

bool ListSongFiles(const std::string& audioDir, std::vector<std::string>& files,
                   std::vector<TFileStamp>* stamps, std::vector<std::string>* notFiles) {
    if (audioDir.size() < 2) return true;
    // One pass over the folder for both kinds: a large player's folder is read
    // once, not once per pattern.
    const std::string dir = AppendBackslash(audioDir);
    if (!platform::DirectoryExists(dir)) return false;
    std::vector<platform::DirEntry> entries;
    const bool whole = platform::ListDirectory(dir, "*", entries, stamps != nullptr);
    const int error = errno;
    std::vector<const platform::DirEntry*> mp3Files, wmaFiles;
    for (const platform::DirEntry& entry : entries) {
        if (entry.Kind != platform::EntryKind::File) {
            if (notFiles && (platform::WildcardMatch("*.mp3", entry.Name) ||
                             platform::WildcardMatch("*.wma", entry.Name)))
                notFiles->push_back(dir + entry.Name);
            continue;
        }
        if (platform::WildcardMatch("*.mp3", entry.Name))
            mp3Files.push_back(&entry);
        else if (platform::WildcardMatch("*.wma", entry.Name))
            wmaFiles.push_back(&entry);
    }
    // In name order, not the order the file system lists them in (a hash on
    // ext4, names on NTFS, entries on FAT): the same player gets the same ids
    // on every system.
    auto byName = [](const platform::DirEntry* a, const platform::DirEntry* b) { return a->Name < b->Name; };
    for (auto* kind : {&mp3Files, &wmaFiles}) std::sort(kind->begin(), kind->end(), byName);
    for (const auto* kind : {&mp3Files, &wmaFiles})
        for (const platform::DirEntry* entry : *kind) {
            files.push_back(dir + entry->Name);
            if (stamps) stamps->push_back({entry->Size, entry->ModifiedNs});
        }
    errno = error;
    return whole;
}

}  // namespace velmora
