// Copying a song onto the player on Windows: the bytes go through a fresh
// hidden name in the target folder (CREATE_NEW), are flushed to the device and
// only then moved to the song's name without replacing anything there.
#include "platform/FileCopy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/CommonParts.h"
#include "platform/Files.h"
#include "platform/windows/Wide.h"

namespace velmora::platform {

namespace {

// Bytes per step of a copy: progress and a cancel are looked at between steps.
constexpr DWORD kCopyStep = 4 << 20;
constexpr DWORD kCompareBuffer = 1 << 18;

class Handle {
  public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // Closes now; false when the system reports a failure.
    bool Close() {
        if (!Valid()) return true;
        const int saved = errno;
        const bool ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        errno = saved;
        return ok;
    }

  private:
    HANDLE h_;
};

HANDLE OpenForReading(const std::string& path) {
    return CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Reads up to size bytes; the count read, or -1 (errno set).
int64_t ReadSome(HANDLE h, char* into, DWORD size) {
    DWORD got = 0;
    if (!ReadFile(h, into, size, &got, nullptr)) {
        Win32Failure();
        return -1;
    }
    return got;
}

bool WriteAll(HANDLE h, const char* data, DWORD size) {
    while (size > 0) {
        DWORD wrote = 0;
        if (!WriteFile(h, data, size, &wrote, nullptr)) return Win32Failure();
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        data += wrote;
        size -= wrote;
    }
    return true;
}

CopyResult CopyContents(HANDLE in, HANDLE out, const CopyProgress& progress) {
    std::vector<char> buffer(kCopyStep);
    uint64_t done = 0;
    for (;;) {
        const int64_t n = ReadSome(in, buffer.data(), kCopyStep);
        if (n < 0) return CopyResult::Failed;
        if (n == 0) return CopyResult::Copied;
        if (!WriteAll(out, buffer.data(), static_cast<DWORD>(n))) return CopyResult::Failed;
        done += static_cast<uint64_t>(n);
        if (progress && !progress(done)) return CopyResult::Cancelled;
    }
}

// A new file of a fresh hidden name in the folder of to, open for writing; its
// name in temp. INVALID_HANDLE_VALUE (errno set) when none could be made.
HANDLE CreateTempBeside(const std::string& to, std::string& temp) {
    const size_t slash = to.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = detail::CopyTempNameIn(folder);
        // CREATE_NEW: nothing that is already there is ever opened. Not inheritable.
        HANDLE created = CreateFileW(WidePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (created != INVALID_HANDLE_VALUE) return created;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            Win32Failure();
            return INVALID_HANDLE_VALUE;
        }
    }
    errno = EEXIST;
    return INVALID_HANDLE_VALUE;
}

}  // namespace

CopyResult CopyFileNoReplace(const std::string& from, const std::string& to, const CopyProgress& progress) {
    Handle in(OpenForReading(from));
    if (!in.Valid()) {
        // A folder cannot be opened without backup semantics: say what it is.
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(WidePath(from).c_str());
        errno = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? EISDIR
                    : ErrnoFromWin32(error);
        return CopyResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION source{};
    if (!GetFileInformationByHandle(in.Get(), &source)) {
        Win32Failure();
        return CopyResult::Failed;
    }
    if (source.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        errno = (source.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : EINVAL;
        return CopyResult::Failed;
    }
    if (PathExists(to)) return CopyResult::TargetExists;
    std::string temp;
    HANDLE created = CreateTempBeside(to, temp);
    if (created == INVALID_HANDLE_VALUE) return CopyResult::Failed;
    Handle out(created);
    CopyResult result = CopyContents(in.Get(), out.Get(), progress);
    if (result == CopyResult::Copied) {
        // The modification time follows the source; on the device before the
        // file gets the song's name.
        (void)SetFileTime(out.Get(), nullptr, &source.ftLastAccessTime, &source.ftLastWriteTime);
        if (!FlushFileBuffers(out.Get())) {
            Win32Failure();
            result = CopyResult::Failed;
        }
    }
    if (!out.Close() && result == CopyResult::Copied) {
        Win32Failure();
        result = CopyResult::Failed;
    }
    if (result == CopyResult::Copied) {
        if (RenameNoReplace(temp, to)) return result;
        result = errno == EEXIST ? CopyResult::TargetExists : CopyResult::Failed;
    }
    const int saved = errno;
    DeleteFileW(WidePath(temp).c_str());
    errno = saved;
    return result;
}

bool SameFileContents(const std::string& a, const std::string& b) {
    Handle fa(OpenForReading(a));
    Handle fb(OpenForReading(b));
    if (!fa.Valid() || !fb.Valid()) return false;
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!GetFileInformationByHandle(fa.Get(), &ia) || !GetFileInformationByHandle(fb.Get(), &ib))
        return false;
    if ((ia.dwFileAttributes | ib.dwFileAttributes) & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (ia.nFileSizeHigh != ib.nFileSizeHigh || ia.nFileSizeLow != ib.nFileSizeLow) return false;
    // No shortcut through the file index: some file systems under Wine give
    // every file the same one. The bytes decide.
    std::vector<char> ba(kCompareBuffer), bb(kCompareBuffer);
    for (;;) {
        const int64_t na = ReadSome(fa.Get(), ba.data(), kCompareBuffer);
        if (na < 0) return false;
        int64_t got = 0;
        while (got < na) {
            const int64_t nb = ReadSome(fb.Get(), bb.data() + got, static_cast<DWORD>(na - got));
            if (nb <= 0) return false;
            got += nb;
        }
        if (na == 0) {
            char extra;
            return ReadSome(fb.Get(), &extra, 1) == 0;
        }
        if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
    }
}

uint64_t SpaceForFile(const std::string& path, uint64_t size) {
    // The cluster of the volume that holds path.
    wchar_t root[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(WidePath(path).c_str(), root, MAX_PATH + 1)) return size;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return size;
    const uint64_t block = static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector;
    if (block == 0) return size;
    return (size + block - 1) / block * block;
}

}  // namespace velmora::platform
