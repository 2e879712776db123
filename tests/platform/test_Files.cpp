/*
 * Tests the platform file layer against real files, folders, links and FIFOs, each test inside a
 * fresh TempFolder. Fixtures are built with plain POSIX calls such as symlink, mkfifo, link,
 * utimensat and ftruncate, and results are read back with the TempFolder helpers.
 * Environment-dependent functions are driven by setting or clearing one variable per case through
 * EnvGuard. Several checks reset errno first, so the code seen afterwards must come from the call
 * under test.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "TempFolder.h"
#include "platform/DurableFiles.h"

namespace velmora::platform {
namespace {

using velmora::testing::EnvGuard;
using velmora::testing::NamesIn;
using velmora::testing::NamesInDirectoryOrder;
using velmora::testing::ReadText;
using velmora::testing::TempFolder;
using velmora::testing::WriteText;

// Cases show that a trailing slash is added only when missing, and that an empty TMPDIR falls back
// to /tmp/ just as an unset one does.
TEST(TempDirectory, ComesFromTmpdirWithASeparator) {
    struct Case {
        const char* tmpdir;
        const char* expected;
    } cases[] = {{"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
    for (const auto& c : cases) {
        EnvGuard env("TMPDIR", c.tmpdir);
        // The failure message prints "(unset)" for the null case because streaming a null char
        // pointer is undefined.
        EXPECT_EQ(TempDirectory(), c.expected) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(CreateExclusiveFile, CreatesAPrivateNewFile) {
    TempFolder folder;
    int fd = CreateExclusiveFile(folder / "new.tmp");
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    // Masking with 0777 drops the file-type bits, so only the permission bits are compared: owner
    // read and write, nothing else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
}

// The dangling link points at "victim", a name that does not exist, so a create that followed
// links would make victim. The last check proves it was not made.
TEST(CreateExclusiveFile, NeverOpensAnExistingNameOrFollowsALink) {
    TempFolder folder;
    WriteText(folder / "planted", "keep me");
    ASSERT_EQ(symlink((folder / "victim").c_str(), (folder / "dangling").c_str()), 0);
    WriteText(folder / "target", "also keep me");
    ASSERT_EQ(symlink((folder / "target").c_str(), (folder / "link").c_str()), 0);
    for (const char* name : {"planted", "dangling", "link"}) {
        // errno is cleared so that the EEXIST seen next can only have been set by this call.
        errno = 0;
        EXPECT_EQ(CreateExclusiveFile(folder / name), -1) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(ReadText(folder / "planted"), "keep me");
    EXPECT_EQ(ReadText(folder / "target"), "also keep me");
    EXPECT_FALSE(PathExists(folder / "victim"));
}

TEST(Existence, AFileIsNotADirectory) {
    TempFolder folder;
    WriteText(folder / "file", "x");
    ASSERT_EQ(mkdir((folder / "dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink((folder / "dir").c_str(), (folder / "dirlink").c_str()), 0);
    ASSERT_EQ(symlink((folder / "missing").c_str(), (folder / "dangling").c_str()), 0);
    // The cases show that FileExists and DirectoryExists follow links, so dirlink counts as a
    // directory. PathExists is true for a dangling link because the link itself is there.
    struct Case {
        std::string name;
        bool file, directory, path;
    } cases[] = {
        {"file", true, false, true},    {"dir", false, true, true},       {"dir/", false, true, true},
        {"dirlink", false, true, true}, {"dangling", false, false, true}, {"missing", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileExists(folder / c.name), c.file) << c.name;
        EXPECT_EQ(DirectoryExists(folder / c.name), c.directory) << c.name;
        EXPECT_EQ(PathExists(folder / c.name), c.path) << c.name;
    }
}

TEST(CreateDirectories, MakesEveryMissingParent) {
    TempFolder folder;
    std::string deep = folder / "a/b/c";
    EXPECT_TRUE(CreateDirectories(deep));
    EXPECT_TRUE(DirectoryExists(deep));
    // A trailing slash on a folder that already exists still succeeds. A regular file in the
    // middle of the path makes the call fail.
    EXPECT_TRUE(CreateDirectories(deep + "/"));
    WriteText(folder / "file", "x");
    EXPECT_FALSE(CreateDirectories(folder / "file/sub"));
}

// Matching ignores case even beyond ASCII, since É matches é. A ? consumes one UTF-8 character,
// not one byte. Unlike shell globbing, * also matches a leading dot.
TEST(WildcardMatch, IgnoresCaseAndCountsCharacters) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.mp3", "song.mp3", true},
        {"*.mp3", "SONG.MP3", true},
        {"*.MP3", "song.Mp3", true},
        {"*.mp3", "song.mp3x", false},
        {"*.mp3", "song.mp", false},
        {"*.mp3", ".mp3", true},
        {"*", ".hidden", true},
        {"?.wma", "a.wma", true},
        {"?.wma", "ab.wma", false},
        {"?.wma", "é.wma", true},  // one character, two bytes
        {"*É*.mp3", "café.mp3", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*a", "banana", true},
        {"**", "", true},
        {"?", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(ListDirectory, KeepsDirectoryOrderAndDotFiles) {
    TempFolder folder;
    for (const char* name : {"b.mp3", "A.MP3", ".hidden.mp3", "c.txt", "d.mp3", "e.mp3"})
        WriteText(folder / name, "x");
    ASSERT_EQ(mkdir((folder / "dir.mp3").c_str(), 0700), 0);
    ASSERT_EQ(symlink("nowhere", (folder / "dangling.mp3").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "fifo.mp3").c_str(), 0600), 0);
    ASSERT_EQ(symlink((folder / "dir.mp3").c_str(), (folder / "linked.mp3").c_str()), 0);

    std::vector<DirEntry> entries;
    // The pattern is upper case while most names are lower case, so this also checks
    // case-insensitive filtering. The filter applies to folders, links and FIFOs as well as files,
    // which leaves only c.txt out.
    ASSERT_TRUE(ListDirectory(folder.Path(), "*.MP3", entries));
    std::vector<std::string> expected;
    // The expected order is whatever the folder itself yields, not a sorted one, so the listing
    // must not reorder entries.
    for (const auto& name : NamesInDirectoryOrder(folder.Path()))
        if (name != "c.txt") expected.push_back(name);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.Name);
    EXPECT_EQ(names, expected);

    // After recording a failure the lambda returns Other, so the remaining checks still run.
    auto kindOf = [&](const std::string& name) {
        for (const auto& e : entries)
            if (e.Name == name) return e.Kind;
        ADD_FAILURE() << name << " not listed";
        return EntryKind::Other;
    };
    EXPECT_EQ(kindOf("b.mp3"), EntryKind::File);
    EXPECT_EQ(kindOf("dir.mp3"), EntryKind::Directory);
    // Kinds follow links: a link to a folder lists as Directory. A dangling link and a FIFO both
    // fall under Other.
    EXPECT_EQ(kindOf("linked.mp3"), EntryKind::Directory);
    EXPECT_EQ(kindOf("dangling.mp3"), EntryKind::Other);
    EXPECT_EQ(kindOf("fifo.mp3"), EntryKind::Other);
    for (const auto& e : entries) EXPECT_EQ(e.Hidden, e.Name[0] == '.') << e.Name;

    // Sizes only when asked for, and only of files (a link to one takes its size).
    for (const auto& e : entries) EXPECT_EQ(e.Size, -1) << e.Name;
    // This overwrites the one-byte e.mp3 with 12 bytes, which gives the link to-e.mp3 a size that
    // differs from the other files.
    WriteText(folder / "e.mp3", "twelve bytes");
    ASSERT_EQ(symlink((folder / "e.mp3").c_str(), (folder / "to-e.mp3").c_str()), 0);
    std::vector<DirEntry> sized;
    ASSERT_TRUE(ListDirectory(folder.Path(), "*.mp3", sized, true));
    std::map<std::string, int64_t> sizeOf;
    for (const auto& e : sized) sizeOf[e.Name] = e.Size;
    // b.mp3 holds the single byte "x".
    EXPECT_EQ(sizeOf["b.mp3"], 1);
    EXPECT_EQ(sizeOf["e.mp3"], 12);
    EXPECT_EQ(sizeOf["to-e.mp3"], 12);
    EXPECT_EQ(sizeOf["dir.mp3"], -1);
    EXPECT_EQ(sizeOf["dangling.mp3"], -1);
    EXPECT_EQ(sizeOf["fifo.mp3"], -1);

    std::vector<DirEntry> none;
    // A failed listing returns false and adds nothing to the output vector.
    EXPECT_FALSE(ListDirectory(folder / "missing", "*", none));
    EXPECT_TRUE(none.empty());
}

// Checks that a listing which fails partway is reported as a failure rather than as an empty
// folder. Reading a removed folder through its open descriptor reports ENOENT, and ListDirectory
// must pass that errno on.
TEST(ListDirectory, AFolderRemovedBeforeItIsReadIsNotAnEmptyListing) {
    TempFolder folder;
    const std::string gone = folder / "gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0777), 0);
    // The folder stays open under /proc/self/fd while it is removed, as a listing
    // under way holds it when the player is unplugged.
    const int fd = open(gone.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    std::vector<DirEntry> entries;
    errno = 0;
    EXPECT_FALSE(ListDirectory("/proc/self/fd/" + std::to_string(fd), "*", entries));
    EXPECT_EQ(errno, ENOENT);
    close(fd);
    // An empty folder that is still there is a whole listing.
    EXPECT_TRUE(ListDirectory(folder.Path(), "*", entries));
    EXPECT_TRUE(entries.empty());
}

// The cases show lstat-like behaviour: a link is reported as SymbolicLink rather than its target's
// type. A character device such as /dev/zero is reported as Other.
TEST(PathTypeOf, DoesNotFollowALinkAtTheEnd) {
    TempFolder folder;
    WriteText(folder / "file", "x");
    ASSERT_EQ(symlink((folder / "file").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        PathType expected;
    } cases[] = {{folder / "file", PathType::RegularFile}, {folder / "link", PathType::SymbolicLink},
                 {folder.Path(), PathType::Directory},     {folder / "fifo", PathType::Other},
                 {"/dev/zero", PathType::Other},           {folder / "none", PathType::Missing}};
    for (const auto& c : cases) EXPECT_EQ(PathTypeOf(c.path), c.expected) << c.path;
}

// Following the link gives the target's bytes. A 10-byte file passes a limit of 10 but fails a
// limit of 9, so the limit is inclusive. Every non-Ok result leaves the text empty, even though it
// started as "old".
TEST(ReadRegularFile, ReadsOnlyRegularFilesUpToTheLimit) {
    TempFolder folder;
    WriteText(folder / "ten", "0123456789");
    WriteText(folder / "empty", "");
    ASSERT_EQ(symlink((folder / "ten").c_str(), (folder / "link").c_str()), 0);
    // A FIFO with no writer would block a plain open for ever.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int64_t limit;
        ReadFileResult expected;
        const char* text;
    } cases[] = {
        {folder / "ten", 10, ReadFileResult::Ok, "0123456789"},
        {folder / "link", 10, ReadFileResult::Ok, "0123456789"},
        {folder / "empty", 10, ReadFileResult::Ok, ""},
        {folder / "ten", 9, ReadFileResult::TooLarge, ""},
        {folder / "fifo", 10, ReadFileResult::NotRegular, ""},
        {"/dev/zero", MaxTextFileBytes, ReadFileResult::NotRegular, ""},
        {folder.Path(), 10, ReadFileResult::NotRegular, ""},
        {folder / "none", 10, ReadFileResult::Missing, ""},
    };
    for (const auto& c : cases) {
        std::string text = "old";
        EXPECT_EQ(ReadRegularFile(c.path, c.limit, text), c.expected) << c.path;
        EXPECT_EQ(text, c.text) << c.path;
    }
}

// Only the size is set, so nothing is ever written. The text checks show that MaxTextFileBytes is
// reported as "larger than 16 MB", and that Missing is worded with ErrorText of the errno passed
// in.
TEST(ReadRegularFile, AFileOverSixteenMegabytesIsRefusedUnread) {
    TempFolder folder;
    // Sparse: the size is what counts, and nothing is read.
    const int fd = open((folder / "big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, MaxTextFileBytes + 1), 0);
    close(fd);
    std::string text;
    EXPECT_EQ(ReadRegularFile(folder / "big", MaxTextFileBytes, text), ReadFileResult::TooLarge);
    EXPECT_EQ(ReadFileResultText(ReadFileResult::TooLarge, MaxTextFileBytes, 0), "larger than 16 MB");
    EXPECT_EQ(ReadFileResultText(ReadFileResult::NotRegular, MaxTextFileBytes, 0), "not a regular file");
    EXPECT_EQ(ReadFileResultText(ReadFileResult::Missing, MaxTextFileBytes, ENOENT), ErrorText(ENOENT));
}

// Checks that an existing regular file and even a dangling link block the rename, with EEXIST
// reported. Folders can be renamed, and a missing source fails.
TEST(RenameNoReplace, NeverReplacesAnExistingEntry) {
    TempFolder folder;
    WriteText(folder / "a", "A");
    WriteText(folder / "b", "B");
    EXPECT_FALSE(RenameNoReplace(folder / "a", folder / "b"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(folder / "a"), "A");
    EXPECT_EQ(ReadText(folder / "b"), "B");

    ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
    EXPECT_FALSE(RenameNoReplace(folder / "a", folder / "dangling"));
    EXPECT_TRUE(PathExists(folder / "a"));

    EXPECT_TRUE(RenameNoReplace(folder / "a", folder / "c"));
    EXPECT_FALSE(PathExists(folder / "a"));
    EXPECT_EQ(ReadText(folder / "c"), "A");

    ASSERT_EQ(mkdir((folder / "d").c_str(), 0700), 0);
    EXPECT_TRUE(RenameNoReplace(folder / "d", folder / "e"));
    EXPECT_TRUE(DirectoryExists(folder / "e"));
    EXPECT_FALSE(RenameNoReplace(folder / "missing", folder / "f"));
}

TEST(CopyFileReplace, ReplacesTheTargetAndKeepsTheTime) {
    TempFolder folder;
    std::string content(300000, 'm');
    content += "end";
    WriteText(folder / "song.mp3", content);
    // Per utimensat, index 0 is the access time and index 1 the modification time. The expected
    // ModifiedNs is therefore 1200000000 s × 10^9 + 500 ns.
    const decltype(stat::st_mtim) times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / "song.mp3").c_str(), times, 0), 0);
    ASSERT_EQ(mkdir((folder / "player").c_str(), 0700), 0);
    WriteText(folder / "player/song.mp3", "old and longer than nothing");

    EXPECT_TRUE(CopyFileReplace(folder / "song.mp3", folder / "player/song.mp3"));
    EXPECT_EQ(ReadText(folder / "player/song.mp3"), content);
    FileInfo info;
    ASSERT_TRUE(GetFileInfo(folder / "player/song.mp3", info));
    EXPECT_EQ(info.ModifiedNs, 1200000000LL * 1000000000 + 500);
    // A size equal to the 300003-byte source shows the whole content was copied, ending with
    // "end".
    EXPECT_EQ(info.Size, static_cast<int64_t>(content.size()));
    EXPECT_EQ(NamesIn(folder / "player"), std::set<std::string>{"song.mp3"});  // no temporary left

    // The target does not exist yet, so the copy also creates new files.
    EXPECT_TRUE(CopyFileReplace(folder / "song.mp3", folder / "player/new.mp3"));
    EXPECT_EQ(ReadText(folder / "player/new.mp3"), content);
}

// The same file reached by its own name, a hard link or a symbolic link is rejected with EINVAL.
// Identity is therefore judged by the file itself, not by its name.
TEST(CopyFileReplace, RefusesToCopyAFileOntoItself) {
    TempFolder folder;
    WriteText(folder / "song.mp3", "precious");
    ASSERT_EQ(link((folder / "song.mp3").c_str(), (folder / "hardlink.mp3").c_str()), 0);
    ASSERT_EQ(symlink((folder / "song.mp3").c_str(), (folder / "symlink.mp3").c_str()), 0);
    for (const char* target : {"song.mp3", "hardlink.mp3", "symlink.mp3"}) {
        errno = 0;
        EXPECT_FALSE(CopyFileReplace(folder / "song.mp3", folder / target)) << target;
        EXPECT_EQ(errno, EINVAL) << target;
        EXPECT_EQ(ReadText(folder / "song.mp3"), "precious");
    }
    // The folder holds only the original names, so no temporary copy was left and no link was
    // replaced.
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"song.mp3", "hardlink.mp3", "symlink.mp3"}));
}

// A missing source, a folder as source and a folder as target all fail. The target keeps its
// content and nothing appears inside the folder.
TEST(CopyFileReplace, AFailedCopyLeavesTheTargetAlone) {
    TempFolder folder;
    WriteText(folder / "target", "good");
    EXPECT_FALSE(CopyFileReplace(folder / "missing", folder / "target"));
    ASSERT_EQ(mkdir((folder / "dir").c_str(), 0700), 0);
    EXPECT_FALSE(CopyFileReplace(folder / "dir", folder / "target"));
    EXPECT_FALSE(CopyFileReplace(folder / "target", folder / "dir"));
    EXPECT_EQ(ReadText(folder / "target"), "good");
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"target", "dir"}));
    EXPECT_TRUE(NamesIn(folder / "dir").empty());
}

TEST(RemoveFile, RemovesFilesOnly) {
    TempFolder folder;
    WriteText(folder / "f", "x");
    ASSERT_EQ(mkdir((folder / "d").c_str(), 0700), 0);
    EXPECT_TRUE(RemoveFile(folder / "f"));
    EXPECT_FALSE(PathExists(folder / "f"));
    // A folder is refused, and so is a file that has already been removed.
    EXPECT_FALSE(RemoveFile(folder / "d"));
    EXPECT_FALSE(RemoveFile(folder / "f"));
}

TEST(GetDiskSpace, AnswersForAnExistingFolder) {
    TempFolder folder;
    uint64_t freeBytes = 0, totalBytes = 0;
    // Total space must be positive and free space can be at most the total. A missing folder makes
    // the call fail.
    ASSERT_TRUE(GetDiskSpace(folder.Path(), freeBytes, totalBytes));
    EXPECT_GT(totalBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);
    EXPECT_FALSE(GetDiskSpace(folder / "missing", freeBytes, totalBytes));
}

// The variable is split on colons and empty pieces are dropped. An empty value gives an empty list
// instead of the default mount folders.
TEST(DriveRoots, TheVariableReplacesTheList) {
    struct Case {
        const char* value;
        std::vector<std::string> roots;
    } cases[] = {
        {"/media/a:/mnt/b", {"/media/a", "/mnt/b"}},
        {"/x::/y:", {"/x", "/y"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EnvGuard env("VELMORA_DRIVE_ROOTS", c.value);
        EXPECT_EQ(DriveRoots(), c.roots) << c.value;
    }
}

TEST(DriveRoots, WithoutTheVariableListsMountFoldersByName) {
    EnvGuard env("VELMORA_DRIVE_ROOTS", nullptr);
    std::vector<std::string> roots = DriveRoots();
    // Each group (/media/$USER, /run/media/$USER, /mnt) is sorted, and every root is a folder.
    for (size_t i = 0; i < roots.size(); ++i) {
        EXPECT_TRUE(DirectoryExists(roots[i])) << roots[i];
        // The first five characters tell the groups apart ("/medi", "/run/", "/mnt/"). Within a
        // group the order must be strictly increasing, so duplicates fail too.
        if (i > 0 && roots[i].substr(0, 5) == roots[i - 1].substr(0, 5)) {
            EXPECT_LT(roots[i - 1], roots[i]);
        }
    }
}

TEST(WriteFileWhole, ReplacesTheWholeFileKeepsItsModeAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const std::string path = folder / "list.m3u";
    // The \r\n is read back unchanged, so line endings pass through as given.
    ASSERT_TRUE(WriteFileWhole(path, "first\r\n"));
    EXPECT_EQ(ReadText(path), "first\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileWhole(path, "second"));
    EXPECT_EQ(ReadText(path), "second");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Replacing the file kept the 0640 mode that was set between the two writes.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A new file takes the umask's mode, not the owner-only one of a temporary file.
    const mode_t mask = umask(022);
    ASSERT_TRUE(WriteFileWhole(folder / "other.m3u", "third"));
    umask(mask);
    ASSERT_EQ(stat((folder / "other.m3u").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // A folder that is not there: nothing is written anywhere.
    EXPECT_FALSE(WriteFileWhole(folder / "none/x.m3u", "x"));
    // Even after the failed write the folder holds only the two lists, with no temporary file left
    // behind.
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"list.m3u", "other.m3u"}));
}

}  // namespace
}  // namespace velmora::platform
