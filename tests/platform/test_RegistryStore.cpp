/*
 * Tests a settings store kept as text in the Windows Registry Editor format. TRegistryStore parses
 * and formats that text and looks up keys and value names without regard to case. ReadStoreValue
 * and WriteStoreValue work on a file whose path RegistryStorePath takes from VELMORA_REGISTRY,
 * then XDG_CONFIG_HOME, then HOME. Round trips must keep every string byte and dword bit, values
 * of types the program does not use must survive, and damaged text must be refused as a whole. The
 * file tests cover the 0600 mode, replacement by rename, keeping a damaged file aside, refusing
 * FIFOs, device links and oversize files, and two writers at once.
 */
#include "platform/RegistryStore.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <functional>
#include <thread>

#include "TempFolder.h"

namespace velmora::platform {
namespace {

using velmora::testing::EnvGuard;
using velmora::testing::NamesIn;
using velmora::testing::ReadText;
using velmora::testing::TempFolder;
using velmora::testing::WriteText;

// Keys are given with a leading backslash below HKEY_CURRENT_USER, which Format adds as the root.
const char* const kKey = "\\software\\Velmora Veziz\\Settings";

// Turns the two failure cases into marker texts, so EXPECT_EQ shows which one happened.
std::string ReadString(const TRegistryStore& store, const std::string& key, const std::string& name) {
    RegValue value;
    if (!store.FindValue(key, name, value)) return "(missing)";
    if (value.Type != RegValueType::String) return "(not a string)";
    return value.Text;
}

TEST(RegistryStore, StringsAndDwordsSurviveAWriteAndARead) {
    // The cases cover an empty string, quotes and backslashes that need escaping, a character
    // beyond the BMP, line breaks, an embedded NUL (the length 12 keeps it), and bytes that are
    // not valid UTF-8. Every case must come back byte for byte.
    const std::string texts[] = {
        "",
        "/media/user/PLAYER/_system/media/audio",
        "quote \" and backslash \\ and C:\\dir\\",
        "Ñandú Café ☕ 𝄞",
        "two\nlines\r\nand a tab\t",
        std::string("embedded\0nul", 12),
        "invalid \xff\xfe utf-8 \xc3",
    };
    // The values cover the ends of the 32-bit range and the sign bit 0x80000000, so a signed
    // conversion anywhere would show.
    const uint32_t dwords[] = {0, 1, 100, 0x7fffffff, 0x80000000, 0xffffffff};
    TRegistryStore store;
    for (size_t i = 0; i < std::size(texts); ++i)
        store.SetValue(kKey, "text" + std::to_string(i), RegValue::FromString(texts[i]));
    for (size_t i = 0; i < std::size(dwords); ++i)
        store.SetValue("\\software\\Velmora Veziz\\ColWidths", std::to_string(i),
                       RegValue::FromDword(dwords[i]));

    TRegistryStore reread;
    ASSERT_TRUE(reread.Parse(store.Format())) << store.Format();
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(ReadString(reread, kKey, "text" + std::to_string(i)), texts[i]) << i;
    for (size_t i = 0; i < std::size(dwords); ++i) {
        RegValue value;
        ASSERT_TRUE(reread.FindValue("\\software\\Velmora Veziz\\ColWidths", std::to_string(i), value));
        EXPECT_EQ(value.Type, RegValueType::Dword);
        EXPECT_EQ(value.Dword, dwords[i]);
    }
    // Formatting the reread store gives the same text, so parsing and formatting are stable on
    // their own output.
    EXPECT_EQ(reread.Format(), store.Format());
}

TEST(RegistryStore, WritesTheRegistryEditorFormat) {
    TRegistryStore store;
    store.SetValue(kKey, "Path", RegValue::FromString("C:\\x"));
    store.SetValue("\\software\\Velmora Veziz\\ColWidths", "0", RegValue::FromDword(100));
    // Format writes each parent key as its own empty section before its child and escapes a
    // backslash in a string as two. A dword is written as eight lowercase hex digits, so 100
    // becomes 00000064, and lines end in \n alone.
    EXPECT_EQ(store.Format(),
              "Windows Registry Editor Version 5.00\n"
              "\n[HKEY_CURRENT_USER\\software]\n"
              "\n[HKEY_CURRENT_USER\\software\\Velmora Veziz]\n"
              "\n[HKEY_CURRENT_USER\\software\\Velmora Veziz\\Settings]\n"
              "\"Path\"=\"C:\\\\x\"\n"
              "\n[HKEY_CURRENT_USER\\software\\Velmora Veziz\\ColWidths]\n"
              "\"0\"=dword:00000064\n");
}

TEST(RegistryStore, KeysAndValueNamesIgnoreCase) {
    TRegistryStore store;
    ASSERT_TRUE(
        store.Parse("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\SOFTWARE\\VELMORA VEZIZ\\SETTINGS]\r\n"
                    "\"PATH\"=\"/x\"\r\n"));
    EXPECT_EQ(ReadString(store, "\\software\\Velmora Veziz\\Settings", "Path"), "/x");
    // Lookups also accept a key with no leading backslash and with a trailing one.
    EXPECT_EQ(ReadString(store, "software\\velmora veziz\\settings\\", "path"), "/x");
    // Setting "path" replaces the value parsed as "PATH" instead of adding a second one, so /x is
    // gone from the formatted text.
    store.SetValue(kKey, "path", RegValue::FromString("/y"));
    EXPECT_EQ(ReadString(store, kKey, "PATH"), "/y");
    EXPECT_EQ(store.Format().find("/x"), std::string::npos);
    EXPECT_FALSE(store.HasKey("\\software\\Velmora Veziz\\Other"));
}

TEST(RegistryStore, ReadsWhatTheRegistryEditorWrites) {
    TRegistryStore store;
    // The input covers a UTF-8 byte order mark, a comment line, the default value @ (found by the
    // empty name), hex(2) and hex(1) strings, a hex line continued by a trailing backslash, and a
    // dword with no leading zeros.
    ASSERT_TRUE(
        store.Parse("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                    "; a comment\r\n"
                    "[HKEY_CURRENT_USER\\software\\Velmora Veziz\\Settings]\r\n"
                    "@=\"default value\"\r\n"
                    "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
                    "\"Wrapped\"=hex(1):61,00,62,00,\\\r\n"
                    "  63,00,00,00\r\n"
                    "\"Blob\"=hex:01,02,03\r\n"
                    "\"Short\"=dword:1f\r\n"));
    EXPECT_EQ(ReadString(store, kKey, ""), "default value");
    EXPECT_EQ(ReadString(store, kKey, "Expand"), "%HOME%");  // left unexpanded
    EXPECT_EQ(ReadString(store, kKey, "Wrapped"), "abc");
    RegValue blob;
    ASSERT_TRUE(store.FindValue(kKey, "Blob", blob));
    EXPECT_EQ(blob.Type, RegValueType::Other);
    RegValue dword;
    ASSERT_TRUE(store.FindValue(kKey, "Short", dword));
    // The dword digits are read as hex, so 1f is 31.
    EXPECT_EQ(dword.Dword, 31u);
    // Values this program does not use are kept as they were.
    EXPECT_NE(store.Format().find("\"Blob\"=hex:01,02,03\n"), std::string::npos);

    TRegistryStore old;
    // The older REGEDIT4 header is accepted too.
    EXPECT_TRUE(old.Parse("REGEDIT4\n\n[HKEY_CURRENT_USER\\software]\n\"a\"=\"b\"\n"));
}

// Each case must make Parse fail as a whole. The cases include a missing header, a value outside a
// key, a dword over eight digits or with no hex digits, bad hex bytes, a deletion marker (=- or
// [-…]), an unquoted name and an unclosed key.
TEST(RegistryStore, DamagedTextIsRejected) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string key = "[HKEY_CURRENT_USER\\software\\Velmora Veziz\\Settings]\n";
    const std::string cases[] = {
        "",
        "not a registry file\n",
        key + "\"Path\"=\"x\"\n",     // no header
        header + "\"Path\"=\"x\"\n",  // a value outside any key
        header + key + "\"Path\"=\"unterminated\n",
        header + key + "\"Path\"=\"x\" trailing\n",
        header + key + "\"Path\"=dword:12345678a\n",
        header + key + "\"Path\"=dword:xyz\n",
        header + key + "\"Path\"=hex:1,zz\n",
        header + key + "\"Path\"=-\n",
        header + key + "Path=\"x\"\n",
        header + "[-HKEY_CURRENT_USER\\software]\n",
        header + "[HKEY_CURRENT_USER\\software\n",
        header + "\xff\xfe garbage\n",
    };
    for (const auto& text : cases) {
        TRegistryStore store;
        EXPECT_FALSE(store.Parse(text)) << text;
    }
}

class StoreFileTest : public ::testing::Test {
  protected:
    TempFolder folder;
    // Members initialize in declaration order, and each of these uses the one before it. The
    // config folders do not exist yet, so the first write must create them.
    std::string path = folder / "config/velmora-veziz/registry.reg";
    // Points the store functions at this file for the test's duration.
    EnvGuard env{"VELMORA_REGISTRY", path.c_str()};
};

TEST_F(StoreFileTest, AMissingFileReadsAsNotFound) {
    RegValue value;
    // A missing file is not an error: the read finds nothing, and Load returns false.
    EXPECT_FALSE(ReadStoreValue(kKey, "Path", value));
    TRegistryStore store;
    EXPECT_FALSE(store.Load(path));
}

TEST_F(StoreFileTest, WritesCreateAPrivateFileAndReadBack) {
    ASSERT_TRUE(WriteStoreValue(kKey, "Path", RegValue::FromString("/media/a")));
    ASSERT_TRUE(WriteStoreValue("\\software\\Velmora Veziz\\ColWidths", "3", RegValue::FromDword(77)));
    ASSERT_TRUE(WriteStoreValue(kKey, "Path", RegValue::FromString("/media/b")));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared: owner read and write, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RegValue value;
    ASSERT_TRUE(ReadStoreValue(kKey, "Path", value));
    EXPECT_EQ(value.Text, "/media/b");
    ASSERT_TRUE(ReadStoreValue("\\software\\Velmora Veziz\\ColWidths", "3", value));
    EXPECT_EQ(value.Dword, 77u);
    // Only registry.reg remains, so the writes leave no other file behind in the folder.
    EXPECT_EQ(NamesIn(folder / "config/velmora-veziz"), std::set<std::string>{"registry.reg"});
}

TEST_F(StoreFileTest, AWriteReplacesTheFileInOneStep) {
    ASSERT_TRUE(WriteStoreValue(kKey, "Path", RegValue::FromString("/first")));
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // A reader holding the old file keeps seeing a whole old file: the new one is renamed
    // over it, not rewritten in place.
    std::string oldText = ReadText(path);
    // An open descriptor keeps the old inode readable after a rename has replaced the name.
    int oldFd = open(path.c_str(), O_RDONLY);
    ASSERT_TRUE(WriteStoreValue(kKey, "Path", RegValue::FromString("/second")));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A new inode number shows the file was replaced by rename; a rewrite in place would keep the
    // same number.
    EXPECT_NE(before.st_ino, after.st_ino);
    std::string seen(4096, '\0');
    ssize_t n = pread(oldFd, seen.data(), seen.size(), 0);
    close(oldFd);
    ASSERT_GE(n, 0);
    seen.resize(static_cast<size_t>(n));
    EXPECT_EQ(seen, oldText);
    EXPECT_NE(ReadText(path).find("/second"), std::string::npos);
}

TEST_F(StoreFileTest, ADamagedFileReadsAsNotFoundAndIsKeptAsideOnWrite) {
    ASSERT_TRUE(WriteStoreValue(kKey, "Path", RegValue::FromString("/x")));
    // The key line lacks its closing bracket, which Parse rejects.
    WriteText(path, "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\software\n\"Path\"=\"/x\"\n");
    RegValue value;
    // A damaged file reads as not found rather than as partial data.
    EXPECT_FALSE(ReadStoreValue(kKey, "Path", value));
    // The write starts a fresh store, and the damaged text is kept at path + ".damaged" rather
    // than lost.
    ASSERT_TRUE(WriteStoreValue(kKey, "Other", RegValue::FromDword(5)));
    EXPECT_EQ(ReadText(path + ".damaged"),
              "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\software\n\"Path\"=\"/x\"\n");
    ASSERT_TRUE(ReadStoreValue(kKey, "Other", value));
    EXPECT_EQ(value.Dword, 5u);
}

TEST_F(StoreFileTest, AWriteThatCannotHappenChangesNothing) {
    WriteText(folder / "file", "x");
    // The path runs through a regular file, so its folder cannot be created and the write must
    // fail.
    EnvGuard blocked("VELMORA_REGISTRY", (folder / "file/registry.reg").c_str());
    EXPECT_FALSE(WriteStoreValue(kKey, "Path", RegValue::FromString("/x")));
    EXPECT_EQ(ReadText(folder / "file"), "x");
    // A value name holding a line break is refused.
    EXPECT_FALSE(WriteStoreValue(kKey, "bad\nname", RegValue::FromString("/x")));
}

TEST_F(StoreFileTest, AStoreThatIsNoRegularFileOrTooLargeIsRefusedAndNamed) {
    // The folder is created once, so each case only has to put its own object at path.
    ASSERT_TRUE(CreateDirectories(folder / "config/velmora-veziz"));
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        // A FIFO with no writer would hang every read; a device would grow memory without end.
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
        {"device", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, "not a regular file"},
        {"large",
         [&] {
             WriteText(path, "Windows Registry Editor Version 5.00\n");
             // truncate extends the file with zeros to one byte over MaxTextFileBytes, which the
             // reason text gives as 16 MB.
             ASSERT_EQ(truncate(path.c_str(), MaxTextFileBytes + 1), 0);
         },
         "larger than 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left. On the symbolic link, unlink removes the link
        // itself, not /dev/zero.
        unlink(path.c_str());
        c.make();
        RegValue value;
        EXPECT_FALSE(ReadStoreValue(kKey, "Path", value));
        EXPECT_EQ(LastStoreReadProblem(), path + ": " + c.reason);
        // Never replaced by a write either: it is not ours to lose.
        EXPECT_FALSE(WriteStoreValue(kKey, "Path", RegValue::FromString("/x")));
        // After the refused write, path still holds the same kind of object: a regular file, a
        // FIFO (Other) or the symbolic link.
        EXPECT_EQ(PathTypeOf(path), std::string(c.name) == "large"  ? PathType::RegularFile
                                    : std::string(c.name) == "fifo" ? PathType::Other
                                                                    : PathType::SymbolicLink);
    }
    unlink(path.c_str());
    RegValue value;
    EXPECT_FALSE(ReadStoreValue(kKey, "Path", value));
    // With the file simply missing, this read leaves no problem text, clearing the message left by
    // the last case.
    EXPECT_EQ(LastStoreReadProblem(), "");
}

TEST_F(StoreFileTest, WritersAtTheSameTimeLoseNothing) {
    // Each thread makes 25 writes under its own names. Every write keeps the other values, so
    // unless the two are serialized, one thread's replacement could drop a value the other just
    // wrote.
    auto writer = [](const std::string& prefix) {
        for (int i = 0; i < 25; ++i)
            WriteStoreValue(kKey, prefix + std::to_string(i), RegValue::FromDword(static_cast<uint32_t>(i)));
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    TRegistryStore store;
    ASSERT_TRUE(store.Load(path));
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < 25; ++i) {
            RegValue value;
            // All 50 values must be present once both threads have joined.
            EXPECT_TRUE(store.FindValue(kKey, prefix + std::to_string(i), value)) << prefix << i;
        }
    }
}

TEST(RegistryStorePath, FollowsTheOverrideThenXdgThenHome) {
    struct Case {
        const char* registry;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/tmp/r.reg", "/xdg", "/home/u", "/tmp/r.reg"},
        {nullptr, "/xdg", "/home/u", "/xdg/velmora-veziz/registry.reg"},
        {"", "", "/home/u", "/home/u/.config/velmora-veziz/registry.reg"},
        {nullptr, "relative", "/home/u", "/home/u/.config/velmora-veziz/registry.reg"},
    };
    for (const auto& c : cases) {
        // Each guard restores its variable at the end of the iteration; nullptr unsets it.
        EnvGuard r("VELMORA_REGISTRY", c.registry), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(RegistryStorePath(), c.expected);
    }
}

}  // namespace
}  // namespace velmora::platform
