/*
 * Keeps a file per player in the state folder with each song's size and modification time. The
 * constructor reads it whole, Find, Set, Clear and KeepOnly work on it in memory, and Save writes
 * it back only after a change. The file holds a header line, a key line made from the volume UUID
 * and the audio directory, then one "size modified hex(name)" line per song. A record with another
 * header or key, or with any bad line, is taken as empty.
 */
#include "core/PlayerState.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "platform/DurableFiles.h"
#include "platform/Files.h"
#include "platform/NativePath.h"
#include "platform/System.h"
#include "text/TextCodec.h"

namespace velmora {

namespace {

constexpr const char* kStateHeader = "velmora-veziz player file stamps 1";

// FNV-1a, 64 bits: a file name from the key; the key itself is in the file.
uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // Lower-case hex, two digits per byte: "A" (0x41) gives "41". Stored this way, blanks and
        // newlines in names cannot break the line format.
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::optional<std::string> Unhex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        // Only lower-case digits are accepted, as Hex writes them; an odd length or any other
        // character voids the whole record.
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

// The key line of a player: its volume and its audio directory, as hex.
std::string KeyOf(const std::string& audioDir) {
    return Hex(VolumeIdOf(audioDir)) + " " + Hex(audioDir);
}

}  // namespace

std::string PlayerStateFolder() {
    return platform::StateFolder();
}

std::string VolumeIdOf(const std::string& path) {
#ifdef __linux__
    // The UUID names under /dev/disk/by-uuid lead to block devices; the one whose
    // device is the one holding path names its volume across plug-ins.
    struct stat held {};
    if (stat(path.c_str(), &held) != 0) return "";
    std::vector<platform::DirEntry> entries;
    const std::string folder = "/dev/disk/by-uuid/";
    platform::ListDirectory(folder, "*", entries);
    for (const platform::DirEntry& entry : entries) {
        struct stat device {};
        // A block device's st_rdev is the device it stands for, matched against st_dev, the device
        // holding path.
        if (stat((folder + entry.Name).c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
            device.st_rdev == held.st_dev)
            return entry.Name;
    }
#else
    (void)path;
#endif
    // On other systems, or when no entry matches, there is no volume identity.
    return "";
}

TPlayerFileStamps::TPlayerFileStamps(const std::string& audioDir) {
    const std::string folder = PlayerStateFolder();
    // Without a state folder or a directory the record stays empty with no path, and Save returns
    // false once anything has changed.
    if (folder.empty() || audioDir.empty()) return;
    key_ = KeyOf(audioDir);
    char name[40];
    // The name holds 16 hex digits of the key's hash: "player-" + 16 + ".stamps" is 30 characters,
    // within the 40-byte buffer.
    std::snprintf(name, sizeof name, "player-%016llx.stamps", static_cast<unsigned long long>(Fnv1a(key_)));
    path_ = folder + "/" + name;

    // Read whole and taken apart in place: a large player's record holds a line
    // per song, and this runs at the start of every piece of work.
    std::string text;
    // Any result other than Ok leaves the record empty; path_ is already set, so Save can still
    // write a new one.
    if (platform::ReadRegularFile(path_, 64 * 1024 * 1024, text) != platform::ReadFileResult::Ok) return;
    std::string_view rest(text);
    auto nextLine = [&rest](std::string_view& line) {
        if (rest.empty()) return false;
        const size_t end = rest.find('\n');
        line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kStateHeader) return;
    // A matching file name alone is not enough, because two keys may share a hash; with a
    // different key the record is empty, and this player's next Save overwrites the file.
    if (!nextLine(line) || line != key_) return;  // another player's record
    std::unordered_map<std::string, TFileStamp> read;
    read.reserve(text.size() / 48);
    while (nextLine(line)) {
        // "size modified hex(name)"; a damaged line makes the whole record void.
        const size_t first = line.find(' ');
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // stamps_ is assigned only after the loop, so a return here keeps nothing from the earlier
        // lines.
        if (second == std::string_view::npos) return;
        const std::optional<int64_t> size = ParseInt64(line.substr(0, first));
        const std::optional<int64_t> modified = ParseInt64(line.substr(first + 1, second - first - 1));
        std::optional<std::string> fileName = Unhex(line.substr(second + 1));
        if (!size || !modified || !fileName) return;
        // A name listed twice keeps its last line.
        read[std::move(*fileName)] = {*size, *modified};
    }
    stamps_ = std::move(read);
}

std::optional<TFileStamp> TPlayerFileStamps::Find(const std::string& fileName) const {
    auto it = stamps_.find(fileName);
    if (it == stamps_.end()) return std::nullopt;
    return it->second;
}

void TPlayerFileStamps::Set(const std::string& fileName, const TFileStamp& stamp) {
    auto [it, added] = stamps_.emplace(fileName, stamp);
    // A new name, or a known name with another stamp, marks the record changed; setting an equal
    // stamp again does not, so Save can skip the write.
    if (!added && it->second == stamp) return;
    it->second = stamp;
    changed_ = true;
}

void TPlayerFileStamps::Clear() {
    if (stamps_.empty()) return;
    stamps_.clear();
    changed_ = true;
}

bool TPlayerFileStamps::Save() {
    // Nothing changed: report success without touching the disk.
    if (!changed_) return true;
    if (path_.empty()) return false;
    const std::string folder = path_.substr(0, path_.rfind('/'));
    if (!platform::CreateDirectories(folder)) return false;
    std::string text = std::string(kStateHeader) + "\n" + key_ + "\n";
    for (const auto& [fileName, stamp] : stamps_)
        text +=
            std::to_string(stamp.Size) + " " + std::to_string(stamp.ModifiedNs) + " " + Hex(fileName) + "\n";
    // The process id in the temporary name keeps two running copies from writing the same file.
    const std::string temp = path_ + ".new-" + std::to_string(getpid());
    {
        std::ofstream out(platform::NativePath(temp), std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        // Checked after close so that a failed flush counts too; the partial file is removed.
        if (!out) {
            platform::RemoveFile(temp);
            return false;
        }
    }
    if (!platform::SyncFile(temp) || !platform::ReplaceFile(temp, path_)) {
        platform::RemoveFile(temp);
        return false;
    }
    // Syncs the folder so that the rename itself lasts; its result is not checked.
    platform::SyncDirectory(folder);
    // Cleared only on success, so the next Save tries again after a failed one.
    changed_ = false;
    return true;
}

}  // namespace velmora
