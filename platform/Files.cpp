/*
 * Linux side of the platform file helpers: existence checks, creating and listing folders, copying
 * over a target, renames that never replace, bounded file reads, file details, free space, and the
 * mount folders that may hold a player. Most functions are thin stat or open wrappers that return
 * false with errno from the failing call, using ErrnoKeeper where a clean-up close or unlink
 * follows. CopyFileReplace writes to a temporary from UniqueTempName and CreateExclusiveFile,
 * syncs it and renames it over the target. RenameNoReplace tries renameat2 first, then a hard
 * link, then a check followed by rename.
 */
#include "platform/Files.h"
#include "platform/NativePath.h"

#include "platform/CommonParts.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora::platform {

namespace {

using detail::ErrnoKeeper;

// Adds a separator only when it is missing: "/tmp" becomes "/tmp/", and "" stays "".
std::string WithSeparator(std::string path) {
    if (!path.empty() && path.back() != PathSeparator) path += PathSeparator;
    return path;
}

bool CopyContents(int in, int out) {
    // copy_file_range lets the kernel copy (or share extents); fall back to plain reads
    // and writes across file systems or where it is not supported.
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            // Asks for up to 1 GiB per call and loops while bytes move; zero means end of file.
            ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            // The kernel has advanced both file positions, so plain reads and writes continue from
            // where it stopped.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EPERM) {
                kernelCopy = false;
                continue;
            }
            return false;
        }
        char buffer[1 << 16];
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        ssize_t done = 0;
        // Short writes are finished before the next read.
        while (done < n) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Appends the non-hidden subfolders of parent, sorted by full path, after what roots already
// holds; a parent that cannot be opened adds nothing.
void AddSortedSubfolders(const std::string& parent, std::vector<std::string>& roots) {
    DIR* dir = opendir(parent.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = parent + "/" + entry->d_name;
        // DirectoryExists follows links, so a link to a folder counts.
        if (DirectoryExists(path)) names.push_back(path);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    roots.insert(roots.end(), names.begin(), names.end());
}

}  // namespace

std::string TempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    return WithSeparator(folder);
}

int CreateExclusiveFile(const std::string& path) {
    int fd;
    do {
        // O_EXCL fails with EEXIST on any existing entry, links included; the file is owner-only
        // (0600 less the umask).
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // Anything but a folder counts, devices included; links are followed, so a dangling link
    // answers false.
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling link still exists.
    return lstat(path.c_str(), &st) == 0;
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (DirectoryExists(path)) return true;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Tries each prefix up to a slash, then the whole path: "/a/b/c" gives "/a", "/a/b",
        // "/a/b/c".
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (part.empty() || DirectoryExists(part)) continue;
        // EEXIST is tolerated because the part may have appeared meanwhile, or may be a file,
        // which the final check reports as ENOTDIR.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (DirectoryExists(path)) return true;
    errno = ENOTDIR;
    return false;
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool ListDirectory(const std::string& folder, const std::string& wildcard, std::vector<DirEntry>& entries,
                   bool withSizes) {
    // An empty folder means the current one.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return false;
    int dirFd = dirfd(dir);
    for (;;) {
        // Cleared each round so an error can be told from the end after the loop.
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Filtered by name before any stat is spent on the entry.
        if (!WildcardMatch(wildcard, name)) continue;
        DirEntry item;
        item.Name = name;
        item.Hidden = name[0] == '.';
        switch (entry->d_type) {
            case DT_REG: {
                item.Kind = EntryKind::File;
                struct stat st {};
                // fstatat relative to the open folder, following links; size and time in
                // nanoseconds, e.g. 3 s 5 ns gives 3000000005.
                if (withSizes && fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
                    item.Size = static_cast<int64_t>(st.st_size);
                    item.ModifiedNs =
                        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
                }
                break;
            }
            case DT_DIR:
                item.Kind = EntryKind::Directory;
                break;
            case DT_LNK:
            // Links and file systems that report no type are decided by stat; a broken link or
            // other kind keeps DirEntry's own Kind.
            case DT_UNKNOWN: {
                struct stat st {};
                if (fstatat(dirFd, name, &st, 0) == 0) {
                    if (S_ISREG(st.st_mode)) {
                        item.Kind = EntryKind::File;
                        if (withSizes) {
                            item.Size = static_cast<int64_t>(st.st_size);
                            item.ModifiedNs =
                                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
                        }
                    } else if (S_ISDIR(st.st_mode))
                        item.Kind = EntryKind::Directory;
                }
                break;
            }
            default:
                break;
        }
        entries.push_back(std::move(item));
    }
    // readdir answers nullptr both at the end and on an error; only errno tells them apart.
    const int readError = errno;
    // A folder removed while it was read (the medium unplugged, the folder deleted)
    // simply ends early on most file systems: its link count tells.
    struct stat folderSt {};
    const bool removed = fstat(dirFd, &folderSt) == 0 && folderSt.st_nlink == 0;
    closedir(dir);
    if (readError != 0) {
        errno = readError;
        return false;
    }
    if (removed) {
        errno = ENOENT;
        return false;
    }
    return true;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    struct stat fromSt {};
    // from must exist; lstat means a link is renamed itself, not its target.
    if (lstat(from.c_str(), &fromSt) != 0) return false;
    auto sameEntry = [&]() {
        struct stat toSt {};
        return lstat(to.c_str(), &toSt) == 0 && toSt.st_dev == fromSt.st_dev && toSt.st_ino == fromSt.st_ino;
    };
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        // On a file system that ignores case, "a.mp3" -> "A.mp3" finds the file itself at the
        // target; that rename replaces nothing.
        if (from != to && sameEntry()) return rename(from.c_str(), to.c_str()) == 0;
        errno = EEXIST;
        return false;
    }
    // Other renameat2 errors are final; only a missing RENAME_NOREPLACE goes on to the fallbacks.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // No RENAME_NOREPLACE here. A hard link fails atomically when the target exists;
    // where links are not supported (FAT, directories), check first, then rename.
    if (!S_ISDIR(fromSt.st_mode)) {
        // A link plus unlink moves the name; if from cannot be unlinked, the new link is removed
        // so only from remains.
        if (link(from.c_str(), to.c_str()) == 0) {
            if (unlink(from.c_str()) == 0) return true;
            ErrnoKeeper keep;
            unlink(to.c_str());
            return false;
        }
        if (errno == EEXIST) {
            if (from != to && sameEntry()) return rename(from.c_str(), to.c_str()) == 0;
            errno = EEXIST;
            return false;
        }
    }
    if (PathExists(to) && !(from != to && sameEntry())) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

bool CopyFileReplace(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat src {};
    if (fstat(in, &src) != 0) {
        ErrnoKeeper keep;
        close(in);
        return false;
    }
    if (S_ISDIR(src.st_mode)) {
        close(in);
        errno = EISDIR;
        return false;
    }
    struct stat dst {};
    if (stat(to.c_str(), &dst) == 0) {
        // Copying a file onto itself, under any name, is refused with EINVAL.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
            close(in);
            errno = EINVAL;
            return false;
        }
        if (S_ISDIR(dst.st_mode)) {
            close(in);
            errno = EISDIR;
            return false;
        }
    }
    size_t slash = to.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : to.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? to : to.substr(slash + 1);
    std::string temp;
    int out = -1;
    // Up to 100 temporary names; any error other than EEXIST stops trying.
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        temp = detail::UniqueTempName(folder, base);
        out = CreateExclusiveFile(temp);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        ErrnoKeeper keep;
        close(in);
        return false;
    }
    bool ok = CopyContents(in, out);
    if (ok) {
        // Mode and time are kept where the file system can store them (FAT cannot store modes).
        (void)fchmod(out, src.st_mode & 07777);
        const decltype(src.st_mtim) times[2] = {src.st_atim, src.st_mtim};
        (void)futimens(out, times);
        ok = fsync(out) == 0;
    }
    {
        ErrnoKeeper keep;
        // A close error spoils a good copy; errno is kept across both closes.
        if (close(out) != 0 && ok) ok = false;
        close(in);
    }
    // rename replaces the target in one step.
    if (ok && rename(temp.c_str(), to.c_str()) == 0) return true;
    ErrnoKeeper keep;
    unlink(temp.c_str());
    return false;
}

PathType PathTypeOf(const std::string& path) {
    struct stat st {};
    // lstat, so a link is reported as a link, not as what it points to.
    if (lstat(path.c_str(), &st) != 0) return PathType::Missing;
    if (S_ISLNK(st.st_mode)) return PathType::SymbolicLink;
    if (S_ISREG(st.st_mode)) return PathType::RegularFile;
    if (S_ISDIR(st.st_mode)) return PathType::Directory;
    return PathType::Other;
}

ReadFileResult ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& text) {
    text.clear();
    int fd;
    do {
        // O_NONBLOCK keeps opening a FIFO from waiting for a writer; O_NOCTTY keeps a terminal
        // from becoming the controlling one.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? ReadFileResult::Missing : ReadFileResult::Failed;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        ErrnoKeeper keep;
        close(fd);
        return ReadFileResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return ReadFileResult::NotRegular;
    }
    // Rejected by size before reading; the loop checks again since the file may grow while read.
    if (st.st_size > maxBytes) {
        close(fd);
        return ReadFileResult::TooLarge;
    }
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ErrnoKeeper keep;
            close(fd);
            text.clear();
            return ReadFileResult::Failed;
        }
        // A file grown past maxBytes gives TooLarge: with 100 allowed, 150 read bytes stop it and
        // clear text.
        if (static_cast<int64_t>(text.size()) + n > maxBytes) {
            close(fd);
            text.clear();
            return ReadFileResult::TooLarge;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ReadFileResult::Ok;
}

bool GetFileInfo(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    info.Size = static_cast<int64_t>(st.st_size);
    info.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.IsDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool GetFileIdentity(const std::string& path, FileIdentity& id) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    id.Volume = static_cast<uint64_t>(st.st_dev);
    // Device and inode together pick out one file on this system.
    id.Index = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool GetDiskSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) {
    struct statvfs vfs {};
    if (statvfs(path.c_str(), &vfs) != 0) return false;
    // f_bavail counts blocks an unprivileged user may still use, times the fragment size.
    freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    return true;
}

std::vector<std::string> DriveRoots() {
    std::vector<std::string> roots;
    const char* given = std::getenv("VELMORA_DRIVE_ROOTS");
    // The environment list replaces the scan entirely.
    if (given != nullptr) return SplitPathList(given);
    std::string user;
    // The user name comes from USER, then from the password entry.
    if (const char* env = std::getenv("USER"); env != nullptr && *env != '\0') {
        user = env;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) {
        user = pw->pw_name;
    }
    if (!user.empty()) {
        // Order is /media/user, /run/media/user, then /mnt, each sorted on its own.
        AddSortedSubfolders("/media/" + user, roots);
        AddSortedSubfolders("/run/media/" + user, roots);
    }
    AddSortedSubfolders("/mnt", roots);
    return roots;
}

std::string ErrorText(int errorNumber) {
    return std::strerror(errorNumber);
}

std::filesystem::path NativePath(const std::string& path) {
    // On Linux the string's bytes are the native path, so nothing is converted.
    return std::filesystem::path(path);
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace velmora::platform
