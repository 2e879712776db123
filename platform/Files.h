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
    int64_t Size = -1;                  // a file's size when sizes were asked for, else -1
    int64_t ModifiedNs = 0;             // with the size: its modification time, ns since the epoch
};

// Case-insensitive wildcard match of a bare name: "*" any run of characters,
// "?" exactly one character (a UTF-8 sequence counts as one); Unicode simple case
// folding.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Appends the entries of folder whose names match wildcard, in the order the
// directory returns them; "." and ".." are left out, dot files included. An entry
// that cannot be examined (vanished, dangling link) is Kind Other. Answers false
// (errno set) when the folder cannot be opened, when reading it fails part-way
// (an I/O error, the medium removed) or when the folder was removed while it was
// read: the entries appended then are not the whole folder. withSizes: each file's
// size is taken as it is listed, with one status call relative to the open folder
// (cheaper than one by its whole path later).
bool ListDirectory(const std::string& folder, const std::string& wildcard, std::vector<DirEntry>& entries,
                   bool withSizes = false);

// Renames from to to, never replacing an existing entry at to (EEXIST). A change
// of letter case only, on a file system that ignores case, is allowed.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Copies a file onto to, replacing what is there. Refuses to copy a file onto
// itself (EINVAL). The copy is written to a temporary name in the target folder,
// synced and renamed into place, so a good target is never left truncated. Mode
// and modification time follow the source.
bool CopyFileReplace(const std::string& from, const std::string& to);

// What a path names, without following a symbolic link at its end.
enum class PathType { Missing, RegularFile, Directory, SymbolicLink, Other };
PathType PathTypeOf(const std::string& path);

// The largest text file read whole (an M3U play list, the settings file).
inline constexpr int64_t MaxTextFileBytes = 16 * 1024 * 1024;

enum class ReadFileResult { Ok, Missing, NotRegular, TooLarge, Failed };

// Reads a regular file whole into text, never more than maxBytes. Anything else
// (a FIFO, a device such as /dev/zero, a folder) is refused without being read:
// the file is opened without blocking, so a FIFO with no writer cannot hang the
// caller. A file larger than maxBytes, or one that grows past it while it is
// read, is refused. Links are followed. errno is set for Missing and Failed.
ReadFileResult ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& text);

// Why a read was refused or failed, in words ("not a regular file", "larger than
// 16 MB", the system's message for errorNumber); "" for Ok.
std::string ReadFileResultText(ReadFileResult result, int64_t maxBytes, int errorNumber);

struct FileInfo {
    int64_t Size = 0;
    int64_t ModifiedNs = 0;  // nanoseconds since the epoch
    bool IsDirectory = false;
};
// Size and modification time (links followed).
bool GetFileInfo(const std::string& path, FileInfo& info);

// Which file a path names (links followed): one pair for every name of one
// file, another for any other file, e.g. one put in its place since.
struct FileIdentity {
    uint64_t Volume = 0;  // device; the volume's serial number on Windows
    uint64_t Index = 0;   // inode; the file index on Windows
    auto operator<=>(const FileIdentity&) const = default;
};
bool GetFileIdentity(const std::string& path, FileIdentity& id);

// Free bytes available to the caller and total bytes of the file system holding path.
bool GetDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes);

// What separates the folders of a list in an environment variable (PATH,
// VELMORA_DRIVE_ROOTS): ":", and ";" on Windows, where a drive letter has a colon.
#ifdef _WIN32
inline constexpr char PathListSeparator = ';';
#else
inline constexpr char PathListSeparator = ':';
#endif

// The non-empty folders of such a list, in its order.
std::vector<std::string> SplitPathList(const std::string& list);

// The roots of the drives that may hold a player, in search order:
// VELMORA_DRIVE_ROOTS (roots separated by PathListSeparator) when set, else the folders in
// /media/$USER, /run/media/$USER and /mnt, each group sorted by name.
std::vector<std::string> DriveRoots();

// The text of the system's message for an errno value.
std::string ErrorText(int errorNumber);

}  // namespace velmora::platform
