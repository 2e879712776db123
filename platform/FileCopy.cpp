/*
 * Copies a song into the player's folder under a short hidden temporary name, then renames it into
 * place with RenameNoReplace so an existing file is never overwritten. CopyContents moves data in
 * 4 MiB steps, trying copy_file_range first and dropping to read/write through a 256 KiB buffer
 * when the kernel refuses at the start, and calls progress after every step. FileDescriptor closes
 * on scope exit while keeping errno, so early returns leave the caller the failing call's error.
 * Every result other than Copied unlinks the temporary. SameFileContents and SpaceForFile compare
 * files and estimate on-disk size on their own.
 */
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/CommonParts.h"
#include "platform/Files.h"

namespace velmora::platform {

namespace {

// Bytes per step of a copy: progress and a cancel are looked at between steps.
constexpr size_t kCopyStep = 4 << 20;
// 256 KiB: the fallback copy buffer, and the size of each of SameFileContents' two buffers.
constexpr size_t kReadBuffer = 1 << 18;

using detail::ErrnoKeeper;

// Owns one descriptor; -1 means none, so the destructor closes only a real one.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            // Keeps errno so a close on an early return does not hide the error that caused the
            // return.
            ErrnoKeeper keep;
            close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now; false when close reports a write that failed.
    bool Close() {
        // fd_ is cleared before close so the destructor never closes it again, even if close
        // fails.
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

  private:
    int fd_;
};

// Writes all of data; false (errno set) on a failed write.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t w = write(fd, data, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write advances the pointer and writes the rest.
        data += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

// Copies in to out in steps, reporting after each. The kernel copies where it
// can (copy_file_range: no bytes through user space, shared extents on file
// systems that have them); plain reads and writes across file systems that
// refuse it.
CopyResult CopyContents(int in, int out, const CopyProgress& progress) {
    bool kernelCopy = true;
    uint64_t done = 0;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            // nullptr offsets use and advance both descriptors' file positions, so each call
            // continues where the last stopped.
            n = copy_file_range(in, nullptr, out, nullptr, kCopyStep, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Falls back only before any byte has moved; once copy_file_range has copied data,
                // a later error ends the copy as Failed.
                if (done == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                  errno == EOPNOTSUPP || errno == EPERM)) {
                    kernelCopy = false;
                    continue;
                }
                return CopyResult::Failed;
            }
        } else {
            // Allocated only once the fallback is in use.
            if (buffer.empty()) buffer.resize(kReadBuffer);
            n = read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return CopyResult::Failed;
            }
            if (n > 0 && !WriteAll(out, buffer.data(), static_cast<size_t>(n))) return CopyResult::Failed;
        }
        // Zero from either path means end of file.
        if (n == 0) return CopyResult::Copied;
        done += static_cast<uint64_t>(n);
        // progress gets the running total: a 10 MiB file reports 4, 8 and 10 MiB, then the next
        // zero returns Copied.
        if (progress && !progress(done)) return CopyResult::Cancelled;
    }
}

}  // namespace

CopyResult CopyFileNoReplace(const std::string& from, const std::string& to, const CopyProgress& progress) {
    FileDescriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return CopyResult::Failed;
    struct stat src {};
    if (fstat(in.Get(), &src) != 0) return CopyResult::Failed;
    // Only regular files are copied; a folder gives EISDIR, anything else EINVAL.
    if (!S_ISREG(src.st_mode)) {
        errno = S_ISDIR(src.st_mode) ? EISDIR : EINVAL;
        return CopyResult::Failed;
    }
    // Checked early to avoid a needless copy; the no-replace rename below is what actually
    // decides.
    if (PathExists(to)) return CopyResult::TargetExists;
    const size_t slash = to.rfind('/');
    // folder keeps its trailing slash, and is empty when to has none, so the temporary lands
    // beside the target.
    const std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
    std::string temp;
    int fd = -1;
    // Up to 100 names; only EEXIST tries another.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = detail::CopyTempNameIn(folder);
        fd = CreateExclusiveFile(temp);
        if (fd < 0 && errno != EEXIST) return CopyResult::Failed;
    }
    if (fd < 0) return CopyResult::Failed;
    // From here out owns the descriptor and closes it on every return.
    FileDescriptor out(fd);
    CopyResult result = CopyContents(in.Get(), out.Get(), progress);
    if (result == CopyResult::Copied) {
        // Mode and time where the file system keeps them (FAT keeps no modes).
        (void)fchmod(out.Get(), src.st_mode & 07777);
        const decltype(src.st_mtim) times[2] = {src.st_atim, src.st_mtim};
        (void)futimens(out.Get(), times);
        // On the device before it gets the song's name.
        if (fsync(out.Get()) != 0) result = CopyResult::Failed;
    }
    // close may report a deferred write error, so its failure spoils a good copy.
    if (!out.Close() && result == CopyResult::Copied) result = CopyResult::Failed;
    if (result == CopyResult::Copied) {
        if (RenameNoReplace(temp, to)) return result;
        // A file that appeared under to since the early check gives TargetExists.
        result = errno == EEXIST ? CopyResult::TargetExists : CopyResult::Failed;
    }
    // The result's errno survives the unlink of the temporary.
    ErrnoKeeper keep;
    unlink(temp.c_str());
    return result;
}

bool SameFileContents(const std::string& a, const std::string& b) {
    FileDescriptor fa(open(a.c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor fb(open(b.c_str(), O_RDONLY | O_CLOEXEC));
    // Either file unreadable counts as different.
    if (fa.Get() < 0 || fb.Get() < 0) return false;
    struct stat sa {
    }, sb{};
    if (fstat(fa.Get(), &sa) != 0 || fstat(fb.Get(), &sb) != 0) return false;
    // Sizes that differ answer false without reading a byte.
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
    // Same device and inode is the same file: true without reading.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    std::vector<char> ba(kReadBuffer), bb(kReadBuffer);
    for (;;) {
        const ssize_t na = read(fa.Get(), ba.data(), ba.size());
        if (na < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t got = 0;
        // Reads b until it has exactly as many bytes as a gave, since one read may return fewer.
        while (got < static_cast<size_t>(na)) {
            const ssize_t nb = read(fb.Get(), bb.data() + got, static_cast<size_t>(na) - got);
            if (nb < 0 && errno == EINTR) continue;
            // b ending before a means they differ.
            if (nb <= 0) return false;
            got += static_cast<size_t>(nb);
        }
        // a has ended; b must be at its end too, so one more byte from b means b is longer.
        if (na == 0) {
            char extra;
            return read(fb.Get(), &extra, 1) == 0;
        }
        if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
    }
}

// Rounds up to whole blocks: 5000 bytes with 4096-byte blocks gives (5000 + 4095) / 4096 × 4096 =
// 8192; 0 stays 0.
uint64_t SpaceForFile(const std::string& path, uint64_t size) {
    struct statvfs st {};
    // A failed statvfs or a zero block size falls back to size itself.
    if (statvfs(path.c_str(), &st) != 0 || st.f_frsize == 0) return size;
    const uint64_t block = st.f_frsize;
    return (size + block - 1) / block * block;
}

}  // namespace velmora::platform
