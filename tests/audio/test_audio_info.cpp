#include <gtest/gtest.h>

#include <fstream>

#include "AudioBytes.h"
#include "audio/AudioInfo.h"
#include "audio/MemoryStream.h"

namespace velmora {
namespace {

using namespace velmora::testing;

const Bytes kCbr128 = {0xFF, 0xFB, 0x90, 0x64};       // MPEG-1 Layer III, 417-byte frames
const Bytes kCbr128Mono = {0xFF, 0xFB, 0x90, 0xC4};   // the same, single channel
const Bytes kMpeg2Stereo = {0xFF, 0xF3, 0x80, 0x44};  // MPEG-2 Layer III 64 kbit/s 22050 Hz, 208 bytes
const Bytes kMpeg2Mono = {0xFF, 0xF3, 0x80, 0xC4};
const Bytes kMpeg25Mono = {0xFF, 0xE3, 0x40, 0xC0};  // MPEG 2.5 Layer III 32 kbit/s 11025 Hz, 208 bytes

TAudioInfo Analyze(const Bytes& bytes) {
    TMemoryStream s(bytes.data(), bytes.size());
    TAudioInfo info;
    info.AnalyzeStream(s, static_cast<int64_t>(bytes.size()));
    return info;
}

// Two frames with the given header, then zeros up to `size`.
Bytes CbrFile(const Bytes& header, size_t size) {
    const size_t length = header == kCbr128 ? 417 : 208;
    Bytes f = Frame(header, length);
    Append(f, Frame(header, length));
    PadTo(f, size);
    return f;
}

TEST(AudioInfo, NewAndClearedObject) {
    TAudioInfo info;
    EXPECT_EQ(info.SearchLimit, 10240);
    EXPECT_FALSE(info.FrameHdr.Valid);
    EXPECT_FALSE(info.IsVbr);
    EXPECT_FALSE(info.Tag.Found);
    EXPECT_EQ(info.DurationMs, 0);
    info.Clear();
    EXPECT_EQ(info.FirstFrameOffset, -1);
}

TEST(AudioInfo, ConstantBitRateDuration) {
    struct Case {
        size_t FrameBytes;
        bool WithTag;
        int64_t DurationMs;
    };
    const Case cases[] = {
        {4000000, true, 250000},  {4000000, false, 250000},
        {4000100, false, 250000},  // whole seconds, truncated
        {3999999, false, 249000}, {4016000, true, 251000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FrameBytes);
        Bytes file = CbrFile(kCbr128, c.FrameBytes);
        if (c.WithTag) Append(file, Id3v1({"Song", "Band", "", "", "", 0, 0}));
        const TAudioInfo info = Analyze(file);
        EXPECT_TRUE(info.FrameHdr.Valid);
        EXPECT_EQ(info.FirstFrameOffset, 0);
        EXPECT_FALSE(info.IsVbr);
        EXPECT_EQ(info.Tag.Found, c.WithTag);
        EXPECT_EQ(info.DurationMs, c.DurationMs);
        EXPECT_EQ(info.FrameHdr.BitRateBps(), 128000);
        EXPECT_EQ(info.FrameHdr.SampleRate, 44100);
    }
}

TEST(AudioInfo, FirstFrameAfterOtherBytes) {
    Bytes file(1000, 0x41);
    Append(file, CbrFile(kCbr128, 160000));
    const TAudioInfo info = Analyze(file);
    EXPECT_EQ(info.FirstFrameOffset, 1000);
    // 160000 bytes from the first frame at 16000 bytes a second.
    EXPECT_EQ(info.DurationMs, 10000);
}

TEST(AudioInfo, SearchWindow) {
    struct Case {
        size_t Offset;
        int64_t Expected;
    };
    // 127: the header straddles the first two reads. 10292 is the last reachable start.
    const Case cases[] = {{0, 0},     {123, 123},     {124, 124},  {127, 127}, {128, 128},
                          {251, 251}, {10292, 10292}, {10293, -1}, {12000, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Offset);
        Bytes file(c.Offset, 0);
        Append(file, CbrFile(kCbr128, 20000));
        const TAudioInfo info = Analyze(file);
        EXPECT_EQ(info.FirstFrameOffset, c.Expected);
        EXPECT_EQ(info.FrameHdr.Valid, c.Expected >= 0);
        if (c.Expected < 0) {
            EXPECT_EQ(info.DurationMs, 0);
        }
    }
}

TEST(AudioInfo, XingHeader) {
    struct Case {
        const char* Name;
        Bytes Header;
        size_t FrameLength;
        size_t XingAt;
        uint32_t Flags;
        uint32_t Frames;
        int64_t DurationMs;
    };
    const Case cases[] = {
        {"MPEG-1 stereo", kCbr128, 417, 36, 0x0F, 10800, 282000},
        {"MPEG-1 mono", kCbr128Mono, 417, 21, 0x0F, 10800, 282000},
        {"MPEG-2 stereo", kMpeg2Stereo, 208, 21, 0x0F, 10800, 282000},
        {"MPEG-2 mono", kMpeg2Mono, 208, 13, 0x01, 10800, 282000},
        {"MPEG 2.5 mono", kMpeg25Mono, 208, 13, 0x01, 1000, 52000},  // 52.24 s
        {"no frame count", kCbr128, 417, 36, 0x0E, 10800, 0},
        // 125 frames of 1152 samples at 32000 Hz are 4.5 s, 375 are 13.5 s: halves go to even.
        {"half down to even", {0xFF, 0xFB, 0x98, 0x64}, 576, 36, 0x01, 125, 4000},
        {"half up to even", {0xFF, 0xFB, 0x98, 0x64}, 576, 36, 0x01, 375, 14000},
        {"just above half", {0xFF, 0xFB, 0x98, 0x64}, 576, 36, 0x01, 126, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes file = XingFrame(c.Header, c.FrameLength, c.XingAt, c.Flags, c.Frames);
        Append(file, Frame(c.Header, c.FrameLength));
        PadTo(file, 50000);
        const TAudioInfo info = Analyze(file);
        EXPECT_TRUE(info.FrameHdr.Valid);
        EXPECT_TRUE(info.IsVbr);
        EXPECT_EQ(info.DurationMs, c.DurationMs);
    }
}

TEST(AudioInfo, XingAtTheWrongOffsetOrCaseIsIgnored) {
    Bytes file = XingFrame(kCbr128, 417, 21, 0x0F, 10800);  // stereo wants 36
    Append(file, Frame(kCbr128, 417));
    PadTo(file, 16000);
    EXPECT_FALSE(Analyze(file).IsVbr);
    EXPECT_EQ(Analyze(file).DurationMs, 1000);

    file = XingFrame(kCbr128, 417, 36, 0x0F, 10800);
    file[36] = 'x';
    EXPECT_FALSE(Analyze(file).IsVbr);
    // "Info" (what encoders write into constant-rate files) is no Xing header either.
    std::copy_n("Info", 4, file.begin() + 36);
    EXPECT_FALSE(Analyze(file).IsVbr);
}

TEST(AudioInfo, XingAtTheVeryEnd) {
    // The 12 Xing bytes end exactly at the end of the range: position + 12 < n fails.
    Bytes file = Frame(kCbr128, 36);
    AppendText(file, "Xing");
    AppendBE(file, 0x0F, 4);
    AppendBE(file, 10800, 4);
    ASSERT_EQ(file.size(), 48u);
    TAudioInfo info = Analyze(file);
    EXPECT_TRUE(info.FrameHdr.Valid);  // ends before the next frame: unconfirmed but valid
    EXPECT_FALSE(info.IsVbr);
    // One byte more and it is read.
    file.push_back(0);
    info = Analyze(file);
    EXPECT_TRUE(info.IsVbr);
    EXPECT_EQ(info.DurationMs, 282000);
    // Cut inside the Xing header.
    file.resize(44);
    info = Analyze(file);
    EXPECT_FALSE(info.IsVbr);
}

TEST(AudioInfo, FailedConfirmation) {
    Bytes file = XingFrame(kCbr128, 417, 36, 0x0F, 10800);
    Append(file, Bytes{0x12, 0x34, 0x56, 0x78});  // no header where the next frame should start
    PadTo(file, 160000);
    Append(file, Id3v1({"Tagged", "", "", "", "", 0, 0}));
    const TAudioInfo info = Analyze(file);
    EXPECT_FALSE(info.FrameHdr.Valid);
    EXPECT_EQ(info.FirstFrameOffset, 0);
    EXPECT_FALSE(info.IsVbr);  // no Xing check without a confirmed frame
    EXPECT_TRUE(info.Tag.Found);
    EXPECT_EQ(info.Tag.Title, "Tagged");
    // The first frame's bit rate still gives the play time, and is the song's.
    EXPECT_EQ(info.FrameHdr.BitRate, 128);
    EXPECT_EQ(info.DurationMs, 10000);
    EXPECT_EQ(info.BitRateBps(), 128000);
    EXPECT_EQ(info.SampleRate(), 44100);
}

TEST(AudioInfo, BitAndSampleRateAreZeroOnlyWithoutAnyFrame) {
    struct Case {
        const char* name;
        Bytes file;
        int32_t bitRate, sampleRate;
    };
    Bytes unconfirmed = Frame(kMpeg2Stereo, 208);
    Append(unconfirmed, Bytes{0x12, 0x34, 0x56, 0x78});
    PadTo(unconfirmed, 4000);
    const Case cases[] = {
        {"confirmed", CbrFile(kCbr128, 4000), 128000, 44100},
        {"next frame fails the check", unconfirmed, 64000, 22050},
        {"one frame only", kMpeg25Mono, 32000, 11025},
        {"no frame", Bytes(4000, 0x00), 0, 0},
        // A lone candidate the search decodes but never takes.
        {"three bytes of a header", Bytes{0xFF, 0xFB, 0x90}, 0, 0},
    };
    for (const Case& c : cases) {
        const TAudioInfo info = Analyze(c.file);
        EXPECT_EQ(info.BitRateBps(), c.bitRate) << c.name;
        EXPECT_EQ(info.SampleRate(), c.sampleRate) << c.name;
    }
}

TEST(AudioInfo, TinyFiles) {
    TAudioInfo info = Analyze(Bytes{0xFF, 0xFB, 0x90});
    EXPECT_FALSE(info.FrameHdr.Valid);
    EXPECT_EQ(info.FirstFrameOffset, -1);
    EXPECT_FALSE(info.Tag.Found);
    EXPECT_EQ(info.DurationMs, 0);

    info = Analyze(Bytes{});
    EXPECT_EQ(info.FirstFrameOffset, -1);
    EXPECT_FALSE(info.Tag.Found);

    info = Analyze(Id3v1({"Only a tag", "", "", "", "", 0, 0}));
    EXPECT_TRUE(info.Tag.Found);
    EXPECT_EQ(info.Tag.Title, "Only a tag");
    EXPECT_FALSE(info.FrameHdr.Valid);

    // Just one frame header: valid, unconfirmed.
    info = Analyze(kCbr128);
    EXPECT_TRUE(info.FrameHdr.Valid);
    EXPECT_EQ(info.DurationMs, 0);
}

TEST(AudioInfo, FreeFormatGivesNoPlayTime) {
    const Bytes freeFormat = {0xFF, 0xFB, 0x00, 0x64};
    Bytes file = freeFormat;
    PadTo(file, 5000);
    const TAudioInfo info = Analyze(file);
    EXPECT_TRUE(info.FrameHdr.Valid);
    EXPECT_EQ(info.FrameHdr.BitRate, 0);
    EXPECT_EQ(info.DurationMs, 0);
}

TEST(AudioInfo, StreamRangeStartsAtTheCurrentPosition) {
    Bytes file(500, 0x20);
    Append(file, Frame(kCbr128, 417));
    Append(file, Frame(kCbr128, 417));
    PadTo(file, 500 + 32000);
    Append(file, Id3v1({"Inner", "", "", "", "", 0, 0}));
    Append(file, Bytes(300, 0x20));  // beyond the range
    TMemoryStream s(file.data(), file.size());
    s.seekg(400);
    TAudioInfo info;
    info.AnalyzeStream(s, 100 + 32000 + 128);
    EXPECT_EQ(info.FirstFrameOffset, 100);
    EXPECT_TRUE(info.Tag.Found);
    EXPECT_EQ(info.Tag.Title, "Inner");
    EXPECT_EQ(info.DurationMs, 2000);
    // A size beyond the stream is cut to what it holds.
    s.seekg(400);
    info.AnalyzeStream(s, 1 << 30);
    EXPECT_EQ(info.FirstFrameOffset, 100);
    EXPECT_FALSE(info.Tag.Found);
}

// The frame search starts after the ID3v2 tags at the start of the file.
TEST(AudioInfo, SkipsID3v2Tags) {
    struct Case {
        const char* Name;
        Bytes Prefix;
    };
    Bytes twoTags = Id3v2(3000);
    Append(twoTags, Id3v2(500, true));
    Bytes falseSync = Id3v2(200);
    std::copy(kCbr128.begin(), kCbr128.end(), falseSync.begin() + 40);  // a sync inside the tag
    const Case cases[] = {
        {"tag larger than the search window", Id3v2(20000)},
        {"two tags, the second with a footer", twoTags},
        {"a false sync inside a small tag", falseSync},
        {"an empty tag", Id3v2(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes file = c.Prefix;
        Append(file, CbrFile(kCbr128, 48000));
        Append(file, Id3v1({"After", "", "", "", "", 0, 0}));
        const TAudioInfo info = Analyze(file);
        EXPECT_TRUE(info.FrameHdr.Valid);
        // Offsets still count from the start of the file.
        EXPECT_EQ(info.FirstFrameOffset, static_cast<int64_t>(c.Prefix.size()));
        EXPECT_EQ(info.DurationMs, 3000);
        EXPECT_TRUE(info.Tag.Found);
    }
}

TEST(AudioInfo, SearchLimitCountsFromTheEndOfTheTags) {
    const Bytes tag = Id3v2(20000);
    for (const size_t gap : {size_t{10292}, size_t{10293}}) {
        Bytes file = tag;
        Append(file, Bytes(gap, 0));
        Append(file, CbrFile(kCbr128, 20000));
        const TAudioInfo info = Analyze(file);
        if (gap == 10292) {
            EXPECT_EQ(info.FirstFrameOffset, static_cast<int64_t>(tag.size() + gap));
        } else {
            EXPECT_EQ(info.FirstFrameOffset, -1);
        }
    }
}

TEST(AudioInfo, DamagedID3v2Headers) {
    // A tag that claims to run past the end: nothing to search, no tag, no crash.
    Bytes file = Id3v2(100);
    file[6] = 0x7F;
    file[7] = 0x7F;
    Append(file, CbrFile(kCbr128, 2000));
    TAudioInfo info = Analyze(file);
    EXPECT_EQ(info.FirstFrameOffset, -1);
    EXPECT_EQ(info.DurationMs, 0);

    // A size byte with its top bit set is no ID3v2 header: the bytes are searched as they are.
    file = Id3v2(100);
    file[9] = 0x80 | 100;
    const size_t frameAt = file.size();
    Append(file, CbrFile(kCbr128, 2000));
    info = Analyze(file);
    EXPECT_EQ(info.FirstFrameOffset, static_cast<int64_t>(frameAt));

    // Only the ten-byte header of a tag, at the very end.
    info = Analyze(Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(info.FirstFrameOffset, -1);
    info = Analyze(Bytes{'I', 'D', '3', 3, 0});
    EXPECT_EQ(info.FirstFrameOffset, -1);
}

TEST(AudioInfo, AnalyzeFile) {
    TempDir dir;
    Bytes bytes = CbrFile(kCbr128, 32000);
    Append(bytes, Id3v1({"On disk", "", "", "", "", 0, 0}));
    const std::string path = dir.File("song.mp3", bytes);

    const int64_t before = AudioFileLoadCount();
    TAudioInfo info;
    info.AnalyzeFile(path);
    EXPECT_EQ(AudioFileLoadCount(), before + 1);
    EXPECT_TRUE(info.FrameHdr.Valid);
    EXPECT_EQ(info.DurationMs, 2000);
    EXPECT_EQ(info.Tag.Title, "On disk");

    // A blank name opens nothing.
    TAudioInfo blank;
    blank.AnalyzeFile("  \t");
    EXPECT_EQ(blank.FirstFrameOffset, -1);
    EXPECT_EQ(AudioFileLoadCount(), before + 1);

    // A missing file or a folder is a file-system error for the caller.
    EXPECT_THROW(info.AnalyzeFile(dir.Path("missing.mp3")), TAudioFileError);
    EXPECT_FALSE(info.FrameHdr.Valid);
    EXPECT_EQ(info.FirstFrameOffset, -1);
    EXPECT_THROW(info.AnalyzeFile(dir.Path("")), TAudioFileError);

    // An empty file is no error.
    const std::string empty = dir.File("empty.mp3", {});
    EXPECT_NO_THROW(info.AnalyzeFile(empty));
    EXPECT_EQ(info.FirstFrameOffset, -1);
    EXPECT_EQ(info.DurationMs, 0);
}

}  // namespace
}  // namespace velmora
