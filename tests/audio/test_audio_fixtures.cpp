// The readers on real files made by an encoder (scripts/make-audio-fixtures.sh),
// checked against the values the files were made with and against ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "AudioBytes.h"
#include "audio/AudioInfo.h"
#include "audio/WMAfile.h"

namespace velmora {
namespace {

using testing::FixturePath;

// The container duration in seconds from the ffprobe JSON beside a fixture.
double FfprobeDuration(const std::string& fixture) {
    std::ifstream in(FixturePath(fixture + ".ffprobe.json"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string json = text.str();
    const size_t format = json.find("\"format\"");
    const std::string key = "\"duration\": \"";
    const size_t at = json.find(key, format == std::string::npos ? 0 : format);
    if (format == std::string::npos || at == std::string::npos) return -1;
    return std::stod(json.substr(at + key.size()));
}

struct Mp3Case {
    const char* File;
    int32_t Version, ChannelMode, BitRate, SampleRate;
    int64_t FirstFrameOffset;
    bool IsVbr;
    int64_t DurationMs;
    const char* Title;
    const char* Artist;
    const char* Year;
    int32_t Track;
    const char* Genre;
};

TEST(AudioFixtures, Mp3Files) {
    // ffmpeg writes the Info/Xing frame that starts its files as plain stereo (mode 0).
    const Mp3Case cases[] = {
        {"cbr128_id3v1.mp3", 1, 0, 128, 44100, 0, false, 2000, "Caf\xC3\xA9 Tone", "Fixture Band", "2003", 7,
         "Rock"},
        {"lame_vbr_xing.mp3", 1, 0, 64, 44100, 0, true, 3000, "Variable Tone", "Fixture Band", "2004", 2,
         "Jazz"},
        {"mpeg2_layer3_mono.mp3", 2, 3, 32, 22050, 0, false, 1000, "Mono Tone", "", "", 0, ""},
        // The frame search starts after the 13624-byte ID3v2 tag (cover art).
        {"large_id3v2_before_first_frame.mp3", 1, 0, 128, 44100, 13624, false, 2000, "Tagged Tone",
         "Fixture Band", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TAudioInfo info;
        info.AnalyzeFile(FixturePath(c.File));
        EXPECT_TRUE(info.FrameHdr.Valid);
        EXPECT_EQ(info.FrameHdr.Version, c.Version);
        EXPECT_EQ(info.FrameHdr.Layer(), 3);
        EXPECT_EQ(info.FrameHdr.ChannelMode(), c.ChannelMode);
        EXPECT_EQ(info.FrameHdr.BitRate, c.BitRate);
        EXPECT_EQ(info.FrameHdr.SampleRate, c.SampleRate);
        EXPECT_EQ(info.FirstFrameOffset, c.FirstFrameOffset);
        EXPECT_EQ(info.IsVbr, c.IsVbr);
        EXPECT_EQ(info.DurationMs, c.DurationMs);
        EXPECT_TRUE(info.Tag.Found);
        EXPECT_EQ(info.Tag.Title, c.Title);
        EXPECT_EQ(info.Tag.Artist, c.Artist);
        EXPECT_EQ(info.Tag.Year, c.Year);
        EXPECT_EQ(info.Tag.Track, c.Track);
        EXPECT_EQ(info.Tag.GenreName, c.Genre);

        // Within a second of ffprobe's view: whole seconds, truncated for a constant
        // rate and rounded from the Xing frame count.
        const double probed = FfprobeDuration(c.File);
        ASSERT_GT(probed, 0);
        if (c.IsVbr) {
            EXPECT_EQ(info.DurationMs, std::llround(probed) * 1000) << probed;
        } else {
            EXPECT_EQ(info.DurationMs, static_cast<int64_t>(probed) * 1000) << probed;
        }
    }
}

TEST(AudioFixtures, WmaFile) {
    const std::string file = "wma_content_and_extended_description.wma";
    TWMAfile wma;
    ASSERT_TRUE(wma.LoadFile(FixturePath(file)));
    ASSERT_TRUE(wma.Valid);
    EXPECT_EQ(wma.Title, "Windows Tone");
    EXPECT_EQ(wma.Artist, "Fixture Ensemble");
    EXPECT_EQ(wma.Comment, "A short test tone");
    EXPECT_EQ(wma.Album, "Fixture Album");
    EXPECT_EQ(wma.Genre, "Classical");
    EXPECT_EQ(wma.Year, "2005");
    EXPECT_EQ(wma.Track, 3);  // from WM/Track (WM/TrackNumber holds the same)
    EXPECT_EQ(wma.Channels, 2);
    EXPECT_EQ(wma.SampleRate, 44100);
    EXPECT_EQ(wma.BitRate, 128);
    EXPECT_EQ(wma.FileSize, static_cast<int64_t>(testing::ReadAll(FixturePath(file)).size()));
    // The play time comes from the File Properties Object.
    EXPECT_NEAR(wma.Duration, FfprobeDuration(file), 0.05);
}

TEST(AudioFixtures, WmaTrackOnlyUnderWMTrackNumber) {
    // As ffmpeg and rippers tag: "7/12" under WM/TrackNumber, no WM/Track.
    TWMAfile wma;
    ASSERT_TRUE(wma.LoadFile(FixturePath("wma_tracknumber_only.wma")));
    ASSERT_TRUE(wma.Valid);
    EXPECT_EQ(wma.Title, "Ripped Tone");
    EXPECT_EQ(wma.Album, "Ripped Album");
    EXPECT_EQ(wma.Track, 7);
    EXPECT_EQ(wma.Year, "2011");
    EXPECT_EQ(wma.Channels, 1);
    EXPECT_EQ(wma.SampleRate, 22050);
}

TEST(AudioFixtures, WmaFileIsNoMp3AndTheOtherWayRound) {
    TAudioInfo info;
    info.AnalyzeFile(FixturePath("wma_content_and_extended_description.wma"));
    EXPECT_FALSE(info.Tag.Found);
    TWMAfile wma;
    EXPECT_TRUE(wma.LoadFile(FixturePath("cbr128_id3v1.mp3")));
    EXPECT_FALSE(wma.Valid);
}

}  // namespace
}  // namespace velmora
