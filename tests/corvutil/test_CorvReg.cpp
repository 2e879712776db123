/*
 * Tests the registry-style settings store through its read and write calls, against a file whose
 * location comes from the VELMORA_REGISTRY variable. The fixture points that variable into a fresh
 * temporary folder for each test, so every test starts with no store at all. WriteStore lays down
 * raw .reg text under the Settings section, so a test can check how hand-written or foreign values
 * are read. The tests pin down first-run defaults, round trips, case-insensitive lookup, values of
 * the wrong type, a damaged file and a write that cannot reach the disk.
 */
#include "corvutil/CorvReg.h"

#include <gtest/gtest.h>

#include <climits>

#include "TempFolder.h"
#include "corvutil/CorvVersionInfo.h"
#include "platform/Files.h"

namespace velmora {
namespace {

using velmora::testing::EnvGuard;
using velmora::testing::ReadText;
using velmora::testing::TempFolder;
using velmora::testing::WriteText;

// Each test gets its own folder and store path, and the variable is restored when the fixture is
// destroyed.
class CorvRegTest : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string path = folder / "velmora-veziz/registry.reg";
    // Declared after folder and path because members are built in declaration order, so path must
    // already hold its value when the variable is set from it.
    EnvGuard env{"VELMORA_REGISTRY", path.c_str()};

    // Replaces the whole store with a header, a blank line and the Settings section, then appends
    // values as given. The caller must supply each line's own CRLF ending.
    void WriteStore(const std::string& values) {
        // The store's folder does not exist yet in a fresh fixture, and the text cannot be written
        // until it does.
        platform::CreateDirectories(folder / "velmora-veziz");
        WriteText(path,
                  "Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Velmora Veziz\\Settings]\r\n" +
                      values);
    }
};

TEST(CorvVersionInfo, ProductNameIsCompiledIn) {
    EXPECT_EQ(GetProductName(), "Velmora Veziz");
    EXPECT_FALSE(GetProductVersion().empty());
}

TEST(CorvReg, SettingsKeyPathNamesTheSection) {
    EXPECT_EQ(SettingsKeyPath("Settings"), "\\software\\Velmora Veziz\\Settings");
    EXPECT_EQ(SettingsKeyPath("ColWidths"), "\\software\\Velmora Veziz\\ColWidths");
    // An empty section gives the product key itself, with no trailing separator.
    EXPECT_EQ(SettingsKeyPath(""), "\\software\\Velmora Veziz");
}

// The Try readers must leave their out-parameters unchanged when nothing is found, which is why
// text and number start with recognisable values.
TEST_F(CorvRegTest, FirstRunGivesDefaultsAndTheFirstWriteCreatesTheKeys) {
    std::string text = "untouched";
    int32_t number = 42;
    EXPECT_FALSE(TryReadRegString("Settings", "Path", text));
    EXPECT_FALSE(TryReadRegInteger("ColWidths", "0", number));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(number, 42);
    EXPECT_EQ(ReadRegString("Settings", "Path", "default"), "default");
    EXPECT_EQ(ReadRegInteger("ColWidths", "0", 150), 150);
    std::string out;
    ReadRegString("Settings", "Path", "fallback", out);
    EXPECT_EQ(out, "fallback");
    EXPECT_FALSE(platform::PathExists(path));  // reading creates nothing

    // The first write is expected to create both the product key and the Settings section, written
    // with bare LF endings and the lower-case "software" that SettingsKeyPath gives.
    WriteRegString("Settings", "Path", "/media/u/PLAYER/_system/media/audio");
    std::string file = ReadText(path);
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\software\\Velmora Veziz]\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\software\\Velmora Veziz\\Settings]\n"
                        "\"Path\"=\"/media/u/PLAYER/_system/media/audio\"\n"),
              std::string::npos)
        << file;
}

TEST_F(CorvRegTest, ValuesReadBackAsWritten) {
    // Covers the empty text, backslashes and quotes that need escaping in .reg text, and non-ASCII
    // UTF-8.
    const std::string texts[] = {"", "/media/u/PLAYER/_system/media/audio", "C:\\Music\\\"x\"", "Ñandú ☕"};
    for (const auto& value : texts) {
        WriteRegString("Settings", "Path", value);
        std::string read;
        EXPECT_TRUE(TryReadRegString("Settings", "Path", read));
        EXPECT_EQ(read, value);
        ReadRegString("Settings", "Path", "default", read);
        EXPECT_EQ(read, value);
    }
    // The extremes check that negative and full-range values survive the dword round trip with
    // their sign.
    const int32_t numbers[] = {0, 1, 150, -1, INT32_MAX, INT32_MIN};
    for (int32_t value : numbers) {
        WriteRegInteger("ColWidths", "11", value);
        int32_t read = 12345;
        EXPECT_TRUE(TryReadRegInteger("ColWidths", "11", read));
        EXPECT_EQ(read, value);
        EXPECT_EQ(ReadRegInteger("ColWidths", "11", 7), value);
    }
}

TEST_F(CorvRegTest, AStringEndsAtAnEmbeddedNul) {
    // The length argument keeps the NUL and the bytes after it, and the read is expected to stop
    // at the NUL.
    WriteRegString("Settings", "Path", std::string("before\0after", 12));
    EXPECT_EQ(ReadRegString("Settings", "Path", "default"), "before");
}

// Each case is read both as a string and as an integer, and only the matching type may succeed.
TEST_F(CorvRegTest, AValueOfAnotherTypeReadsAsNotFound) {
    struct Case {
        const char* stored;
        bool isString;
        std::string text;
        bool isInteger;
        int32_t number;
    } cases[] = {
        {"\"V\"=dword:00000064\r\n", false, "", true, 100},                   // "Path" stored as a number
        {"\"V\"=\"100\"\r\n", true, "100", false, 0},                         // a width stored as a text
        {"\"V\"=hex(2):25,00,41,00,25,00,00,00\r\n", true, "%A%", false, 0},  // expandable text, unexpanded
        {"\"V\"=hex:64,00,00,00\r\n", false, "", false, 0},                   // binary data
        {"\"V\"=hex(b):64,00,00,00,00,00,00,00\r\n", false, "", false, 0},    // a 64-bit number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // WriteStore replaces the whole file, so no case sees values left by the one before.
        WriteStore(c.stored);
        std::string text = "untouched";
        int32_t number = -7;
        EXPECT_EQ(TryReadRegString("Settings", "V", text), c.isString);
        EXPECT_EQ(text, c.isString ? c.text : "untouched");
        EXPECT_EQ(ReadRegString("Settings", "V", "default"), c.isString ? c.text : "default");
        EXPECT_EQ(TryReadRegInteger("Settings", "V", number), c.isInteger);
        EXPECT_EQ(number, c.isInteger ? c.number : -7);
        EXPECT_EQ(ReadRegInteger("Settings", "V", 55), c.isInteger ? c.number : 55);
    }
}

TEST_F(CorvRegTest, SectionsAndNamesIgnoreCase) {
    WriteStore("\"PATH\"=\"/x\"\r\n");
    EXPECT_EQ(ReadRegString("settings", "path", "default"), "/x");
    // The write uses a third spelling of the section, and the later read must still find the new
    // value.
    WriteRegString("SETTINGS", "Path", "/y");
    EXPECT_EQ(ReadRegString("Settings", "PATH", "default"), "/y");
}

TEST_F(CorvRegTest, ADamagedStoreGivesDefaultsAndAWriteStartsAfresh) {
    // The closing quote is missing, so the file cannot be parsed and reads fall back to their
    // defaults.
    WriteStore("\"Path\"=\"/x\r\n");  // unterminated text
    EXPECT_EQ(ReadRegString("Settings", "Path", "default"), "default");
    WriteRegInteger("ColWidths", "0", 80);
    EXPECT_EQ(ReadRegInteger("ColWidths", "0", 1), 80);
    // The damaged file is expected to be moved aside under a ".damaged" suffix rather than
    // overwritten.
    EXPECT_TRUE(platform::FileExists(path + ".damaged"));
}

TEST_F(CorvRegTest, AWriteThatFailsIsLostSilently) {
    // A regular file named "blocker" stands where a folder would be needed, so the store's folder
    // can never be created.
    WriteText(folder / "blocker", "x");
    // Overrides the fixture's variable for the rest of this test only.
    EnvGuard blocked("VELMORA_REGISTRY", (folder / "blocker/registry.reg").c_str());
    WriteRegString("Settings", "Path", "/x");
    WriteRegInteger("ColWidths", "0", 1);
    EXPECT_EQ(ReadRegString("Settings", "Path", "default"), "default");
    // Neither failed write may replace or alter the blocking file.
    EXPECT_EQ(ReadText(folder / "blocker"), "x");
}

}  // namespace
}  // namespace velmora
