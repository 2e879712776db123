/*
 * Runs the info command over fixtures and temporary files and checks its output. Each file gives
 * one JSON line on the out stream: the catalogue's stored texts, the audio numbers, the size, the
 * media type, whether the file is valid, and the tag each text came from. Failures go to the err
 * stream and set the exit code. JsonString, which escapes those lines, is tested on its own first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "AudioBytes.h"
#include "cli/InfoCommand.h"
#include "cli/Json.h"

namespace velmora {
namespace {

using testing::FixturePath;

TEST(InfoCommand, JsonStrings) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001f\\u007f\""},
        {"Caf\xC3\xA9 \xF0\x9D\x84\x9E", "\"Caf\xC3\xA9 \xF0\x9D\x84\x9E\""},
        // Bytes that are not UTF-8 become U+FFFD.
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
        {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"/", "\"/\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(JsonString(in), out) << in;
}

// Five files in one call give one line each, in argument order. The first line is compared whole,
// with its size read from the file system; the others are checked piece by piece.
TEST(InfoCommand, PrintsOneLinePerFixture) {
    const TCommandArgs args = {FixturePath("cbr128_id3v1.mp3"), FixturePath("lame_vbr_xing.mp3"),
                               FixturePath("mpeg2_layer3_mono.mp3"),
                               FixturePath("large_id3v2_before_first_frame.mp3"),
                               FixturePath("wma_content_and_extended_description.wma")};
    std::ostringstream out, err;
    EXPECT_EQ(RunInfoCommand(args, out, err), kExitOk);
    EXPECT_EQ(err.str(), "");
    std::istringstream lines(out.str());
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // ASSERT, so the indexing below never runs past the lines read.
    ASSERT_EQ(got.size(), 5u);
    const std::string size0 = std::to_string(std::filesystem::file_size(args[0]));
    // The texts as the catalogue stores them: the accent stripped.
    EXPECT_EQ(got[0],
              "{\"file\":\"" + args[0] +
                  "\",\"title\":\"Cafe Tone\",\"artist\":\"Fixture Band\",\"album\":\"Fixture "
                  "Album\",\"track\":7,\"year\":2003,\"genre\":\"Rock\",\"length\":2,\"bit_rate\":128000,"
                  "\"sample_rate\":44100,\"size\":" +
                  size0 +
                  ",\"media_type\":1,\"valid\":true,\"from\":{\"title\":\"ID3v1\",\"artist\":\"ID3v1\","
                  "\"album\":\"ID3v1\",\"track\":\"ID3v1\",\"year\":\"ID3v1\",\"genre\":\"ID3v1\"}}");
    // Length is in whole seconds, bit rate in bits per second.
    EXPECT_NE(got[1].find("\"length\":3,\"bit_rate\":64000,\"sample_rate\":44100"), std::string::npos);
    EXPECT_NE(got[2].find("\"length\":1,\"bit_rate\":32000,\"sample_rate\":22050"), std::string::npos);
    EXPECT_NE(got[3].find("\"title\":\"Tagged Tone\""), std::string::npos);
    // No genre in either tag: the fallback.
    EXPECT_NE(got[3].find("\"genre\":\"~No Genre\""), std::string::npos);
    // An ID3v2 source name carries the tag's major version, "ID3v2.3" here.
    EXPECT_NE(got[3].find("\"from\":{\"title\":\"ID3v2.3\""), std::string::npos);
    EXPECT_NE(got[3].find("\"length\":2,"), std::string::npos);
    EXPECT_NE(
        got[4].find("\"title\":\"Windows Tone\",\"artist\":\"Fixture Ensemble\",\"album\":\"Fixture "
                    "Album\",\"track\":3,\"year\":2005,\"genre\":\"Classical\",\"length\":2,\"bit_rate\":"
                    "128000,\"sample_rate\":44100"),
        std::string::npos)
        << got[4];
    // The WMA file reports media_type 2, where MP3 files give 1, and names "WMA" as the source of
    // its texts.
    EXPECT_NE(got[4].find("\"media_type\":2,\"valid\":true,\"from\":{\"title\":\"WMA\""), std::string::npos);
}

// Each case looks for one piece of a line. The fills-gaps fixture mixes sources field by field.
// The blank-title fixture shows the fallbacks: the file name as title with source "file name",
// "~No Album", and "none" for fields no tag gave.
TEST(InfoCommand, ShowsTheStoredTextsAndTheirTags) {
    struct Case {
        const char* File;
        const char* Expected;
    };
    const Case cases[] = {
        // ID3v1 fills what the ID3v2 tag lacks.
        {"id3v2tool_id3v1_fills_gaps.mp3",
         "\"title\":\"V1 Only Title\",\"artist\":\"V2 Artist\",\"album\":\"V1 Album\",\"track\":2,"
         "\"year\":1987,\"genre\":\"Rock\""},
        {"id3v2tool_id3v1_fills_gaps.mp3",
         "\"from\":{\"title\":\"ID3v1\",\"artist\":\"ID3v2.3\",\"album\":\"ID3v1\",\"track\":"
         "\"ID3v2.3\",\"year\":\"ID3v1\",\"genre\":\"ID3v2.3\"}"},
        // A blank title: the file name; no album anywhere: the fallback.
        {"id3v2tool_remix_blank_title.mp3",
         "\"title\":\"id3v2tool_remix_blank_title.mp3\",\"artist\":\"Remix Artist\",\"album\":\"~No "
         "Album\",\"track\":0,\"year\":0,\"genre\":\"Remix\""},
        {"id3v2tool_remix_blank_title.mp3",
         "\"from\":{\"title\":\"file name\",\"artist\":\"ID3v2.3\",\"album\":\"none\",\"track\":"
         "\"none\",\"year\":\"none\",\"genre\":\"ID3v2.3\"}"},
        // Accents stripped as the catalogue strips them.
        {"ffmpeg_id3v24_utf8.mp3", "\"album\":\"Cafe Nights\",\"track\":3,\"year\":2004"},
        {"handmade_id3v22.mp3", "\"from\":{\"title\":\"ID3v2.2\""},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunInfoCommand({FixturePath(c.File)}, out, err), kExitOk);
        EXPECT_NE(out.str().find(c.Expected), std::string::npos) << out.str();
    }
}

// The extension picks the reader, in any letter case. The WMA bytes named .WMA read as media type
// 2 and valid. The same bytes named song.mp3 go to the MP3 reader and come out invalid, yet the
// command still exits OK.
TEST(InfoCommand, ExtensionDecidesTheReader) {
    testing::TempDir dir;
    const auto wma = testing::ReadAll(FixturePath("wma_content_and_extended_description.wma"));
#ifdef _WIN32
    // Windows allows no quote in a file name.
    const std::string upperName = "Song one.WMA", upperJson = "Song one.WMA";
#else
    // The quotes in the name must come out escaped in the JSON file value.
    const std::string upperName = "Song \"one\".WMA", upperJson = "Song \\\"one\\\".WMA";
#endif
    const std::string upper = dir.File(upperName, wma);
    const std::string asMp3 = dir.File("song.mp3", wma);
    std::ostringstream out, err;
    EXPECT_EQ(RunInfoCommand({upper, asMp3}, out, err), kExitOk);
    const std::string text = out.str();
    // The first output line belongs to the first argument, the rest to the second.
    const size_t split = text.find('\n');
    EXPECT_NE(text.substr(0, split).find(upperJson), std::string::npos);
    EXPECT_NE(text.substr(0, split).find("\"media_type\":2,\"valid\":true"), std::string::npos);
    EXPECT_NE(text.substr(split).find("\"media_type\":1,\"valid\":false"), std::string::npos);
}

TEST(InfoCommand, UnreadableFilesFailWithAMessage) {
    testing::TempDir dir;
    std::ostringstream out, err;
    // dir.Path("") names the temporary folder itself, which should give the "it is a folder"
    // message.
    const TCommandArgs args = {dir.Path("missing.mp3"), FixturePath("cbr128_id3v1.mp3"), dir.Path("")};
    // One unreadable file makes the exit code a failure, but every argument is still tried. The
    // message names the command, the quoted path and the system's text for the error.
    EXPECT_EQ(RunInfoCommand(args, out, err), kExitFailure);
    EXPECT_NE(err.str().find("veziz info: cannot open \"" + args[0] + "\": No such file or directory"),
              std::string::npos);
    EXPECT_NE(err.str().find("it is a folder"), std::string::npos);
    // The readable file in between is still described.
    EXPECT_NE(out.str().find("Cafe Tone"), std::string::npos);

    std::ostringstream out2, err2;
    // No arguments at all gives the usage text on err and the usage exit code.
    EXPECT_EQ(RunInfoCommand({}, out2, err2), kExitUsage);
    EXPECT_NE(err2.str().find("usage: veziz info FILE..."), std::string::npos);
}

}  // namespace
}  // namespace velmora
