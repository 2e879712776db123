// The Windows implementation of platform/ and text/ against the real system
// (under Wine on a Linux machine): names outside ASCII and the ANSI code page,
// replacing files, drives, the registry, redirected children, case folding.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "corvutil/CorvUtil.h"
#include "platform/DurableFiles.h"
#include "platform/Platform.h"
#include "platform/SystemRegistry.h"
#include "platform/windows/Wide.h"
#include "text/Text.h"

namespace {

using namespace velmora;
using namespace velmora::platform;
using velmora::testing::EnvGuard;
using velmora::testing::TempFolder;

// Greek, Cyrillic, CJK and a character beyond the BMP: none is in Windows-1252.
const std::string kWideName = "\xce\xb1\xce\xb2 \xd0\xb6 \xe6\x97\xa5 \xf0\x9f\x8e\xb5.mp3";

// Every file call gets a name that no single-byte code page can hold, so a narrow conversion
// anywhere along the way would lose it.
TEST(WindowsFiles, NamesOutsideTheAnsiCodePageRoundTrip) {
    TempFolder temp;
    const std::string path = temp.Path() + "/" + kWideName;
    // The result is a C runtime descriptor, closed with _close. A second exclusive create of the
    // same name fails with EEXIST.
    const int fd = CreateExclusiveFile(path);
    ASSERT_GE(fd, 0) << ErrorText(errno);
    ASSERT_EQ(_write(fd, "abc", 3), 3);
    _close(fd);
    EXPECT_EQ(CreateExclusiveFile(path), -1);
    EXPECT_EQ(errno, EEXIST);

    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(DirectoryExists(path));
    EXPECT_EQ(PathTypeOf(path), PathType::RegularFile);
    FileInfo info;
    ASSERT_TRUE(GetFileInfo(path, info));
    EXPECT_EQ(info.Size, 3);
    const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // The modification time is in nanoseconds since the Unix epoch and must lie within 600 s of
    // now, which catches a wrong epoch or unit.
    EXPECT_LT(std::llabs(info.ModifiedNs - nowNs), int64_t{600} * 1000000000);

    std::vector<DirEntry> entries;
    // The pattern ignores case, and the entry must carry the same size and time that GetFileInfo
    // gave.
    ASSERT_TRUE(ListDirectory(temp.Path(), "*.MP3", entries, true));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, kWideName);
    EXPECT_EQ(entries[0].Kind, EntryKind::File);
    EXPECT_EQ(entries[0].Size, 3);
    EXPECT_EQ(entries[0].ModifiedNs, info.ModifiedNs);

    std::string text;
    ASSERT_EQ(ReadRegularFile(path, 100, text), ReadFileResult::Ok);
    EXPECT_EQ(text, "abc");
    // A 2-byte limit on a 3-byte file gives TooLarge, a folder gives NotRegular, and a missing
    // name gives Missing with errno ENOENT.
    EXPECT_EQ(ReadRegularFile(path, 2, text), ReadFileResult::TooLarge);
    EXPECT_EQ(ReadRegularFile(temp.Path(), 100, text), ReadFileResult::NotRegular);
    EXPECT_EQ(ReadRegularFile(temp.Path() + "/missing", 100, text), ReadFileResult::Missing);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(RemoveFile(path));
    EXPECT_FALSE(PathExists(path));
}

TEST(WindowsFiles, ListingMatchesWholeNamesOnly) {
    TempFolder temp;
    for (const char* name : {"a.mp3", "b.MP3", "c.mp3x", "d.wma", ".hidden.mp3"})
        velmora::testing::WriteText(temp.Path() + "/" + name, "x");
    ASSERT_TRUE(CreateDirectories(temp.Path() + "/sub/deeper"));
    std::vector<DirEntry> entries;
    // Matching is on whole names and ignores case; a leading dot does not hide a file.
    ASSERT_TRUE(ListDirectory(temp.Path(), "*.mp3", entries));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.Name);
    std::sort(names.begin(), names.end());
    // No 8.3 short-name match: "c.mp3x" stays out.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.mp3", "a.mp3", "b.MP3"}));
    entries.clear();
    // Folders are listed with the Directory kind; "s*" matches only sub.
    ASSERT_TRUE(ListDirectory(temp.Path(), "s*", entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Kind, EntryKind::Directory);
    entries.clear();
    EXPECT_FALSE(ListDirectory(temp.Path() + "/missing", "*", entries));
    EXPECT_EQ(errno, ENOENT);
}

TEST(WindowsFiles, ReplaceRenameAndCopy) {
    TempFolder temp;
    // ASCII names: the test helpers write through the C runtime's narrow calls.
    const std::string a = temp.Path() + "/a.txt", b = temp.Path() + "/b.txt";
    velmora::testing::WriteText(a, "new");
    velmora::testing::WriteText(b, "old");
    // RenameNoReplace refuses an existing target with EEXIST and leaves that target's content
    // intact.
    EXPECT_FALSE(RenameNoReplace(a, b));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(velmora::testing::ReadText(b), "old");
    // A change of case only is no replacement.
    ASSERT_TRUE(RenameNoReplace(a, temp.Path() + "/A.txt"));
    EXPECT_EQ(velmora::testing::NamesIn(temp.Path()).count("A.txt"), 1u);

    // ReplaceFile moves the source over the target, so the source name disappears.
    ASSERT_TRUE(ReplaceFile(temp.Path() + "/A.txt", b));
    EXPECT_EQ(velmora::testing::ReadText(b), "new");
    EXPECT_FALSE(FileExists(temp.Path() + "/A.txt"));

    const std::string copy = temp.Path() + "/copy.txt";
    velmora::testing::WriteText(copy, "to be replaced");
    ASSERT_TRUE(CopyFileReplace(b, copy));
    EXPECT_EQ(velmora::testing::ReadText(copy), "new");
    // Copying a file onto itself is refused with EINVAL.
    EXPECT_FALSE(CopyFileReplace(copy, copy));
    EXPECT_EQ(errno, EINVAL);
    // No temporary copy is left behind.
    EXPECT_EQ(velmora::testing::NamesIn(temp.Path()).size(), 2u);

    ASSERT_TRUE(WriteFileAtomically(copy, "whole"));
    EXPECT_EQ(velmora::testing::ReadText(copy), "whole");
    EXPECT_TRUE(SyncFile(copy));
}

TEST(WindowsFiles, IdentityFollowsTheFileNotTheName) {
    TempFolder temp;
    const std::string a = temp.Path() + "/Ключ.txt", b = temp.Path() + "/b.txt";
    velmora::testing::WriteText(a, "a");
    velmora::testing::WriteText(b, "b");
    // FileIdentity values compare equal only for the same file, whatever name reaches it.
    FileIdentity first, again, other, folder;
    ASSERT_TRUE(GetFileIdentity(a, first));
    // Another spelling of the same name: backslashes, other letter case.
    std::string spelled = temp.Path() + "\\КЛЮЧ.TXT";
    ASSERT_TRUE(GetFileIdentity(spelled, again));
    EXPECT_EQ(first, again);
    ASSERT_TRUE(GetFileIdentity(b, other));
    EXPECT_NE(first, other);
    // A file put in the name's place is another file.
    ASSERT_TRUE(ReplaceFile(b, a));
    ASSERT_TRUE(GetFileIdentity(a, again));
    EXPECT_NE(first, again);
    ASSERT_TRUE(GetFileIdentity(temp.Path(), folder));
    EXPECT_FALSE(GetFileIdentity(b, other));
    EXPECT_EQ(errno, ENOENT);
}

TEST(WindowsFiles, DiskSpaceAndDrives) {
    TempFolder temp;
    uint64_t freeBytes = 0, totalBytes = 0;
    ASSERT_TRUE(GetDiskSpace(temp.Path(), freeBytes, totalBytes));
    EXPECT_GT(totalBytes, 0u);
    EXPECT_LE(freeBytes, totalBytes);

    // The system's drives: letters B to Z with a root, in order.
    const std::vector<std::string> roots = DriveRoots();
    ASSERT_FALSE(roots.empty());
    // Each root is a letter, a colon and a forward slash, such as "E:/". The strict order also
    // rules out duplicates.
    for (size_t i = 0; i < roots.size(); ++i) {
        ASSERT_EQ(roots[i].size(), 3u) << roots[i];
        EXPECT_GE(roots[i][0], 'B');
        EXPECT_EQ(roots[i].substr(1), ":/");
        if (i > 0) {
            EXPECT_LT(roots[i - 1], roots[i]);
        }
    }
    // VELMORA_DRIVE_ROOTS, split on ';', replaces the system's list and is returned as given, with
    // its separators and trailing path untouched.
    EnvGuard given("VELMORA_DRIVE_ROOTS", "E:\\;F:/x");
    EXPECT_EQ(DriveRoots(), (std::vector<std::string>{"E:\\", "F:/x"}));
}

TEST(WindowsFiles, FolderLockWaitsForTheOtherHolder) {
    TempFolder temp;
    TDirectoryLock first, second;
    ASSERT_TRUE(first.Acquire(temp.Path(), 0));
    // Another spelling of the same folder meets the same lock.
    std::string other = temp.Path();
    for (char& c : other)
        if (c == '/') c = '\\';
    // The second holder gives up after 100 ms with EWOULDBLOCK, and gets the lock once the first
    // releases it.
    EXPECT_FALSE(second.Acquire(other, 100));
    EXPECT_EQ(errno, EWOULDBLOCK);
    first.Release();
    EXPECT_TRUE(second.Acquire(other, 100));
}

TEST(WindowsRegistry, ValuesRoundTripUnderTheCurrentUser) {
    // With no store file named, values go to the system registry.
    EnvGuard noFile("VELMORA_REGISTRY", nullptr);
    ASSERT_TRUE(SystemRegistryInUse());
    // A key per process keeps parallel runs apart, and the whole test subtree is deleted
    // afterwards.
    const std::string key = "\\software\\Velmora Veziz Tests\\" + std::to_string(GetCurrentProcessId());
    RegValue value;
    EXPECT_FALSE(ReadStoreValue(key, "Path", value));
    ASSERT_TRUE(WriteStoreValue(key, "Path", RegValue::FromString("E:\\_system\\media\\audio " + kWideName)));
    ASSERT_TRUE(WriteStoreValue(key, "3", RegValue::FromDword(77)));
    ASSERT_TRUE(ReadStoreValue(key, "Path", value));
    EXPECT_EQ(value.Type, RegValueType::String);
    EXPECT_EQ(value.Text, "E:\\_system\\media\\audio " + kWideName);
    ASSERT_TRUE(ReadStoreValue(key, "3", value));
    EXPECT_EQ(value.Type, RegValueType::Dword);
    EXPECT_EQ(value.Dword, 77u);
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen("software\\Velmora Veziz Tests").c_str());

    // A store file named by VELMORA_REGISTRY takes the registry's place.
    TempFolder temp;
    EnvGuard file("VELMORA_REGISTRY", (temp.Path() + "/settings.reg").c_str());
    EXPECT_FALSE(SystemRegistryInUse());
    ASSERT_TRUE(WriteStoreValue(key, "Path", RegValue::FromString("x")));
    EXPECT_TRUE(FileExists(temp.Path() + "/settings.reg"));
}

TEST(WindowsProcess, RedirectedChildWithExitCode) {
    std::string out, err, message;
    // The runner's temporary files for input, output and error.
    ASSERT_TRUE(CreateDOSProcessRedirected("\"" CHILD_PROBE "\" echo", "line one\r\nline two", out, err,
                                           message, 30000))
        << message;
    EXPECT_EQ(out, "line one\r\nline two");
    EXPECT_EQ(err, "to stderr");

    TempFolder temp;
    const int fd = CreateExclusiveFile(temp.Path() + "/out.txt");
    ASSERT_GE(fd, 0);
    int pid = -1;
    // A space, an embedded quote, a trailing backslash and an empty argument must survive the
    // quoting and the child's own splitting unchanged.
    ASSERT_TRUE(StartProcess({CHILD_PROBE, "args", "two words", "quote \" inside", "trailing\\", ""}, -1, fd,
                             -1, pid));
    int status = 0;
    ASSERT_EQ(WaitForProcess(pid, 30000, &status), WaitOutcome::Exited);
    _close(fd);
    // The status holds the exit code shifted left by eight, so >> 8 gives the child's 0.
    EXPECT_EQ(status >> 8, 0);
    EXPECT_EQ(velmora::testing::ReadText(temp.Path() + "/out.txt"),
              "[two words]\r\n[quote \" inside]\r\n[trailing\\]\r\n[]\r\n");
    EXPECT_FALSE(IsProcessAlive(pid));
}

TEST(WindowsProcess, TimeOutEndsTheChild) {
    int pid = -1;
    ASSERT_TRUE(StartProcess({CHILD_PROBE, "sleep", "60000"}, -1, -1, -1, pid));
    EXPECT_TRUE(IsProcessAlive(pid));
    EXPECT_EQ(WaitForProcess(pid, 200), WaitOutcome::TimedOut);
    EXPECT_TRUE(EndProcess(pid, 1000));
    EXPECT_FALSE(IsProcessAlive(pid));

    std::string out, err, message;
    // A 300 ms limit on a 60 s sleep fails with exactly this message.
    EXPECT_FALSE(CreateDOSProcessRedirected("\"" CHILD_PROBE "\" sleep 60000", "", out, err, message, 300));
    EXPECT_EQ(message, "Timed out waiting for process to complete");

    // On failure the pid is set to -1.
    EXPECT_FALSE(StartProcess({"velmora-no-such-program"}, -1, -1, -1, pid));
    EXPECT_EQ(pid, -1);
}

TEST(WindowsText, CaseFoldingAndComparisonThroughTheSystem) {
    // Folding lowers letters in several scripts, and a byte that starts no UTF-8 sequence passes
    // through unchanged.
    EXPECT_EQ(FoldCase("ABC"), "abc");
    EXPECT_EQ(FoldCase("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");                // ÉTÉ
    EXPECT_EQ(FoldCase("\xce\xa3\xce\x9f\xce\xa6"), "\xcf\x83\xce\xbf\xcf\x86");  // ΣΟΦ
    EXPECT_EQ(FoldCase("a\xff"
                       "B"),
              "a\xff"
              "b");                            // a byte that starts no sequence stays
    EXPECT_EQ(FoldCodePoint(0x0416), 0x0436);  // Ж
    EXPECT_EQ(FoldCodePoint('Q'), 'q');
    // Comparison follows the locale rather than byte order: case is ignored here, é sorts between
    // e and f, and b comes after A.
    EXPECT_EQ(CompareTextLocale("abc", "ABC"), 0);
    EXPECT_LT(CompareTextLocale("e", "\xc3\xa9"), 0);  // e < é
    EXPECT_LT(CompareTextLocale("\xc3\xa9", "f"), 0);  // é < f
    EXPECT_GT(CompareTextLocale("b", "A"), 0);
    // Wildcard matching folds the case of letters outside ASCII as well.
    EXPECT_TRUE(WildcardMatch("*.MP3", "\xc3\x89t\xc3\xa9.mp3"));
    EXPECT_TRUE(WildcardMatch("\xc3\xa9*", "\xc3\x89t\xc3\xa9"));
}

TEST(WindowsSystem, ProgramAndEnvironment) {
    const std::string program = ProgramPath();
    ASSERT_GT(program.size(), 3u);
    // The path starts with a drive letter and colon, and ProgramFolder joins its parts with
    // forward slashes.
    EXPECT_EQ(program[1], ':');
    EXPECT_NE(program.find("test_WindowsPlatform"), std::string::npos);
    EXPECT_EQ(ProgramFolder() + "/" + program.substr(program.rfind('/') + 1), program);
    // A value outside the ANSI code page must round-trip through the environment.
    EnvGuard wide("VELMORA_TEST_VALUE", kWideName.c_str());
    std::string value;
    ASSERT_TRUE(GetEnv("VELMORA_TEST_VALUE", value));
    EXPECT_EQ(value, kWideName);
    EXPECT_FALSE(GetEnv("VELMORA_NOT_SET_ANYWHERE", value));
    std::string host;
    EXPECT_TRUE(GetHostName(host));
    EXPECT_FALSE(host.empty());
    EXPECT_TRUE(IsProcessMainThread());
}

}  // namespace
