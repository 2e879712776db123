// Files and folders on Windows, through the wide-character API. Descriptors are
// the C runtime's, each over a Win32 handle that no child process inherits.
#include "platform/Files.h"
#include "platform/NativePath.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/CommonParts.h"
#include "platform/windows/Wide.h"

namespace velmora::platform {

namespace {

using detail::ErrnoKeeper;

// Closes a Win32 handle at the end of a scope.
class HandleCloser {
  public:
    explicit HandleCloser(HANDLE h) : h_(h) {}
    ~HandleCloser() {
        if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

  private:
    HANDLE h_;
};

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(WidePath(path).c_str());
}

bool SameFile(const std::string& a, const std::string& b) {
    FileIdentity ia, ib;
    return GetFileIdentity(a, ia) && GetFileIdentity(b, ib) && ia == ib;
}

}  // namespace

std::string TempDirectory() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    std::string folder =
        length > 0 && length <= MAX_PATH + 1 ? Narrow(std::wstring_view(buffer, length)) : "C:\\";
    for (char& c : folder)
        if (c == '\\') c = PathSeparator;
    if (folder.back() != PathSeparator) folder += PathSeparator;
    return folder;
}

int CreateExclusiveFile(const std::string& path) {
    // CREATE_NEW fails on any entry of that name, a link included, so none is followed.
    // The handle is not inheritable: a child process never sees it.
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Win32Failure();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        ErrnoKeeper keep;
        CloseHandle(h);
    }
    return fd;
}

bool FileExists(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return Win32Failure();
    return (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return Win32Failure();
    return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
    if (Attributes(path) != INVALID_FILE_ATTRIBUTES) return true;
    return Win32Failure();
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (DirectoryExists(path)) return true;
    // Each prefix ending before a separator, skipping a drive ("C:") and the root.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        const std::string part = path.substr(0, i);
        if (part.size() == 2 && part[1] == ':') continue;
        if (DirectoryExists(part)) continue;
        if (!CreateDirectoryW(WidePath(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return Win32Failure();
    }
    if (DirectoryExists(path)) return true;
    errno = ENOTDIR;
    return false;
}

bool RemoveFile(const std::string& path) {
    if (DeleteFileW(WidePath(path).c_str())) return true;
    return Win32Failure();
}

bool ListDirectory(const std::string& folder, const std::string& wildcard, std::vector<DirEntry>& entries,
                   bool withSizes) {
    std::string pattern = folder.empty() ? std::string(".") : folder;
    if (!IsSeparator(pattern.back())) pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW data{};
    // Every name is read and matched here, so that the wildcard means the same as
    // on other systems (no 8.3 names, no "*.mp3" matching "x.mp3x").
    HANDLE find = FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // An empty drive root has no entries at all.
        if (GetLastError() == ERROR_FILE_NOT_FOUND && DirectoryExists(folder.empty() ? "." : folder))
            return true;
        return Win32Failure();
    }
    DWORD error = ERROR_SUCCESS;
    do {
        const std::string name = Narrow(data.cFileName);
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(wildcard, name)) continue;
        DirEntry item;
        item.Name = name;
        item.Hidden = name[0] == '.' || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            item.Kind = EntryKind::Directory;
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
            item.Kind = EntryKind::Other;
        } else {
            item.Kind = EntryKind::File;
            if (withSizes) {
                item.Size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                                 data.nFileSizeLow);
                item.ModifiedNs = FileTimeToUnixNs(data.ftLastWriteTime);
            }
        }
        entries.push_back(std::move(item));
    } while (FindNextFileW(find, &data));
    error = GetLastError();
    FindClose(find);
    // The end of the listing is ERROR_NO_MORE_FILES; anything else (the medium
    // removed, an I/O error) means the entries are not the whole folder.
    if (error != ERROR_NO_MORE_FILES) {
        errno = ErrnoFromWin32(error);
        return false;
    }
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (Attributes(from) == INVALID_FILE_ATTRIBUTES) return Win32Failure();
    // "a.mp3" -> "A.mp3" finds the file itself at the target; that rename replaces nothing.
    // Both the names (differing in case only) and the file identity must agree:
    // some file systems under Wine give every file the same index.
    const std::wstring wideFrom = WidePath(from), wideTo = WidePath(to);
    const bool caseOnly =
        from != to && CompareStringOrdinal(wideFrom.c_str(), -1, wideTo.c_str(), -1, TRUE) == CSTR_EQUAL &&
        SameFile(from, to);
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING refuses an existing target on
    // Windows, but not on every Wine: the target is looked at first as well.
    if (!caseOnly && Attributes(to) != INVALID_FILE_ATTRIBUTES) {
        errno = EEXIST;
        return false;
    }
    if (caseOnly) {
        // Through a name of its own: a file system that ignores case may take a
        // direct move to the same name in other letters for a move onto itself.
        const std::wstring middle = wideFrom + L"." + std::to_wstring(GetCurrentProcessId()) + L".case";
        if (!MoveFileExW(wideFrom.c_str(), middle.c_str(), MOVEFILE_WRITE_THROUGH)) return Win32Failure();
        if (MoveFileExW(middle.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        const int saved = ErrnoFromWin32(GetLastError());
        MoveFileExW(middle.c_str(), wideFrom.c_str(), MOVEFILE_WRITE_THROUGH);
        errno = saved;
        return false;
    }
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : ErrnoFromWin32(error);
    return false;
}

bool CopyFileReplace(const std::string& from, const std::string& to) {
    const DWORD fromAttributes = Attributes(from);
    if (fromAttributes == INVALID_FILE_ATTRIBUTES) return Win32Failure();
    if (fromAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        errno = EISDIR;
        return false;
    }
    const DWORD toAttributes = Attributes(to);
    if (toAttributes != INVALID_FILE_ATTRIBUTES) {
        if (SameFile(from, to)) {
            errno = EINVAL;
            return false;
        }
        if (toAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            errno = EISDIR;
            return false;
        }
    }
    size_t slash = to.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? to : to.substr(slash + 1);
    // CopyFileW keeps the attributes and the modification time; the copy goes to a
    // fresh name, is flushed and then moved over the target in one step.
    std::string temp;
    bool copied = false;
    for (int attempt = 0; attempt < 100 && !copied; ++attempt) {
        temp = detail::UniqueTempName(folder, base);
        copied = CopyFileW(WidePath(from).c_str(), WidePath(temp).c_str(), TRUE);
        if (!copied && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return Win32Failure();
    }
    if (!copied) {
        errno = EEXIST;
        return false;
    }
    bool ok = true;
    {
        HANDLE h = CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        HandleCloser close(h);
        ok = h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
        if (!ok) Win32Failure();
    }
    if (ok && MoveFileExW(WidePath(temp).c_str(), WidePath(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (ok) Win32Failure();
    ErrnoKeeper keep;
    DeleteFileW(WidePath(temp).c_str());
    return false;
}

PathType PathTypeOf(const std::string& path) {
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return PathType::Missing;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return PathType::SymbolicLink;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return PathType::Directory;
    if (a & FILE_ATTRIBUTE_DEVICE) return PathType::Other;
    return PathType::RegularFile;
}

ReadFileResult ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& text) {
    text.clear();
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        errno = ErrnoFromWin32(error);
        return errno == ENOENT ? ReadFileResult::Missing : ReadFileResult::Failed;
    }
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return ReadFileResult::NotRegular;
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Win32Failure();
        return errno == ENOENT ? ReadFileResult::Missing : ReadFileResult::Failed;
    }
    HandleCloser close(h);
    // A pipe or a console device in place of the file is never read.
    if (GetFileType(h) != FILE_TYPE_DISK) return ReadFileResult::NotRegular;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        Win32Failure();
        return ReadFileResult::Failed;
    }
    if (size.QuadPart > maxBytes) return ReadFileResult::TooLarge;
    text.reserve(static_cast<size_t>(size.QuadPart));
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            Win32Failure();
            text.clear();
            return ReadFileResult::Failed;
        }
        if (got == 0) break;
        if (static_cast<int64_t>(text.size()) + got > maxBytes) {
            text.clear();
            return ReadFileResult::TooLarge;
        }
        text.append(buffer, got);
    }
    return ReadFileResult::Ok;
}

// The volume's serial number and the file index of an open handle (a folder
// opens only with backup semantics).
bool GetFileIdentity(const std::string& path, FileIdentity& id) {
    HANDLE h = CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Win32Failure();
    HandleCloser close(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return Win32Failure();
    id.Volume = info.dwVolumeSerialNumber;
    id.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool GetFileInfo(const std::string& path, FileInfo& info) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return Win32Failure();
    info.Size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.ModifiedNs = FileTimeToUnixNs(data.ftLastWriteTime);
    info.IsDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

bool GetDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) {
    std::string folder = path;
    if (!folder.empty() && !IsSeparator(folder.back())) folder += '\\';
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW(WidePath(folder).c_str(), &available, &total, nullptr)) return Win32Failure();
    freeBytes = available.QuadPart;
    totalBytes = total.QuadPart;
    return true;
}

std::vector<std::string> DriveRoots() {
    std::vector<std::string> roots;
    // A list given by hand; ";" separates the roots, as in PATH.
    const DWORD givenLength = GetEnvironmentVariableW(L"VELMORA_DRIVE_ROOTS", nullptr, 0);
    if (givenLength > 0) {
        std::wstring wide(givenLength, L'\0');
        wide.resize(GetEnvironmentVariableW(L"VELMORA_DRIVE_ROOTS", wide.data(), givenLength));
        return SplitPathList(Narrow(wide));
    }
    // A drive without a medium (an empty card reader) must not raise a system
    // dialog while it is looked at.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    wchar_t buffer[27 * 4 + 1] = {};
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer) - 1), buffer);
    if (length == 0 || length >= std::size(buffer)) return roots;
    // B to Z in order of the letter, the floppy drive A never: a player shows up as
    // a removable or fixed drive under any free letter.
    for (const wchar_t* root = buffer; *root != L'\0'; root += wcslen(root) + 1) {
        const wchar_t letter = static_cast<wchar_t>(towupper(root[0]));
        if (letter < L'B' || letter > L'Z') continue;
        const UINT type = GetDriveTypeW(root);
        if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) continue;
        std::string text = Narrow(root);
        text[0] = static_cast<char>(letter);
        for (char& c : text)
            if (c == '\\') c = PathSeparator;
        roots.push_back(text);
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

std::string ErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

std::filesystem::path NativePath(const std::string& path) {
    return std::filesystem::path(Widen(path));
}

std::string PathText(const std::filesystem::path& path) {
    return Narrow(path.native());
}

}  // namespace velmora::platform
