// Durable files on Windows: FlushFileBuffers, MoveFileExW with write-through, and
// a folder lock held as a byte-range lock on a lock file of its own.
#include "platform/DurableFiles.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwctype>
#include <thread>

#include "platform/Files.h"
#include "platform/windows/Wide.h"

namespace velmora::platform {

bool SyncFile(const std::string& path) {
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Win32Failure();
    const bool ok = FlushFileBuffers(h) || Win32Failure();
    CloseHandle(h);
    return ok;
}

bool SyncDirectory(const std::string&) {
    // A folder's entries reach the disk with MOVEFILE_WRITE_THROUGH; there is no
    // folder sync on Windows.
    return true;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    return Win32Failure();
}

bool OpenFileCanBeReplaced() {
    return false;
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring temp;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = WidePath(path) + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
               std::to_wstring(GetTickCount64() + static_cast<ULONGLONG>(attempt)) + L".part";
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return Win32Failure();
    }
    if (h == INVALID_HANDLE_VALUE) return Win32Failure();
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
        ok = WriteFile(h, text.data() + done, chunk, &wrote, nullptr) || Win32Failure();
        done += wrote;
    }
    ok = ok && (FlushFileBuffers(h) || Win32Failure());
    CloseHandle(h);
    if (ok &&
        MoveFileExW(temp.c_str(), WidePath(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (ok) Win32Failure();
    const int saved = errno;
    DeleteFileW(temp.c_str());
    errno = saved;
    return false;
}

bool WriteFileWhole(const std::string& path, const std::string& bytes) {
    // No mode to keep on Windows.
    return WriteFileAtomically(path, bytes);
}

namespace {

// The lock file of a folder: in the temporary folder, named by a hash of the
// folder's final path in lower case, so that every spelling of one folder (case,
// "/" or "\", a relative path) meets the same lock.
bool LockFileFor(const std::string& folder, std::wstring& lockPath) {
    HANDLE dir =
        CreateFileW(WidePath(folder).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return Win32Failure();
    BY_HANDLE_FILE_INFORMATION info{};
    wchar_t name[32768];
    const DWORD length = GetFinalPathNameByHandleW(dir, name, static_cast<DWORD>(std::size(name)), 0);
    const bool isFolder =
        GetFileInformationByHandle(dir, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(dir);
    if (!isFolder) {
        errno = ENOTDIR;
        return false;
    }
    std::wstring key;
    if (length > 0 && length < std::size(name)) {
        key.assign(name, length);
    } else {
        // The volume and file index name the folder as well.
        key = std::to_wstring(info.dwVolumeSerialNumber) + L":" + std::to_wstring(info.nFileIndexHigh) +
              L":" + std::to_wstring(info.nFileIndexLow);
    }
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (wchar_t c : key) {
        hash ^= static_cast<uint64_t>(std::towlower(c));
        hash *= 1099511628211ULL;
    }
    wchar_t hex[17];
    swprintf(hex, std::size(hex), L"%016llx", static_cast<unsigned long long>(hash));
    lockPath = WidePath(TempDirectory()) + L"velmora-" + hex + L".lock";
    return true;
}

}  // namespace

bool TDirectoryLock::Acquire(const std::string& folder, uint32_t timeoutMs) {
    if (fd_ >= 0) return true;
    std::wstring lockPath;
    if (!LockFileFor(folder, lockPath)) return false;
    HANDLE h = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Win32Failure();
    // The lock belongs to this handle: a second handle, in this process or another,
    // waits; the system lets go when the handle closes or the process ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) break;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            CloseHandle(h);
            errno = ErrnoFromWin32(error);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            CloseHandle(h);
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return false;
    }
    fd_ = fd;
    return true;
}

void TDirectoryLock::Release() {
    if (fd_ < 0) return;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    OVERLAPPED at{};
    UnlockFileEx(h, 0, 1, 0, &at);
    _close(fd_);
    fd_ = -1;
}

}  // namespace velmora::platform
