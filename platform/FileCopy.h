// Copying a song file onto the player. The bytes go to a temporary name beside
// the target, are synced to the device and only then renamed to the target's
// name, never replacing a file there: a cancel, a full disk, an unplugged
// player or a crash leaves no partial file under a song's name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmora::platform {

enum class CopyResult {
    Copied,        // to holds the whole file
    TargetExists,  // something named to appeared meanwhile; nothing was left behind
    Cancelled,     // progress answered false; nothing was left behind
    Failed         // errno says why (ENOSPC: the target is full); nothing was left behind
};

// Called as the bytes go: bytes copied of the file so far. Answers false to stop.
using CopyProgress = std::function<bool(uint64_t bytesDone)>;

// Copies the regular file from to the new file to (in an existing folder).
// Mode and modification time follow the source where the target can keep them.
CopyResult CopyFileNoReplace(const std::string& from, const std::string& to,
                             const CopyProgress& progress = nullptr);

// True when both files have the same size and the same bytes; false when they
// differ or either cannot be read.
bool SameFileContents(const std::string& a, const std::string& b);

// The space a file of size bytes takes on the file system holding path: whole
// blocks of its fundamental size (a FAT cluster, say). size itself when the
// block size cannot be taken.
uint64_t SpaceForFile(const std::string& path, uint64_t size);

}  // namespace velmora::platform
