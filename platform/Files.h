// Files and folders: exclusive temporary files, listings with a wildcard,
// rename without replacing, copy with replacing, existence tests, free space.
// Functions answering bool leave errno set when they answer false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::platform {

inline constexpr char PathSeparator = '/';

// The folder for temporary files: $TMPDIR when set and not empty, else "/tmp",
// always with a trailing separator.
std::string TempDirectory();

// Creates a new file for reading and writing, owner-only (0600), failing with
// EEXIST when any entry of that name exists (a symbolic link included: it is
// never followed). The descriptor is close-on-exec. Answers -1 on failure.
int CreateExclusiveFile(const std::string& path);

// True when path names something that is not a directory (links followed).
bool FileExists(const std::string& path);
// True when path names a directory (links followed).
bool DirectoryExists(const std::string& path);
// True when any entry of that name exists, a dangling symbolic link included.
bool PathExists(const std::string& path);

// Creates the folder and every missing parent (mode 0777 less the umask).
// True when the folder exists afterwards.
bool CreateDirectories(const std::string& path);

// Removes a file (not a directory). True when it was removed.
bool RemoveFile(const std::string& path);

enum class EntryKind { File, Directory, Other };

struct DirEntry {
    std::string Name;                   // the bare name
    EntryKind Kind = EntryKind::Other;  // regular file, directory (links followed) or anything else
    bool Hidden = false;                // the name starts with "."
};

// Case-insensitive wildcard match of a bare name: "*" any run of characters,
// "?" exactly one character (a UTF-8 sequence counts as one); Unicode simple case
// folding.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Appends the entries of folder whose names match wildcard, in the order the
// directory returns them; "." and ".." are left out, dot files included. An entry
// that cannot be examined (vanished, dangling link) is Kind Other. Answers false
// when the folder cannot be opened.
bool ListDirectory(const std::string& folder, const std::string& wildcard, std::vector<DirEntry>& entries);

// Renames from to to, never replacing an existing entry at to (EEXIST). A change
// of letter case only, on a file system that ignores case, is allowed.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Copies a file onto to, replacing what is there. Refuses to copy a file onto
// itself (EINVAL). The copy is written to a temporary name in the target folder,
// synced and renamed into place, so a good target is never left truncated. Mode
// and modification time follow the source.
bool CopyFileReplace(const std::string& from, const std::string& to);

struct FileInfo {
    int64_t Size = 0;
    int64_t ModifiedNs = 0;  // nanoseconds since the epoch
    bool IsDirectory = false;
};
// Size and modification time (links followed).
bool GetFileInfo(const std::string& path, FileInfo& info);

// Free bytes available to the caller and total bytes of the file system holding path.
bool GetDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes);

// The roots of the drives that may hold a player, in search order:
// VELMORA_DRIVE_ROOTS (roots separated by ":") when set, else the folders in
// /media/$USER, /run/media/$USER and /mnt, each group sorted by name.
std::vector<std::string> DriveRoots();

// The text of the system's message for an errno value.
std::string ErrorText(int errorNumber);

}  // namespace velmora::platform
