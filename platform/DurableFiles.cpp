/*
 * Linux side of the durable-file helpers. Each write goes to a new file beside the target, is
 * forced to the device with fsync, closed, renamed over the target, and then the folder is synced
 * so the rename survives a crash. WriteFileAtomically names its temporary with mkostemp, while
 * WriteFileWhole builds a name from the process id and a process-wide counter and keeps the old
 * file's mode. On failure the temporary is unlinked and the errno of the first failing step is put
 * back before returning false. TDirectoryLock holds an flock on an open folder descriptor until
 * Release or destruction.
 */
#include "platform/DurableFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Files.h"

namespace velmora::platform {

bool SyncFile(const std::string& path) {
    // Opening and closing the file drops any POSIX record lock this process holds
    // on it; callers sync only files no connection of theirs has open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    // close may overwrite errno, so fsync's error is saved and restored for the caller.
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool SyncDirectory(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    // Some file systems cannot sync a folder; the rename stands all the same.
    if (!ok && (errno == EINVAL || errno == EROFS)) ok = true;
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// A POSIX rename swaps the name even while the old file is open anywhere; open descriptors keep
// reading the old contents.
bool OpenFileCanBeReplaced() {
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    // mkostemp replaces the six trailing X characters in place, so temp must stay writable and end
    // with exactly those, e.g. "list.db" becomes "list.db.a1B2c3" beside it.
    std::string temp = path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried without moving done.
        if (n < 0 && errno == EINTR) continue;
        ok = n >= 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    // savedErrno holds the write or fsync error; a close that fails after a good sync replaces it.
    int savedErrno = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) {
        // The rename itself is made durable by syncing the folder.
        const size_t slash = path.rfind('/');
        (void)SyncDirectory(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
        return true;
    }
    // Here every step up to the rename succeeded, so errno is rename's.
    if (ok) savedErrno = errno;
    unlink(temp.c_str());
    errno = savedErrno;
    return false;
}

bool WriteFileWhole(const std::string& path, const std::string& bytes) {
    struct stat old {};
    const bool existed = stat(path.c_str(), &old) == 0;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Shared by all calls and threads of the process; being atomic, no two calls get the same
    // number. For "/m/list.m3u" in process 42 with counter 7, the name is
    // "/m/.list.m3u.42.7.part".
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // Up to 100 names are tried; only EEXIST moves on to the next one, and any other open error
    // ends at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp =
            folder + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".part";
        do {
            // O_EXCL with O_NOFOLLOW never opens an existing file or follows a link there; a new
            // file gets 0666 less the umask.
            fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure so the loop cannot spin forever.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Mode kept where the file system stores one (FAT does not).
    if (ok && existed) (void)fchmod(fd, old.st_mode & 07777);
    if (ok) ok = fsync(fd) == 0;
    // Taken before close, which may change errno even when it succeeds.
    const int writeErrno = errno;
    if (close(fd) != 0 && ok) ok = false;
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    else
        errno = writeErrno;
    if (!ok) {
        const int saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return false;
    }
    // The rename has already happened, so a failed folder sync does not turn the result into
    // false.
    SyncDirectory(folder.empty() ? "." : folder);
    return true;
}

bool TDirectoryLock::Acquire(const std::string& folder, uint32_t timeoutMs) {
    // Already held by this object: true again without a second descriptor, which is how nesting
    // within one object works.
    if (fd_ >= 0) return true;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // flock, not fcntl: SQLite's own locks are fcntl record locks on the database
    // file, and this lock must neither meet them nor be dropped with them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polled every 20 ms until the deadline; a timeoutMs of 0 gives exactly one try.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EINTR is treated like a busy lock and retried.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The lock lives as long as this descriptor stays open.
    fd_ = fd;
    return true;
}

void TDirectoryLock::Release() {
    if (fd_ < 0) return;
    // fd_ is reset afterwards so Release and the destructor may both run without closing twice.
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

}  // namespace velmora::platform
